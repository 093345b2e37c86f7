#!/usr/bin/python3
"""The installed app under Wayland, end to end: `cmake --install` of the build into a scratch
prefix, weston's headless backend (pixman renderer, desktop shell) on the phone host of the
private LAN, the installed zelkoran-remote on it with QT_QPA_PLATFORM=wayland, one development
server on a tv host (scripts/tv-server), run through scripts/lan:

    scripts/lan --tv 1 --tv-cmd 'scripts/tv-server {i}' -- \\
        tests/app/e2e_wayland_installed.py [--shot FILE]

Checks that the window tells the compositor its application id (the desktop entry's name, so
that shells find its icon), that it paints its first frame, that the installed app discovers the
server and chooses it, and that weston's screenshot shows the screen drawn: a dark window at
least the layout's minimum size, with its texts. --shot keeps the screenshot (the whole output).
Exits 0 when every check passed.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import e2e  # noqa: E402

NAME = "wayland_installed"
APP_ID = "org.zelkoran.Remote"
OUTPUT = (480, 1000)  # weston's output: a phone's width, room for the whole window
PANEL = 32            # the desktop shell's panel at the top of the output
MIN_WINDOW = (340, 640)  # the layout's minimum size (src/app/Main.ui)


def dark(pixel):
    return max(pixel) < 56


def light(pixel):
    return min(pixel) > 190


def drawn_window(shot):
    """The bounding box (x0, y0, x1, y1) of the dark pixels below the panel, and how many light
    pixels (texts, the control's labels) lie inside it. Weston's background is a mid grey."""
    xs, ys = [], []
    for y in range(PANEL, shot.height, 2):
        for x in range(0, shot.width, 2):
            if dark(shot.at(x, y)):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None, 0
    box = (min(xs), min(ys), max(xs) + 1, max(ys) + 1)
    texts = sum(1 for y in range(box[1], box[3]) for x in range(box[0], box[2])
                if light(shot.at(x, y)))
    return box, texts


def main(checks):
    shot_path = e2e.shot_argument()
    lan = e2e.Lan()
    with e2e.Session(NAME) as session:
        prefix = session.path("prefix")
        result = subprocess.run(["cmake", "--install", e2e.BUILD_DIR, "--prefix", prefix],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise e2e.Failure(f"cmake --install failed:\n{result.stdout}{result.stderr}")
        program = os.path.join(prefix, "bin", "zelkoran-remote")
        checks.check(os.access(program, os.X_OK), f"installed {program}")

        e2e.start_weston(session, OUTPUT)
        # WAYLAND_DEBUG: the client's protocol messages on stderr (the app's log), among them
        # the application id it gives its window.
        app = e2e.RemoteApp(session, accessible=False, program=program,
                            env=dict(ZK_TRACE_STARTUP="1", WAYLAND_DEBUG="1"))

        def logged(pattern):
            return any(re.search(pattern, line) for line in app.log_lines())

        try:
            e2e.wait_until("the first frame", lambda: logged(r"^first frame \d+"), 30)
        except e2e.Failure as failure:
            raise app._fail(failure) from None
        checks.check(True, "the installed app painted its first frame under Wayland")
        checks.check(logged(r'xdg_toplevel@\d+\.set_app_id\("' + re.escape(APP_ID) + r'"\)'),
                     f"the window's application id is {APP_ID}")

        try:
            e2e.wait_until("a server discovered and chosen", app.stored_host, 30)
        except e2e.Failure as failure:
            raise app._fail(failure) from None
        chosen = app.stored_host()
        checks.check(lan.tv_of(chosen) in lan.tvs, f"discovered and chose {chosen}")

        time.sleep(1.0)  # the labels of the chosen server repainted
        path = shot_path or session.path("wayland.png")
        shot = e2e.weston_screenshot(session, path)
        checks.check((shot.width, shot.height) == OUTPUT,
                     f"the screenshot is weston's whole output ({shot.width}x{shot.height})")
        box, texts = drawn_window(shot)
        size = (box[2] - box[0], box[3] - box[1]) if box else (0, 0)
        checks.check(size[0] >= MIN_WINDOW[0] - 2 and size[1] >= MIN_WINDOW[1] - 2,
                     f"the window's dark screen is drawn, {size[0]}x{size[1]} at {box} "
                     f"(at least {MIN_WINDOW[0]}x{MIN_WINDOW[1]})")
        checks.check(texts >= 300, f"with its texts and controls ({texts} light pixels)")
        if shot_path:
            print(f"screenshot in {shot_path}", flush=True)
        checks.check(app.proc.poll() is None, "the app still runs")


if __name__ == "__main__":
    e2e.run_driver(NAME, main)
