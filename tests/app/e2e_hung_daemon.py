#!/usr/bin/python3
"""The app with the phone's avahi-daemon hung, end to end: the real app under Xvfb on the phone
host of the private LAN, two development servers on two tv hosts (scripts/tv-server), run through
scripts/lan:

    scripts/lan --tv 2 --tv-cmd 'scripts/tv-server {i}' -- tests/app/e2e_hung_daemon.py [--shot FILE]

The daemon is stopped (SIGSTOP: it keeps its name on the bus, so every call to it waits for
libdbus's 25 s reply timeout) before the app starts, with tv1's server stored as the chosen one.
What must hold: the window shows at once; presses go to the stored server; nothing is discovered
while the daemon is hung. Once the daemon continues (SIGCONT), discovery resumes by itself: both
servers are found and listed in the server menu. Hung a second time, with discovery running,
presses still go out at once; a server announced meanwhile (on tv1, whose daemon is well) is
found once the phone's daemon continues again. Prints what each server received; exits 0 when
every check passed.
"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import e2e  # noqa: E402

NAME = "hung_daemon"
# How long the daemon stays hung: well past the few seconds in which the window must show, and
# below libdbus's 25 s, so that calls waiting on the daemon get their answer when it continues.
HANG_SECONDS = 6


def main(checks):
    shot_path = e2e.shot_argument()
    with e2e.lan_session(NAME) as (lan, session):
        daemon = HungDaemon()
        try:
            run(checks, lan, session, daemon, shot_path)
        finally:
            daemon.resume()


class HungDaemon:
    """The phone host's avahi-daemon (this process runs on the phone host: its pid file is the
    daemon's), stopped and continued by its id."""

    def __init__(self):
        with open("/run/avahi-daemon/pid") as f:
            self.pid = int(f.read().strip())
        self.stopped = False

    def hang(self):
        os.kill(self.pid, signal.SIGSTOP)
        self.stopped = True
        print(f"avahi-daemon {self.pid} stopped (SIGSTOP)", flush=True)

    def resume(self):
        if self.stopped:
            os.kill(self.pid, signal.SIGCONT)
            self.stopped = False
            print(f"avahi-daemon {self.pid} continued (SIGCONT)", flush=True)


def deliveries(app):
    """The app's discovery deliveries so far (one log line each)."""
    return [line for line in app.log_lines() if "addressesComplete:forServiceType:" in line]


def run(checks, lan, session, daemon, shot_path):
    tv1 = lan.server("tv1")
    e2e.wait_until("tv1's server to listen", tv1.listening, 30)
    # Both servers announced and seen by the phone's daemon before it is stopped.
    time.sleep(1.5)
    stored = f"{os.environ['ZK_LAN_TV1_IP']}:8080"
    prefs = session.path("prefs")
    os.makedirs(prefs, exist_ok=True)
    with open(os.path.join(prefs, "zelkoran-remote.conf"), "w") as f:
        f.write(f"[General]\nappleTVHost={stored}\n")

    e2e.start_xvfb(session)
    e2e.start_accessibility(session)
    daemon.hang()
    hung_at = time.monotonic()
    app = e2e.RemoteApp(session)
    # With the daemon's calls on the main thread, no window came for 25 s.
    app.window(timeout=5)
    checks.check(True, f"the window shows {time.monotonic() - hung_at:.1f} s after the start, "
                       "with the daemon hung")
    e2e.xdo("windowfocus", app.x_window())

    def button(name):
        return app.control("push button", name)

    want = []
    for what, act, command in [
            ("a click on Menu", lambda: e2e.click(button("Menu")), "remoteCommand=menu"),
            ("the Up key", lambda: e2e.key("Up"), "remoteCommand=up"),
            ("the Space key", lambda: e2e.key("space"), "remoteCommand=play")]:
        pressed = time.monotonic()
        act()
        want.append(command)
        e2e.wait_until(f"{command} at tv1 (the stored server)", lambda: tv1.commands() == want, 5)
        checks.check(True, f"{what} reaches tv1, the stored server, in "
                           f"{time.monotonic() - pressed:.2f} s")
    time.sleep(max(0.0, HANG_SECONDS - (time.monotonic() - hung_at)))
    checks.check(not deliveries(app), "nothing is discovered while the daemon is hung")
    checks.check(app.stored_host() == stored, f"the stored host stays {stored}")

    # Discovery resumes by itself.
    daemon.resume()
    resumed = time.monotonic()
    e2e.wait_until("a discovery delivery after the daemon continued", lambda: deliveries(app), 30)
    checks.check(True, f"first delivery {time.monotonic() - resumed:.1f} s after the daemon "
                       "continued")
    e2e.key("s")  # the server menu
    rows = e2e.wait_until("both servers in the server menu",
                          lambda: (lambda r: r if len(r) == 2 else None)(app.menu_rows()), 15)
    checks.check(True, f"the server menu lists {[title for title, _ in rows]}")
    if shot_path:
        e2e.park_pointer()
        e2e.save_screenshot(shot_path, app.window().box)
        print(f"screenshot in {shot_path}", flush=True)
    chosen = app.stored_host()
    chosen_server = lan.server(lan.tv_of(chosen))
    checks.check(lan.tv_of(chosen) in lan.tvs, f"a discovered server is chosen: {chosen}")
    e2e.key("Escape")  # closes the menu
    app.gone("the server menu to close", app.menu_rows)
    time.sleep(0.5)  # whatever the key sent has arrived

    # Hung again, with discovery running: presses still go out at once.
    daemon.hang()
    before = len(chosen_server.commands())
    pressed = time.monotonic()
    e2e.key("Right")
    e2e.wait_until("remoteCommand=right at the chosen server",
                   lambda: chosen_server.commands()[before:] == ["remoteCommand=right"], 5)
    checks.check(True, f"with the daemon hung again, Right reaches {chosen} in "
                       f"{time.monotonic() - pressed:.2f} s")
    session.start(["lan-exec", "tv1", "avahi-publish", "-s", "Kitchen", "_zelkoran._tcp", "8081",
                   "apiversion=1"], log="publish.log")
    time.sleep(2)
    delivered = len(deliveries(app))
    daemon.resume()
    # The menu lists what was delivered when it opened: it opens once the new server has come.
    e2e.wait_until("a delivery after the second hang",
                   lambda: len(deliveries(app)) > delivered, 20)
    e2e.key("s")
    rows = e2e.wait_until("the third server in the server menu after the second hang",
                          lambda: (lambda r: r if len(r) == 3 else None)(app.menu_rows()), 10)
    checks.check(True, f"after the second hang the menu lists {[t for t, _ in rows]}")
    checks.check(app.proc.poll() is None, "the app is still running")


if __name__ == "__main__":
    e2e.run_driver(NAME, main)
