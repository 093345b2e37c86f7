#!/usr/bin/python3
"""The remote screen at phone sizes and in a desktop window, end to end: the real app under Xvfb
on the phone host of the private LAN, two development servers on two tv hosts
(scripts/tv-server), run through scripts/lan:

    scripts/lan --tv 2 --tv-cmd 'scripts/tv-server {i}' -- \\
        tests/app/e2e_screen_fits.py [--shot FILE]

With QT_SCALE_FACTOR=2 (a phone's pixel ratio) the window is set to 360x720, 720x360, 320x568 and
568x320 points, then back to 360x720; then the app runs again at ratio 1 in a 1280x860 desktop
window. At each size, read through the accessibility (AT-SPI) bus once a server is chosen:
  1. every control and label lies wholly inside the window;
  2. every button keeps its touch size (44 points both ways at least) and the d-pad its round
     shape; the card, the d-pad, the three buttons and the version line do not overlap;
  3. in landscape the d-pad stands beside the server card and the three buttons, in portrait
     below the card and above the buttons;
  4. a tap on the server button opens the server menu inside the window, beside the button and
     without covering it, with every row inside; Escape closes it.
--shot FILE saves the 360x720 screen as FILE and the 720x360 one as FILE with "-landscape"
before its extension (at ratio 2). Exits 0 when every check passed.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import e2e  # noqa: E402

NAME = "screen_fits"
PHONE_SIZES = [(360, 720), (720, 360), (320, 568), (568, 320), (360, 720)]  # points
DESKTOP_SIZE = (1280, 860)  # pixels at ratio 1
TOUCH = 44  # points
SERVER_BUTTON = re.compile(r"Server\b.*", re.S)
BLOCKS = [  # (role, name) of the parts that lie side by side and never overlap
    (None, "Chosen TV"), (None, "Direction pad"), ("push button", "Menu"),
    ("push button", "Play/Pause"), ("push button", "Enter text"),
    ("label", re.compile(r"App version\b.*", re.S)),
]


def inside(inner, outer):
    return (inner.x >= outer.x and inner.y >= outer.y and inner.x + inner.width <= outer.x +
            outer.width and inner.y + inner.height <= outer.y + outer.height)


def overlap(a, b):
    return (a.x < b.x + b.width and b.x < a.x + a.width and a.y < b.y + b.height and
            b.y < a.y + a.height)


def main(checks):
    shot_path = e2e.shot_argument()
    e2e.Lan()  # refuses to run outside the private LAN
    with e2e.Session(NAME) as session:
        e2e.start_xvfb(session, (1600, 1500))
        e2e.start_accessibility(session)
        session.env.update(QT_SCALE_FACTOR="2")
        app = start(session, "ratio 2")
        for points in PHONE_SIZES:
            check_size(checks, app, points, 2, shot_path)
        session.end(app.proc)
        session.env.pop("QT_SCALE_FACTOR", None)
        app = start(session, "ratio 1")
        check_size(checks, app, DESKTOP_SIZE, 1, None)


def start(session, what):
    app = e2e.RemoteApp(session)
    app.window()
    app.wid = app.x_window()
    e2e.xdo("windowmove", app.wid, 0, 0)
    e2e.xdo("windowfocus", app.wid)
    e2e.park_pointer()
    app.wait(f"a server discovered and chosen ({what})", app.stored_host, 30)
    return app


def check_size(checks, app, points, ratio, shot_path):
    width, height = points
    e2e.xdo("windowsize", app.wid, width * ratio, height * ratio)
    e2e.xdo("windowfocus", app.wid)

    def resized():
        window = app.window()
        # extents in pixels or in points, whichever the bridge reports
        return window if (window.width, window.height) in ((width * ratio, height * ratio),
                                                          (width, height)) else None
    window = app.wait(f"the window at {width}x{height} points", resized, 10)
    unit = window.width / width  # accessibility units per point
    time.sleep(0.3)  # the layout's last pass
    window = app.window()
    orientation = "landscape" if width > height else "portrait"
    where = f"{width}x{height} ({orientation}, ratio {ratio})"

    tree = app.tree()
    controls = []

    def walk(node):
        if node.role in ("push button", "label") and node.width > 0:
            controls.append(node)
        for child in node.children:
            walk(child)
    walk(tree)
    names = {c.name for c in controls}
    checks.check(len(controls) >= 15 and {"Up", "Select", "Menu", "Enter text",
                                          "Connect by address"} <= names,
                 f"{where}: the screen's controls are on the bus ({len(controls)})")
    outside = [c for c in controls if not inside(c, window)]
    checks.check(not outside, f"{where}: every control and label lies inside the window"
                 + (f"; outside: {outside}" if outside else ""))
    buttons = [c for c in controls if c.role == "push button"]
    small = [c for c in buttons if c.width < TOUCH * unit or c.height < TOUCH * unit]
    checks.check(not small, f"{where}: every button is at least {TOUCH}x{TOUCH} points"
                 + (f"; smaller: {small}" if small else ""))
    blocks = [app.control(role, name) for role, name in BLOCKS]
    overlapping = [(a.name, b.name) for i, a in enumerate(blocks) for b in blocks[i + 1:]
                   if overlap(a, b)]
    checks.check(not overlapping, f"{where}: card, d-pad, buttons and version line do not overlap"
                 + (f": {overlapping}" if overlapping else ""))
    card, dpad, menu_button = blocks[0], blocks[1], blocks[2]
    checks.check(abs(dpad.width - dpad.height) <= 1 and dpad.width >= 3 * TOUCH * unit,
                 f"{where}: the d-pad is square and holds three buttons ({dpad})")
    if orientation == "landscape":
        checks.check(dpad.x >= card.x + card.width and dpad.x >= menu_button.x +
                     menu_button.width, f"{where}: the d-pad stands beside the card and buttons")
    else:
        checks.check(card.y + card.height <= dpad.y and dpad.y + dpad.height <= menu_button.y,
                     f"{where}: the d-pad stands between the card and the buttons")

    if shot_path and ratio == 2 and points in ((360, 720), (720, 360)):
        path = shot_path if orientation == "portrait" else \
            re.sub(r"(\.[^./]*)?$", r"-landscape\1", shot_path, count=1)
        x0, y0 = int(window.x * ratio / unit), int(window.y * ratio / unit)
        box = (x0, y0, x0 + width * ratio, y0 + height * ratio)
        e2e.park_pointer()
        e2e.Shot.settled(box)
        e2e.save_screenshot(path, box)
        print(f"screenshot of {where} in {path}", flush=True)
        shot_path = None if orientation == "landscape" else shot_path

    # the server menu, opened by a tap on the server button
    button = app.control("push button", SERVER_BUTTON)
    pixels = ratio / unit  # screen pixels per accessibility unit
    e2e.xdo("mousemove", int(button.center[0] * pixels), int(button.center[1] * pixels),
            "click", 1)
    rows = e2e.poll(app.menu_rows, 5)
    time.sleep(0.4)  # the opening animation
    rows = app.menu_rows()
    menu = next(iter(app.controls("popup menu") + app.controls("menu")), None)
    checks.check(bool(rows) and menu is not None,
                 f"{where}: a tap on the server button opens the menu ({len(rows)} rows)")
    if menu is not None:
        checks.check(inside(menu, window), f"{where}: the menu lies inside the window ({menu})")
        beside = (menu.y >= button.y + button.height or menu.y + menu.height <= button.y or
                  menu.x >= button.x + button.width or menu.x + menu.width <= button.x)
        near = (abs(menu.y - (button.y + button.height)) <= 2 * unit or
                abs(menu.y + menu.height - button.y) <= 2 * unit or
                abs(menu.x - (button.x + button.width)) <= 2 * unit or
                abs(menu.x + menu.width - button.x) <= 2 * unit)
        checks.check(beside and near, f"{where}: ... beside the server button ({button}) "
                     "without covering it")
        rows_outside = [title for title, row in rows if not inside(row, window)]
        checks.check(not rows_outside, f"{where}: ... every row inside the window"
                     + (f"; outside: {rows_outside}" if rows_outside else ""))
    e2e.key("Escape")
    app.gone(f"the menu to close ({where})",
             lambda: app.menu_rows() or app.controls("popup menu") or app.controls("menu"), 5)


if __name__ == "__main__":
    e2e.run_driver(NAME, main)
