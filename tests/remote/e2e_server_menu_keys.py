#!/usr/bin/python3
"""The server menu by keyboard and screen reader, end to end: the real app under Xvfb on the
phone host of the private LAN, three development servers on three tv hosts (scripts/tv-server),
run through scripts/lan:

    scripts/lan --tv 3 --tv-cmd 'scripts/tv-server {i}' -- \\
        tests/remote/e2e_server_menu_keys.py [--shot FILE]

Driven by keys (xdotool) and through the accessibility (AT-SPI) bus, checked on that bus and on
what each server received:
  1. S opens the menu; AT-SPI shows it as a "menu" whose "menu item"s are named after the host
     names, in the order of the "service:" log lines; the server button and the labels say what
     they show ("Server: <host>", "Server address: <address>", ...);
  2. while it is open, the screen's keys (arrows, Space, Return without a highlight, T, Backspace)
     send nothing, and the screen's buttons are insensitive: their AT-SPI action sends nothing;
  3. Down, Down, Down highlights the third row (the focused, selected menu item); Return chooses
     it: it is stored, the button's name says it, and the next Up goes to that server only;
  4. S then Escape closes the menu without a choice or a command; the next Escape is MENU again;
  5. the default AT-SPI action of a row chooses it.
Prints what AT-SPI shows of the open menu. --shot saves the window with the menu open and its
third row highlighted. Exits 0 when every check passed.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import e2e  # noqa: E402

NAME = "server_menu_keys"
SERVER_BUTTON = re.compile(r"Server\b.*", re.S)
PORTRAIT = (390, 844)


def service_field(line, field):
    m = re.search(rf'"{field}" = "([^"]*)"', line)
    return m[1] if m else None


def main(checks):
    shot_path = e2e.shot_argument()
    with e2e.lan_session(NAME) as (lan, session):
        run(checks, lan, session, shot_path)


def run(checks, lan, session, shot_path):
    app = e2e.start_screen(session, at_origin=True)
    e2e.park_pointer()
    app.wait("a server discovered and chosen", app.stored_host, 30)
    time.sleep(0.5)

    def received():
        return {tv: lan.server(tv).commands() for tv in lan.tvs}

    def menu():
        return next(iter(app.controls("popup menu") + app.controls("menu")), None)

    def open_by_key():
        mark = len(app.log_lines())
        e2e.key("s")
        app.wait("the server menu to open", app.menu_rows, 5)
        # every row once the opening has ended
        time.sleep(0.3)
        return app.service_lines(mark)

    def closed(what):
        """Waits until the menu has left the screen (its closing animation ended): the screen's
        keys are the screen's again from then on."""
        app.gone(what, lambda: app.menu_rows() or menu(), 5)

    def close_by_key():
        e2e.key("Escape")
        closed("the server menu to close")

    # 1. open by S until all three servers are listed (discovery may still be resolving)
    deadline = time.monotonic() + 40
    while True:
        lines = open_by_key()
        if len(lines) >= len(lan.tvs) or time.monotonic() > deadline:
            break
        close_by_key()
        time.sleep(0.3)
    hosts = [service_field(line, "hostname") for line in lines]
    ips = [service_field(line, "fullIP") for line in lines]
    checks.check(len(lines) == len(lan.tvs), f"S opens the menu with {len(lan.tvs)} servers {hosts}")
    popup = menu()
    checks.check(popup is not None and popup.name == "TVs found",
                 f"AT-SPI shows a menu named \"TVs found\" ({popup})")
    rows = app.menu_rows()
    checks.check([t for t, _ in rows] == hosts,
                 f"its menu items are named after the host names, in order: {[t for t, _ in rows]}")
    checks.check(all(c.role == "menu item" for _, c in rows), "... each a menu item")
    checks.check(all(c.actions() for _, c in rows), "... each with an action")
    chosen = app.stored_host()
    chosen_host = hosts[ips.index(chosen)] if chosen in ips else None
    button = app.control("push button", SERVER_BUTTON)
    checks.check(button.name == f"Server: {chosen_host}",
                 f"the server button is named {button.name!r} (chosen: {chosen_host})")
    address = app.control("label", re.compile(r"Server address\b.*"))
    checks.check(address.name == f"Server address: {chosen}",
                 f"the address label is named {address.name!r}")
    for caption in ("API version", "OS version", "App version"):
        label = app.control("label", re.compile(rf"{caption}\b.*"))
        checks.check(re.fullmatch(rf"{caption}: \S.*", label.name) is not None,
                     f"the label {label.name!r} has its caption and its value")

    # 2. the screen's keys and buttons do nothing while the menu is open
    # (nothing is highlighted yet, so Space and Return choose nothing)
    for name in ("Left", "Right", "space", "Return", "t", "BackSpace", "Up"):
        e2e.key(name, settle=0.05)
    play = app.control("push button", "Play/Pause")
    checks.check("sensitive" not in play.states and "enabled" not in play.states,
                 f"the Play/Pause button under the menu is insensitive ({sorted(play.states)})")
    play.do_action()
    time.sleep(0.6)
    checks.check(not any(received().values()),
                 f"no server received anything while the menu was open: {received()}")
    checks.check(not app.controls("text"), "... and no text dialog opened")
    checks.check(bool(app.menu_rows()), "the menu is still open (Up went to it: last row)")
    # Up highlighted the last row; Down wraps to the first.

    # 3. Down to the third row, Return chooses it
    for name in ("Down", "Down", "Down"):
        e2e.key(name, settle=0.05)
    app.wait("a focused menu item", lambda: [c for _, c in app.menu_rows()
                                             if "focused" in c.states], 5)
    focused = [t for t, c in app.menu_rows() if "focused" in c.states]
    selected = [t for t, c in app.menu_rows() if "selected" in c.states]
    checks.check(focused == [hosts[2]] and selected == [hosts[2]],
                 f"Down, Down, Down highlights the third row (focused {focused}, selected "
                 f"{selected})")
    print("--- AT-SPI, the open menu:")
    for line in (menu() or e2e.Control("menu", "?", "", (0, 0, 0, 0))).dump():
        print("  " + line)
    print("--- AT-SPI, the server card:")
    for role, pattern in (("push button", SERVER_BUTTON),
                          ("label", re.compile(r"(Server address|API version|OS version|App "
                                               r"version)\b.*"))):
        for control in app.controls(role, pattern):
            print(f"  {control.role} {control.name!r}"
                  + (f" ({control.description!r})" if control.description else "")
                  + ("" if "sensitive" in control.states else " [insensitive]"))
    sys.stdout.flush()
    if shot_path:
        e2e.Shot.settled((0, 0, *PORTRAIT))
        e2e.save_screenshot(shot_path, (0, 0, *PORTRAIT))
        print(f"screenshot of the open menu in {shot_path}", flush=True)
    checks.check(not any(received().values()), "still nothing sent")
    e2e.key("Return")
    app.wait(f"{ips[2]} to be stored", lambda: app.stored_host() == ips[2], 5)
    closed("the server menu to close after the choice")
    checks.check(app.stored_host() == ips[2], f"Return chooses the third server ({ips[2]})")
    button = app.control("push button", SERVER_BUTTON)
    checks.check(button.name == f"Server: {hosts[2]}", f"the server button is now {button.name!r}")
    address = app.control("label", re.compile(r"Server address\b.*"))
    checks.check(address.name == f"Server address: {ips[2]}",
                 f"the address label is now {address.name!r}")
    play = app.control("push button", "Play/Pause")
    checks.check("sensitive" in play.states, "the screen's buttons are sensitive again")
    third_tv = lan.tv_of(ips[2])
    e2e.key("Up")
    e2e.poll(lambda: lan.server(third_tv).commands(), 5)
    time.sleep(0.3)
    want = {tv: (["remoteCommand=up"] if tv == third_tv else []) for tv in lan.tvs}
    checks.check(received() == want, f"the next Up goes to {third_tv} only: {received()}")

    # 4. Escape closes without a choice or a command; the next Escape is MENU again
    open_by_key()
    e2e.key("Down")
    close_by_key()
    checks.check(app.stored_host() == ips[2], "Escape closes the menu without a choice")
    time.sleep(0.3)
    checks.check(received() == want, "... and without a command")
    e2e.key("Escape")
    e2e.poll(lambda: len(lan.server(third_tv).commands()) > 1, 5)
    checks.check(lan.server(third_tv).commands() == ["remoteCommand=up", "remoteCommand=menu"],
                 f"the next Escape is MENU: {lan.server(third_tv).commands()}")

    # 5. the default accessibility action of a row chooses it
    open_by_key()
    rows = app.menu_rows()
    first = rows[0][1] if rows else None
    checks.check(first is not None and first.do_action(), f"the action of the row {hosts[0]}")
    app.wait(f"{ips[0]} to be stored", lambda: app.stored_host() == ips[0], 5)
    closed("the server menu to close after the action")
    checks.check(app.stored_host() == ips[0], f"... chooses {ips[0]}")
    first_tv = lan.tv_of(ips[0])
    e2e.key("Down")
    e2e.poll(lambda: lan.server(first_tv).commands(), 5)
    checks.check(lan.server(first_tv).commands()[-1:] == ["remoteCommand=down"],
                 f"the next Down goes to {first_tv}")


if __name__ == "__main__":
    e2e.run_driver(NAME, main)
