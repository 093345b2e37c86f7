#!/usr/bin/python3
"""The remote in German, end to end: the real app under Xvfb on the phone host of the private LAN,
two development servers on two tv hosts (scripts/tv-server), run through scripts/lan:

    scripts/lan --tv 2 --tv-cmd 'scripts/tv-server {i}' -- \\
        tests/app/e2e_german.py [--shot FILE]

Under a German locale (LANG=de_DE.UTF-8), read through the accessibility (AT-SPI) bus:
  1. the screen's buttons, labels and their descriptions are German, the values from the network
     (host name, address, versions) are as the servers sent them, and no English name is left;
  2. the server menu is "Gefundene Fernseher";
  3. the "Enter text" and "Connect by address" dialogs are German, and so is the refusal of a bad
     port, as a sentence;
then with LANGUAGE=en:de (English first) the screen is English again. --shot saves the German
screen. Exits 0 when every check passed.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import e2e  # noqa: E402

NAME = "german"
GERMAN = {"LANG": "de_DE.UTF-8", "LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None}
BUTTONS = {  # English name: (German name, German description)
    "Up": ("Nach oben", "Bewegt nach oben; gedrückt halten, um zu wiederholen"),
    "Down": ("Nach unten", "Bewegt nach unten; gedrückt halten, um zu wiederholen"),
    "Left": ("Nach links", "Bewegt nach links; gedrückt halten, um zu wiederholen"),
    "Right": ("Nach rechts", "Bewegt nach rechts; gedrückt halten, um zu wiederholen"),
    "Select": ("Auswählen", "Wählt aus; eine halbe Sekunde gedrückt halten für einen langen Druck"),
    "Menu": ("Menü", "Geht zurück"),
    "Play/Pause": ("Wiedergabe/Pause", "Spielt ab oder pausiert"),
    "Enter text": ("Text eingeben", "Gibt Text auf dem Fernseher ein"),
    "Connect by address": ("Mit Adresse verbinden",
                           "Wählt einen Fernseher über seine Adresse, für Netzwerke, in denen "
                           "keiner gefunden wird"),
}
ENGLISH_WORDS = re.compile(r"\b(Server address|API version|OS version|App version|Up|Down|Left|"
                           r"Right|Select|Menu|Play|Enter text|Connect|Searching|caption)\b")


def main(checks):
    shot_path = e2e.shot_argument()
    e2e.Lan()
    with e2e.Session(NAME) as session:
        e2e.start_xvfb(session)
        e2e.start_accessibility(session)
        session.env.update({k: v for k, v in GERMAN.items() if v})
        for k in [k for k, v in GERMAN.items() if v is None]:
            session.env.pop(k, None)
        app = start(session)
        german(checks, app, shot_path)
        session.end(app.proc)
        session.env.update(LANGUAGE="en:de")
        app = start(session)
        names = {c.name for c in app.controls("push button")}
        checks.check({"Up", "Select", "Menu", "Enter text"} <= names,
                     f"with LANGUAGE=en:de the screen is English: {sorted(names)}")


def start(session):
    app = e2e.RemoteApp(session)
    app.window()
    wid = app.x_window()
    e2e.xdo("windowmove", wid, 0, 0)
    e2e.xdo("windowfocus", wid)
    e2e.park_pointer()
    app.wait("a server discovered and chosen", app.stored_host, 30)
    time.sleep(0.5)
    return app


def german(checks, app, shot_path):
    # 1. the screen
    for english, (name, description) in BUTTONS.items():
        button = next(iter(app.controls("push button", name)), None)
        checks.check(button is not None and button.description == description,
                     f"{english}: {name!r} ({button.description if button else 'absent'!r})")
    stored = app.stored_host()
    server = app.control("push button", re.compile(r"Server: .*"))
    checks.check(re.fullmatch(r"Server: tv\d\.local", server.name) is not None and
                 server.description == "Der gewählte Fernseher; öffnet die Liste der im "
                                       "Netzwerk gefundenen Fernseher",
                 f"the server button: {server.name!r} ({server.description!r})")
    labels = {c.name for c in app.controls("label")}
    for pattern in (rf"Serveradresse: {re.escape(stored)}", r"API-Version: 2",
                    r"OS-Version: 1\d\.\d \(\w+\)", r"App-Version: \S+",
                    r"Beschriftung der Adresse", r"Beschriftung der API",
                    r"Beschriftung des OS"):
        checks.check(any(re.fullmatch(pattern, label) for label in labels),
                     f"a label {pattern!r}")
    english = sorted(n for n in {c.name for c in app.controls()} if ENGLISH_WORDS.search(n))
    checks.check(not english, f"no English name is left: {english}")
    print("--- AT-SPI, the screen in German:")
    for control in app.controls("push button") + app.controls("label"):
        print(f"  {control.role} {control.name!r}"
              + (f" ({control.description!r})" if control.description else ""))
    sys.stdout.flush()
    if shot_path:
        box = app.window().box
        e2e.Shot.settled(box)
        e2e.save_screenshot(shot_path, box)
        print(f"screenshot of the German screen in {shot_path}", flush=True)

    # 2. the server menu
    e2e.key("s")
    app.wait("the server menu", app.menu_rows, 5)
    menu = next(iter(app.controls("popup menu") + app.controls("menu")), None)
    checks.check(menu is not None and menu.name == "Gefundene Fernseher",
                 f"the server menu is named {menu.name if menu else None!r}")
    e2e.key("Escape")
    app.gone("the server menu to close", app.menu_rows, 5)
    time.sleep(0.3)

    # 3. the dialogs
    e2e.key("t")
    app.control("text", None, 5)
    checks.check(bool(app.controls("label", "Text eingeben")) and
                 bool(app.controls("push button", "Fertig")),
                 "the text dialog: \"Text eingeben\", \"Fertig\"")
    e2e.key("Return")
    app.gone("the text dialog to close", lambda: app.controls("text"), 5)
    time.sleep(0.3)
    e2e.key("a")
    app.control("text", None, 5)
    checks.check(bool(app.controls("label", "Mit Adresse verbinden")) and
                 bool(app.controls("push button", "Verbinden")) and
                 bool(app.controls("push button", "Abbrechen")),
                 "the address dialog: \"Mit Adresse verbinden\", \"Verbinden\", \"Abbrechen\"")
    e2e.type_text("10.0.0.1:99999")
    e2e.key("Return")
    refusal = 'Ungültiger Port "99999": geben Sie eine Zahl von 1 bis 65535 an.'
    message = app.control("label", re.compile(r"Ungültiger Port.*"), 5)
    checks.check(message.name == refusal, f"the refusal: {message.name!r}")
    e2e.key("Escape")
    app.gone("the address dialog to close", lambda: app.controls("text"), 5)


if __name__ == "__main__":
    e2e.run_driver(NAME, main)
