#!/usr/bin/python3
"""The app's command line and its identity, by running the built program on the phone host of
the private LAN (the runs that start the app start its discovery), with no tv host:

    scripts/lan --tv 0 -- tests/app/e2e_command_line.py

- A table of command lines that end at once: --help and --version (exit 0, stdout only), and
  refusals (exit 2, exactly one line on stderr naming what was wrong, nothing on stdout). These
  need no display: none is given to them.
- A table of Qt's own options, each of which must start the app (its first frame, under Xvfb):
  -platform over a QT_QPA_PLATFORM that names no platform (so Qt itself took the option), two
  dashes too, -style (an unknown style draws Qt's own warning, so Qt got it), -reverse.
- A chosen server stored where the preferences have always been
  ($XDG_CONFIG_HOME/zelkoran/zelkoran-remote.conf, written here as a file) is where the Up key
  sends, with no server discovered.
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

NAME = "command_line"
HELP = re.compile(r"Usage: zelkoran-remote \[options\]\n.*\n  -h, --help .*\n  -v, --version .*",
                  re.S)
VERSION = re.compile(r"zelkoran-remote \d+\.\d+\.\d+ \(build \w+\)\n")
SEE_HELP = r" \(see zelkoran-remote --help\)\n"


def refused(why):
    return re.compile(r"zelkoran-remote: " + why + SEE_HELP)


# arguments, exit status, stdout, stderr (compiled patterns matched in full; "" for nothing)
ENDING = [
    (["--help"], 0, HELP, ""),
    (["-h"], 0, HELP, ""),
    (["--version"], 0, VERSION, ""),
    (["-v"], 0, VERSION, ""),
    (["-platform", "offscreen", "--version"], 0, VERSION, ""),
    (["--bogus"], 2, "", refused(r"Unknown option 'bogus'")),
    (["-x"], 2, "", refused(r"Unknown option 'x'")),
    (["-hv"], 2, "", refused(r"Unknown option 'hv'")),
    (["--help", "--bogus"], 2, "", refused(r"Unknown option 'bogus'")),
    (["--version=2"], 2, "", refused(r"Unexpected value after '--version'")),
    (["-platform"], 2, "", refused(r"Missing value after '-platform'")),
    (["tv1.local"], 2, "", refused(r"unexpected argument 'tv1\.local'")),
    (["--", "--help"], 2, "", refused(r"unexpected argument '--help'")),
]

# arguments, environment, a pattern the app's output must show
STARTING = [
    (["-platform", "xcb"], {"QT_QPA_PLATFORM": "nosuchplatform"}, None),
    (["--platform", "xcb"], {"QT_QPA_PLATFORM": "nosuchplatform"}, None),
    (["-style", "nosuchstyle"], {}, r"invalid style override 'nosuchstyle'"),
    (["-style=fusion"], {}, None),
    (["-reverse"], {}, None),
]


def matches(pattern, text):
    if pattern == "":
        return text == ""
    return bool(pattern.fullmatch(text))


def main(checks):
    if sys.argv[1:]:
        e2e.usage(os.path.basename(sys.argv[0]))
    e2e.Lan()  # refuses to run outside the private LAN
    with e2e.Session(NAME) as session:
        prefs = session.path("prefs")
        os.makedirs(prefs)
        quiet_env = {k: v for k, v in os.environ.items()
                     if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        quiet_env["ZK_PREFERENCES_DIR"] = prefs
        for args, status, out, err in ENDING:
            try:
                result = subprocess.run([e2e.APP, *args], env=quiet_env, capture_output=True,
                                        text=True, timeout=20, stdin=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                checks.check(False, f"{args}: ended within 20 s")
                continue
            checks.check(result.returncode == status and matches(out, result.stdout)
                         and matches(err, result.stderr),
                         f"{args}: exit {result.returncode} (expected {status}), "
                         f"stdout {result.stdout[:60]!r}, stderr {result.stderr!r}")
        checks.check(not os.listdir(prefs), "those runs stored nothing")

        e2e.start_xvfb(session, (500, 900))
        for number, (args, env, shows) in enumerate(STARTING):
            log = f"start-{number}.log"
            proc = session.start([e2e.APP, *args], log=log,
                                 env=dict(env, ZK_TRACE_STARTUP="1", ZK_PREFERENCES_DIR=prefs))

            def output():
                return session.log_tail(log, 400)

            try:
                e2e.wait_until("the first frame", lambda: "first frame " in output()
                               or proc.poll() is not None, 30)
            except e2e.Failure:
                pass
            started = "first frame " in output() and proc.poll() is None
            shown = shows is None or re.search(shows, output())
            checks.check(started and shown, f"{args} with {env or 'no extra environment'}: "
                         f"the app started" + (f" and Qt said {shows!r}" if shows else "")
                         + ("" if started and shown else f"\n{output()}"))
            session.end(proc)

        # The preferences file where it has always been.
        config = session.path("config")
        os.makedirs(os.path.join(config, "zelkoran"))
        server = e2e.DevServer(session, ["--port", "0"])
        address, port = server.address()
        with open(os.path.join(config, "zelkoran", "zelkoran-remote.conf"), "w") as f:
            f.write(f"[General]\nappleTVHost={address}:{port}\n")
        app = e2e.RemoteApp(session, accessible=False,
                            env=dict(ZK_PREFERENCES_DIR=None, XDG_CONFIG_HOME=config))
        e2e.xdo("windowfocus", app.x_window())
        time.sleep(0.3)
        e2e.key("Up")
        try:
            e2e.wait_until("remoteCommand=up at the stored server",
                           lambda: "remoteCommand=up" in server.output.commands(), 5)
            checks.check(True, f"the Up key went to {address}:{port}, stored in "
                         "$XDG_CONFIG_HOME/zelkoran/zelkoran-remote.conf")
        except e2e.Failure:
            checks.check(False, f"the Up key reached the stored server (it received "
                         f"{server.output.commands()})\n{session.log_tail('app.log')}")


if __name__ == "__main__":
    e2e.run_driver(NAME, main)
