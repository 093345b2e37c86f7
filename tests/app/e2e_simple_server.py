#!/usr/bin/python3
"""Presses reach a simple server, end to end: the real app under Xvfb on the phone host of the
private LAN, one development server on a tv host that behaves like a simple server (scripts/tv-server
--one-request: it answers the first request of each connection, without "Connection: close", and
then holds the connection open without ever reading it again), run through scripts/lan:

    scripts/lan --tv 1 --tv-cmd 'scripts/tv-server {i} --one-request' -- \\
        tests/app/e2e_simple_server.py [--shot FILE]

The server is found and chosen. Then, through the window: five taps of Up, 0.3 s apart; each
must arrive once, and each at once (a command sent on the held connection would wait the whole
2.0 s exchange limit and be lost); then Up held for a second, which must repeat every 0.1 s as
against any server (8 to 13 ups); then a tap of Down. At the end the server must have received
exactly those commands. --shot saves the window at the end. Prints what the server received;
exits 0 when every check passed.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import e2e  # noqa: E402

NAME = "simple_server"
TAPS = 5
TAP_INTERVAL = 0.3


def main(checks):
    shot_path = e2e.shot_argument()
    with e2e.lan_session(NAME) as (lan, session):
        run(checks, lan, session, shot_path)


def run(checks, lan, session, shot_path):
    app = e2e.start_screen(session)
    window = app.window()

    app.wait("the simple server discovered and chosen", app.stored_host, 30)
    chosen = app.stored_host()
    tv = lan.tv_of(chosen)
    server = lan.server(tv)
    checks.check(tv in lan.tvs, f"the chosen server {chosen} is {tv}'s")

    # Five taps: one command each, each received before the next tap (the app sends a command
    # before it takes the next key, so a command stuck on a held connection would hold up the
    # tap after it by the whole 2.0 s limit).
    for i in range(TAPS):
        before = len(server.requests())
        e2e.key("Up", settle=0)
        arrived = e2e.poll(lambda: len(server.requests()) > before, TAP_INTERVAL + 1.0)
        checks.check(arrived, f"tap {i + 1} of Up arrived within {TAP_INTERVAL + 1.0:.1f} s")
        time.sleep(TAP_INTERVAL)
    taps = server.requests()
    checks.check([r.command for r in taps] == ["remoteCommand=up"] * TAPS,
                 f"{TAPS} taps, {TAPS} commands, each once ({[r.command for r in taps]})")
    spans = [(b.time_us - a.time_us) / 1e6 for a, b in zip(taps, taps[1:])]
    checks.check(all(s < TAP_INTERVAL + 1.0 for s in spans),
                 f"no tap waited for a held connection (between arrivals: "
                 f"{', '.join(f'{s:.2f}' for s in spans)} s)")

    # A held arrow repeats every 0.1 s: every repeat has a connection of its own too.
    e2e.hold(app.control("push button", "Up"), 1.0)
    e2e.key("Down")
    if not e2e.poll(lambda: "remoteCommand=down" in server.commands(), 5):
        raise e2e.Failure(f"the tap of Down did not arrive: {server.commands()}")
    time.sleep(0.5)  # anything sent late, or sent again, would arrive now
    commands = server.commands()
    held = commands[TAPS:-1]
    checks.check(commands[-1] == "remoteCommand=down" and set(held) == {"remoteCommand=up"},
                 "then the held Up's commands and the Down, nothing else")
    checks.check(8 <= len(held) <= 13, f"{len(held)} ups for the 1 s hold (8 to 13)")
    checks.check(app.proc.poll() is None, "the app is still running")
    if shot_path:
        e2e.park_pointer()
        e2e.save_screenshot(shot_path, window.box)
        print(f"screenshot in {shot_path}", flush=True)


if __name__ == "__main__":
    e2e.run_driver(NAME, main)
