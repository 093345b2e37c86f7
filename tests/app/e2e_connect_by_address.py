#!/usr/bin/python3
"""Choosing a server by its address, end to end, on a network where discovery finds nothing: the
real app under Xvfb on the phone host of the private LAN, two development servers on two tv hosts
that do not announce themselves (scripts/tv-server --unannounced), and zelkoran-cli:

    scripts/lan --tv 2 --tv-cmd 'scripts/tv-server {i} --unannounced' -- \\
        tests/app/e2e_connect_by_address.py [--shot FILE]

1. `zelkoran-cli use <tv2>:8080` before the app starts; the app's first press (Up) reaches tv2.
2. The A key opens "Connect by address"; an address with a bad port is refused: the dialog stays,
   the reason shows under the field, nothing is stored.
3. tv1's address, then Return: the dialog closes, tv1 is stored (zelkoran-cli current says so),
   and the next press (Up) reaches tv1, and only tv1.
Controls are found by role and name in the accessibility tree. --shot saves the window with the
refusal showing. Prints what each server received; exits 0 when every check passed.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import e2e  # noqa: E402

NAME = "connect_by_address"
CLI = os.path.join(e2e.BUILD_DIR, "src", "cli", "zelkoran-cli")


def main(checks):
    shot_path = e2e.shot_argument()
    with e2e.lan_session(NAME) as (lan, session):
        run(checks, lan, session, shot_path)


def cli(session, *args):
    """zelkoran-cli with the app's preferences of this session; (status, stdout, stderr)."""
    result = subprocess.run([CLI, *args], capture_output=True, text=True, timeout=30,
                            env=dict(session.env, ZK_PREFERENCES_DIR=session.path("prefs")))
    return result.returncode, result.stdout, result.stderr


def run(checks, lan, session, shot_path):
    tv1, tv2 = (f"{os.environ[f'ZK_LAN_{tv.upper()}_IP']}:8080" for tv in ("tv1", "tv2"))
    os.makedirs(session.path("prefs"), exist_ok=True)

    status, out, err = cli(session, "use", tv2)
    checks.check(status == 0 and out == f"{tv2}\n", f"zelkoran-cli use {tv2}: {status} {out!r}")

    app = e2e.start_screen(session)
    window = app.window()
    checks.check(app.stored_host() == tv2, f"the app starts with {app.stored_host()} stored")

    e2e.key("Up")
    e2e.wait_until("Up at tv2", lambda: lan.server("tv2").commands() == ["remoteCommand=up"], 5)
    checks.check(True, "the app's first press went to the server chosen with zelkoran-cli")

    # A bad address: refused where the user looks, nothing stored.
    e2e.key("a")
    field = app.control("text", None)
    print(f"address dialog open, field {field}", flush=True)
    e2e.type_text(f"{tv1[:-len(':8080')]}:99999")
    e2e.key("Return")
    message = app.control("label", re.compile(r"Bad port.*"))
    checks.check(message.y > field.y, f"the refusal shows under the field: {message.name!r}")
    checks.check(bool(app.controls("text")), "the dialog is still open")
    checks.check(app.stored_host() == tv2, f"nothing stored ({app.stored_host()})")
    if shot_path:
        e2e.park_pointer()
        e2e.save_screenshot(shot_path, window.box)
        print(f"screenshot in {shot_path}", flush=True)

    # A good one: stored, and the next press goes there.
    e2e.key("ctrl+a")
    e2e.type_text(tv1)
    app.gone("the refusal to go as the text is edited",
             lambda: app.controls("label", re.compile(r"Bad port.*")))
    e2e.key("Return")
    app.gone("the address dialog to close", lambda: app.controls("text"))
    checks.check(app.stored_host() == tv1, f"{tv1} stored ({app.stored_host()})")
    status, out, _ = cli(session, "current")
    checks.check(status == 0 and out == f"{tv1}\n", f"zelkoran-cli current: {out.strip()}")

    e2e.key("Up")
    e2e.wait_until("Up at tv1", lambda: lan.server("tv1").commands() == ["remoteCommand=up"], 5)
    checks.check(True, "the next press went to the address typed")
    time.sleep(0.5)  # anything sent late would arrive now
    checks.check(lan.server("tv2").commands() == ["remoteCommand=up"],
                 f"tv2 received only the first press ({lan.server('tv2').commands()})")
    checks.check(lan.server("tv1").commands() == ["remoteCommand=up"],
                 f"tv1 received only the last press ({lan.server('tv1').commands()})")


if __name__ == "__main__":
    e2e.run_driver(NAME, main)
