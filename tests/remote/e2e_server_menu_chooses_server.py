#!/usr/bin/python3
"""The server menu chooses the server, end to end: the real app under Xvfb on the phone host of
the private LAN, three development servers on three tv hosts (scripts/tv-server), run through
scripts/lan:

    scripts/lan --tv 3 --tv-cmd 'scripts/tv-server {i}' -- \\
        tests/remote/e2e_server_menu_chooses_server.py [--shot FILE]

Driven through the window with the controls found by role and name in the accessibility tree;
checked on that tree, on screenshots and on what each server received:
  1. a click on the server button opens the menu with one row per server, titled by host name in
     the order of its "service:" log lines (it retries until all three have been found); the
     menu's arrow is drawn with its tip at the middle of the button's lower edge;
  2. a tap outside the menu closes it without a choice (stored host, screen and servers as before);
  3. the third row picked, the Up key pressed: only that server receives "remoteCommand=up";
  4. an open menu closes when the window turns from portrait to landscape, without a choice.
--shot saves the window with the open menu. Exits 0 when every check passed.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import e2e  # noqa: E402

NAME = "server_menu_chooses_server"
# The server button's accessible name: "Server", possibly followed by the chosen host.
SERVER_BUTTON = re.compile(r"Server\b.*", re.S)
APP_VERSION = re.compile(r"App version\b.*", re.S)
ARROW = 12  # depth of the menu's arrow, and half its base, in pixels at scale 1
PORTRAIT, LANDSCAPE = (390, 844), (844, 390)


def service_field(line, field):
    m = re.search(rf'"{field}" = "([^"]*)"', line)
    return m[1] if m else None


def arrow_drawn(tip, before, now):
    """Whether the menu's arrow, pointing up, has its tip at `tip`: points just below the tip
    changed between the two shots, points beside and above it did not."""
    tx, ty = tip
    # (inside the arrow only: the panel's body below it may lie over the card's text, whose
    # pixels can be as light as the panel)
    inside = [(tx, ty + 4), (tx, ty + 8), (tx - 4, ty + 10), (tx + 4, ty + 10)]
    outside = [(tx - 9, ty + 3), (tx + 9, ty + 3), (tx - ARROW - 6, ty + 6), (tx, ty - 6)]
    return (all(e2e.Shot.differ(now.at(*p), before.at(*p)) for p in inside)
            and not any(e2e.Shot.differ(now.at(*p), before.at(*p)) for p in outside))


def main(checks):
    shot_path = e2e.shot_argument()
    lan = e2e.Lan()
    with e2e.Session(NAME) as session:
        run(checks, lan, session, shot_path)


def run(checks, lan, session, shot_path):
    app = e2e.start_screen(session, at_origin=True)
    wid = app.x_window()
    portrait_box = app.window().box

    def server_button():
        return app.control("push button", SERVER_BUTTON)

    def click(control):
        e2e.click(control)
        e2e.park_pointer()

    def open_menu():
        """Clicks the server button; returns (button, shot before, shot open, service lines)."""
        e2e.park_pointer()
        button = server_button()
        before = e2e.Shot.settled(portrait_box)
        mark = len(app.log_lines())
        click(button)
        e2e.poll(app.menu_rows, 5)  # no rows: an empty menu, or none; the callers check
        return button, before, e2e.Shot.settled(portrait_box), app.service_lines(mark)

    def outside():
        return app.control("label", APP_VERSION)  # the version line at the bottom

    def tip_of(button):
        return (button.x + button.width // 2, button.y + button.height)

    # 1. open until all three servers are listed (discovery may still be resolving)
    deadline = time.monotonic() + 40
    while True:
        button, before, opened, lines = open_menu()
        if len(lines) >= len(lan.tvs) or time.monotonic() > deadline:
            break
        click(outside())
        app.gone("the server menu to close", app.menu_rows, 5)
        time.sleep(0.3)
    checks.check(len(lines) == len(lan.tvs),
                 f"the menu lists {len(lan.tvs)} servers ({len(lines)} service lines)")
    hosts = [service_field(line, "hostname") for line in lines]
    full_ips = [service_field(line, "fullIP") for line in lines]
    print(f"listed: {list(zip(hosts, full_ips))}", flush=True)
    checks.check(sorted(lan.tv_of(ip or "") for ip in full_ips) == sorted(lan.tvs),
                 "one entry per tv host")
    rows = app.menu_rows()
    titles = [title for title, _ in rows]
    checks.check(titles == hosts, f"the rows, top to bottom, are titled {titles} (log: {hosts})")
    tip = tip_of(button)
    print(f"server button: {button}, arrow tip expected at {tip}", flush=True)
    checks.check(arrow_drawn(tip, before, opened),
                 f"the arrow's tip is at the middle of the button's lower edge {tip}")
    if shot_path:
        e2e.save_screenshot(shot_path, portrait_box)
        print(f"screenshot of the open menu in {shot_path}", flush=True)

    # 2. a tap outside closes it without a choice
    host_before = app.stored_host()
    click(outside())
    app.gone("the server menu to close after a tap outside", app.menu_rows, 5)
    closed = e2e.Shot.matching(before, portrait_box)
    changed = closed.differing(before, portrait_box)
    checks.check(changed < 30, f"a tap outside closes the menu ({changed} pixels differ)")
    checks.check(app.stored_host() == host_before,
                 f"... without a choice (stored host {host_before})")
    checks.check(all(not lan.server(tv).commands() for tv in lan.tvs), "... and without a command")

    # 3. the third row, then Up: only the third server receives it
    button, before, opened, lines = open_menu()
    checks.check(arrow_drawn(tip_of(button), before, opened), "the menu opens again")
    rows = app.menu_rows()
    third_ip = service_field(lines[2], "fullIP") if len(lines) > 2 else ""
    third_host = service_field(lines[2], "hostname") if len(lines) > 2 else ""
    third_tv = lan.tv_of(third_ip)
    if not checks.check(len(rows) == 3 and rows[2][0] == third_host,
                        f"the third row is {third_host} ({[t for t, _ in rows]})"):
        raise e2e.Failure("no third row to pick")
    click(rows[2][1])
    e2e.poll(lambda: app.stored_host() == third_ip, 5)
    checks.check(app.stored_host() == third_ip,
                 f"the third row chooses {third_ip} ({third_tv}); stored {app.stored_host()}")
    app.gone("the server menu to close after the pick", app.menu_rows, 5)
    e2e.key("Up")
    e2e.poll(lambda: lan.server(third_tv).commands(), 5)
    time.sleep(0.3)  # a command sent elsewhere would arrive now
    for tv in lan.tvs:
        got = lan.server(tv).commands()
        want = ["remoteCommand=up"] if tv == third_tv else []
        checks.check(got == want, f"{tv} received {got}, expected {want}")

    # 4. portrait to landscape closes an open menu: the landscape window is then the same as one
    # that never had a menu
    landscape_box = (0, 0, *LANDSCAPE)
    e2e.xdo("windowsize", wid, *LANDSCAPE)
    app.wait("the landscape window", lambda: app.window().width == LANDSCAPE[0], 5)
    e2e.park_pointer()
    reference = e2e.Shot.settled(landscape_box)
    e2e.xdo("windowsize", wid, *PORTRAIT)
    app.wait("the portrait window", lambda: app.window().width == PORTRAIT[0], 5)
    button, before, opened, lines = open_menu()
    checks.check(bool(app.menu_rows()) and arrow_drawn(tip_of(button), before, opened),
                 "the menu is open in portrait")
    e2e.xdo("windowsize", wid, *LANDSCAPE)
    app.gone("the server menu to close on turning to landscape", app.menu_rows, 5)
    e2e.park_pointer()
    land = e2e.Shot.matching(reference, landscape_box)
    changed = land.differing(reference, landscape_box)
    checks.check(changed < 30, f"turning to landscape closes the menu ({changed} pixels differ)")
    checks.check(app.stored_host() == third_ip, "... without a choice")
    checks.check(lan.server(third_tv).commands() == ["remoteCommand=up"],
                 "... and without a command")


if __name__ == "__main__":
    e2e.run_driver(NAME, main)
