#!/usr/bin/python3
"""Presses reach the chosen server, end to end: the real app under Xvfb on the phone host of the
private LAN, two development servers on two tv hosts (scripts/tv-server), run through scripts/lan:

    scripts/lan --tv 2 --tv-cmd 'scripts/tv-server {i}' -- \\
        tests/app/e2e_presses_reach_chosen_server.py [--shot FILE]

The first server found becomes the chosen one. Then, through the window: a click on Menu, Up held
for a second (it repeats every 0.1 s), Select held (a long press) and tapped, Space (play), T with
a typed text and Return (the text dialog's Done), a tap of the Right key, Escape (menu). After each
step the chosen server must have received that step's command, in order; at the end it must have
received exactly those commands (8 to 13 ups for the held second) and the other server nothing.
Controls are found by role and name in the accessibility tree. --shot saves the window at the end.
Prints what each server received; exits 0 when every check passed.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import e2e  # noqa: E402

NAME = "presses_reach_chosen_server"


def collapsed(commands):
    """Runs of one command as one (a held arrow's repeats)."""
    return [c for i, c in enumerate(commands) if i == 0 or commands[i - 1] != c]


def main(checks):
    shot_path = e2e.shot_argument()
    with e2e.lan_session(NAME) as (lan, session):
        run(checks, lan, session, shot_path)


def run(checks, lan, session, shot_path):
    app = e2e.start_screen(session)
    window = app.window()

    # Discovery: the first server resolved becomes the chosen one and is stored; later deliveries
    # (the other server) do not change it.
    app.wait("a server discovered and chosen", app.stored_host, 30)
    time.sleep(0.5)
    chosen = app.stored_host()
    chosen_tv = lan.tv_of(chosen)
    server = lan.server(chosen_tv)
    print(f'discovered and chose {chosen} ({chosen_tv}, "{server.name()}")', flush=True)
    checks.check(chosen_tv in lan.tvs, f"the chosen server {chosen} is a tv host's")

    def button(name):
        return app.control("push button", name)

    def text_entry():
        e2e.key("t")
        field = app.control("text", None)
        print(f"text dialog open, field {field}", flush=True)
        e2e.type_text("hello world")
        e2e.key("Return")
        app.gone("the text dialog to close", lambda: app.controls("text"))

    steps = [  # what is done, how, the command it sends
        ("a click on Menu", lambda: e2e.click(button("Menu")), "remoteCommand=menu"),
        ("Up held for 1 s", lambda: e2e.hold(button("Up"), 1.0), "remoteCommand=up"),
        ("Select held for 0.8 s", lambda: e2e.hold(button("Select"), 0.8),
         "remoteCommand=selecth"),
        ("a tap on Select", lambda: e2e.click(button("Select")), "remoteCommand=select"),
        ("the Space key", lambda: e2e.key("space"), "remoteCommand=play"),
        ("T, a typed text, Return", text_entry, "enterText=hello%20world"),
        ("a tap of the Right key", lambda: e2e.key("Right"), "remoteCommand=right"),
        ("the Escape key", lambda: e2e.key("Escape"), "remoteCommand=menu"),
    ]
    want = []
    for what, act, command in steps:
        act()
        want.append(command)
        if not e2e.poll(lambda: collapsed(server.commands()) == want, 5):
            raise e2e.Failure(f"{what}: {chosen_tv} received {collapsed(server.commands())}, "
                              f"expected {want}")
        checks.check(True, f"{what}: {chosen_tv} received {command}")

    if shot_path:
        e2e.park_pointer()
        e2e.save_screenshot(shot_path, window.box)
        print(f"screenshot in {shot_path}", flush=True)

    time.sleep(0.5)  # anything sent late would arrive now
    got = collapsed(server.commands())
    checks.check(got == want, f"{chosen_tv} received exactly the session's commands ({got})")
    ups = server.commands().count("remoteCommand=up")
    checks.check(8 <= ups <= 13, f"{ups} ups for the 1 s hold (8 to 13)")
    for tv in lan.tvs:
        if tv != chosen_tv:
            received = lan.server(tv).commands()
            checks.check(not received, f"{tv} (not chosen) received nothing ({received})")


if __name__ == "__main__":
    e2e.run_driver(NAME, main)
