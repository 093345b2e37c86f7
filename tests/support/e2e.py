"""Helpers shared by the end-to-end drivers and the scripts that run the real programs: an X
display (Xvfb), the session and accessibility buses, the remote app, its controls found by role and
accessible name in the accessibility (AT-SPI) tree, pointer and key input at those controls, the
development servers and the requests they print, and waits that fail fast with a message.

A driver imports it with the system's python3 (pyatspi is a Debian package):

    sys.path.insert(0, os.path.join(<source dir>, "tests", "support"))
    import e2e

and runs inside one Session, which ends every process it started (by its id, newest first) and
removes its temporary directory, also when a check fails. Run as a program, the module starts
Xvfb and runs a command on it:

    python3 tests/support/e2e.py on-xvfb [--size WxH] -- <command> [args...]
"""

import contextlib
import faulthandler
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = os.environ.get("ZK_BUILD_DIR") or os.path.join(SOURCE_DIR, "build")
APP = os.path.join(BUILD_DIR, "src", "app", "zelkoran-remote")
DEVSERVER = os.path.join(BUILD_DIR, "src", "devserver", "zelkoran-devserver")
APP_WINDOW_TITLE = "Zelkoran Remote"


class Failure(Exception):
    """Something a driver waited for or relied on did not happen; the message says what."""


def wait_until(what, probe, timeout=10.0, interval=0.05):
    """Calls probe until it returns a true value and returns that value; raises Failure naming
    `what` once `timeout` seconds have passed without one."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def poll(probe, timeout=5.0, interval=0.05):
    """Calls probe until it returns a true value or `timeout` seconds have passed; returns its
    last value, for the caller to check."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class Checks:
    """Named checks of a driver: each prints "ok" or "FAIL" with its text as it is made; the
    driver's exit status is 1 when any failed."""

    def __init__(self, name):
        self.name = name
        self.failures = []

    def check(self, ok, what):
        print(("ok    " if ok else "FAIL  ") + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def finish(self):
        if self.failures:
            print(f"{self.name}: {len(self.failures)} check(s) failed", flush=True)
            return 1
        print(f"{self.name}: every check passed", flush=True)
        return 0


def usage(text):
    """Refuses a bad command line: the usage on stderr, exit status 2."""
    print(f"usage: {text}", file=sys.stderr)
    sys.exit(2)


def shot_argument():
    """The driver's one optional argument, `--shot FILE` (where to save its screenshot): the
    file, or None without it; any other command line is refused."""
    args = sys.argv[1:]
    if args[:1] == ["--shot"] and len(args) == 2:
        return args[1]
    if args:
        usage(f"{os.path.basename(sys.argv[0])} [--shot FILE]")
    return None


# Every external command a driver runs is given this long before it counts as hung.
COMMAND_TIMEOUT = 30


def _run(argv, **kwargs):
    """subprocess.run with a time limit: a command that hangs is a Failure naming it."""
    kwargs.setdefault("timeout", COMMAND_TIMEOUT)
    try:
        return subprocess.run(argv, **kwargs)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(map(str, argv))}: no answer within {kwargs['timeout']} s")


def _arm_watchdog():
    """A driver ends by itself before the test's own time limit (ZK_E2E_TIME_LIMIT seconds, set
    by zk_add_e2e_test): first as a Failure that says where it was (its processes are ended as
    usual); if it is stuck inside a call that never returns to Python, 15 s later with the
    stacks of all its threads on stderr."""
    limit = int(os.environ.get("ZK_E2E_TIME_LIMIT", "0") or 0)
    if limit <= 0:
        return

    def expired(_signum, frame):
        where = f"{frame.f_code.co_filename}:{frame.f_lineno}" if frame else "?"
        raise Failure(f"the driver ran out of its {limit} s (at {where})")

    signal.signal(signal.SIGALRM, expired)
    signal.alarm(limit)
    faulthandler.dump_traceback_later(limit + 15, exit=True)


def run_driver(name, body):
    """Runs body(checks) and exits with the result; a Failure (or an interrupt) ends the driver
    at once with its message and status 1."""
    checks = Checks(name)
    _arm_watchdog()
    try:
        body(checks)
    except Failure as failure:
        print(f"FAIL  {failure}", flush=True)
        print(f"{name}: stopped", flush=True)
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)
    sys.exit(checks.finish())


# --- processes


class Session:
    """The processes and the temporary directory of one run. Leaving the `with` block ends every
    process started through start() (SIGTERM, then SIGKILL after 5 s), newest first, and removes
    the directory. Logs of those processes are in the directory and are printed by log_tail()."""

    def __init__(self, name):
        self.dir = tempfile.mkdtemp(prefix=f"zk-{name}.")
        self.env = dict(os.environ)
        self._procs = []
        self.named = {}  # the display's and the buses' processes, by name

    def __enter__(self):
        # A SIGTERM (a test's timeout, the harness ending) leaves through the `with` block too.
        if signal.getsignal(signal.SIGTERM) == signal.SIG_DFL:
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, argv, log=None, env=None, **popen):
        """Starts argv with the session's environment plus `env` (a None value removes a
        variable); its stdout and stderr go to the file `log` in the session directory (nowhere
        without one) unless popen says otherwise."""
        full_env = dict(self.env, **(env or {}))
        for name in [k for k, v in full_env.items() if v is None]:
            del full_env[name]
        out = open(self.path(log), "ab") if log else subprocess.DEVNULL
        popen.setdefault("stdout", out)
        popen.setdefault("stderr", subprocess.STDOUT if log else subprocess.DEVNULL)
        popen.setdefault("stdin", subprocess.DEVNULL)
        try:
            proc = subprocess.Popen(argv, env=full_env, **popen)
        except OSError as error:
            raise Failure(f"cannot start {argv[0]}: {error}") from None
        finally:
            if log:
                out.close()
        self._procs.append(proc)
        return proc

    def end(self, proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        if proc in self._procs:
            self._procs.remove(proc)

    def log_tail(self, log, lines=40):
        try:
            with open(self.path(log), errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except FileNotFoundError:
            return ""

    def close(self):
        for proc in reversed(list(self._procs)):
            self.end(proc)
        shutil.rmtree(self.dir, ignore_errors=True)


def _read_line(fd, proc, timeout, what):
    """The first line written to the pipe fd, or Failure when proc exits or timeout passes."""
    data = b""
    deadline = time.monotonic() + timeout
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 256)
            if not chunk:
                raise Failure(f"{what}: the process ended (status {proc.wait()})")
            data += chunk
    return data.split(b"\n", 1)[0].decode()


# --- the X display and the buses


def start_xvfb(session, size=(900, 900)):
    """An Xvfb display of the given size (24-bit, no TCP), set as DISPLAY for the session's
    programs and for this process (xdotool, screenshots, accessibility queries), with Wayland and
    a chosen Qt platform removed from the session's environment. Xvfb picks a free display number
    itself and writes it to a pipe (-displayfd) once it accepts connections."""
    read_end, write_end = os.pipe()
    try:
        proc = session.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                              f"{size[0]}x{size[1]}x24", "-nolisten", "tcp"],
                             log="xvfb.log", pass_fds=(write_end,))
        session.named["xvfb"] = proc
        os.close(write_end)
        write_end = None
        try:
            number = _read_line(read_end, proc, 30, "Xvfb to accept connections")
        except Failure as failure:
            raise Failure(f"{failure}\n{session.log_tail('xvfb.log')}") from None
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)
    display = f":{number.strip()}"
    session.env.update(DISPLAY=display)
    for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        session.env.pop(name, None)
    os.environ.update(DISPLAY=display)
    os.environ.pop("WAYLAND_DISPLAY", None)
    return display


def start_accessibility(session):
    """A private session bus and the accessibility bus on it (at-spi-bus-launcher, which also
    marks the X display, so call start_xvfb first). Programs started afterwards by the session,
    and this process's accessibility queries, use them."""
    # The accessibility bus's socket is named after the display number, in XDG_RUNTIME_DIR (or
    # the home's cache directory): two sessions in two private LANs can have the same display
    # number, so each has a runtime directory of its own.
    runtime = session.path("runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    session.env.update(XDG_RUNTIME_DIR=runtime)
    os.environ.update(XDG_RUNTIME_DIR=runtime)
    bus = session.start(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                         "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    session.named["session bus"] = bus
    address = _read_line(bus.stdout.fileno(), bus, 10, "the session bus")
    session.env.update(DBUS_SESSION_BUS_ADDRESS=address)
    os.environ.update(DBUS_SESSION_BUS_ADDRESS=address)
    session.named["accessibility bus"] = session.start(
        ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], log="at-spi-bus.log")

    def bus_answers():
        return _run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                               "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                              env=session.env, capture_output=True).returncode == 0

    wait_until("the accessibility bus", bus_answers, 10)

    # The registry starts on its first use; have it running before any application registers
    # with it.
    def registry_answers():
        try:
            return _desktop().get_child_count() >= 0
        except Exception:
            return False

    wait_until("the accessibility registry", registry_answers, 30, 0.2)


# --- a Wayland compositor without a display (weston)


def start_weston(session, size=(480, 960)):
    """Weston's headless backend with the pixman renderer (without it the output stays black)
    and its desktop shell, an output of the given size, debugging protocols on (its screenshot
    tool needs them). Its socket is in a runtime directory of the session's own; WAYLAND_DISPLAY
    and XDG_RUNTIME_DIR are set for the session's programs, DISPLAY is removed and Qt is told to
    use Wayland. Returns the socket's name once clients can connect."""
    runtime = session.path("runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.chmod(runtime, 0o700)
    socket = f"zk-wayland-{os.getpid()}"
    env = dict(XDG_RUNTIME_DIR=runtime, DISPLAY=None, WAYLAND_DISPLAY=None)
    proc = session.start(["weston", "--backend=headless-backend.so", "--use-pixman",
                          f"--socket={socket}", f"--width={size[0]}", f"--height={size[1]}",
                          "--debug", "--idle-time=0"], log="weston.log", env=env)
    session.named["weston"] = proc

    def listening():
        if proc.poll() is not None:
            raise Failure(f"weston exited with status {proc.returncode}\n"
                          f"{session.log_tail('weston.log')}")
        # The shell's panel is drawn by a client weston starts after its socket exists: wait
        # for the log line of that launch too, so that a screenshot shows the desktop.
        return os.path.exists(os.path.join(runtime, socket)) and \
            "weston-desktop-shell" in session.log_tail("weston.log", 200)

    wait_until("weston to accept clients", listening, 20)
    session.env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")
    session.env.pop("DISPLAY", None)
    return socket


def weston_screenshot(session, path):
    """Saves weston's whole output as a PNG at `path` (weston-screenshooter) and returns it as a
    Shot."""
    folder = tempfile.mkdtemp(prefix="shot.", dir=session.dir)
    result = subprocess.run(["weston-screenshooter"], cwd=folder, env=session.env,
                            capture_output=True, text=True, timeout=30)
    shots = [f for f in os.listdir(folder) if f.endswith(".png")]
    if result.returncode != 0 or len(shots) != 1:
        raise Failure(f"weston-screenshooter (status {result.returncode}) made {shots}: "
                      f"{result.stderr.strip()}")
    shutil.move(os.path.join(folder, shots[0]), path)
    return Shot.of_file(path)


# --- the accessibility tree


_pyatspi = None


def _atspi():
    # Imported on first use: libatspi finds the buses through DISPLAY and DBUS_SESSION_BUS_ADDRESS
    # as they are when it starts.
    global _pyatspi
    if _pyatspi is None:
        import pyatspi
        from gi.repository import Atspi
        # Calls into the app time out after 0.8 s by default, which a loaded machine exceeds
        # while the app paints or starts; a real stall still ends in the caller's wait.
        Atspi.set_timeout(5000, 15000)
        _pyatspi = pyatspi
    return _pyatspi


def _desktop():
    """The accessibility desktop, its list of applications read afresh (nothing in this process
    runs the loop that would deliver the registry's change events)."""
    desktop = _atspi().Registry.getDesktop(0)
    desktop.clear_cache()
    return desktop


class Control:
    """A snapshot of one object of the accessibility tree: its role ("push button", "label",
    "menu item", ...), name, description, and extents in screen coordinates."""

    def __init__(self, role, name, description, extents, parent=None, states=(), acc=None):
        self.role, self.name, self.description = role, name, description
        self.x, self.y, self.width, self.height = extents
        self.parent = parent
        self.children = []
        self.states = set(states)  # "enabled", "sensitive", "focused", "selected", ...
        self._acc = acc

    def actions(self):
        """The names of the object's actions, as the accessibility interface lists them."""
        try:
            action = self._acc.queryAction()
            return [action.getName(i) for i in range(action.nActions)]
        except Exception:  # no action interface
            return []

    def do_action(self, index=0):
        """Does the object's action (the first, its default, unless told); False when it has
        none or the app refused."""
        try:
            return bool(self._acc.queryAction().doAction(index))
        except Exception:
            return False

    def dump(self, indent=0, lines=None):
        """The subtree as text, one object a line: role, name, description, states of note."""
        lines = [] if lines is None else lines
        notable = sorted(self.states & {"focused", "selected", "focusable"})
        if "sensitive" not in self.states:
            notable.append("insensitive")
        text = f"{'  ' * indent}{self.role} {self.name!r}"
        if self.description:
            text += f" ({self.description!r})"
        if notable:
            text += " [" + ", ".join(notable) + "]"
        lines.append(text)
        for child in self.children:
            child.dump(indent + 1, lines)
        return lines

    @property
    def center(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    @property
    def box(self):
        """x0, y0, x1, y1 (exclusive)."""
        return (self.x, self.y, self.x + self.width, self.y + self.height)

    def __repr__(self):
        return f"{self.role} {self.name!r} at {self.x},{self.y} {self.width}x{self.height}"


def _matches(name, pattern):
    if pattern is None:
        return True
    if isinstance(pattern, re.Pattern):
        return bool(pattern.fullmatch(name))
    return name == pattern


class RemoteApp:
    """The remote app, started by the session with its preferences in the session directory
    (so a stored choice of a real installation is left alone) and its output in app.log. With
    `accessible`, it serves the accessibility tree even though no screen reader runs; the controls
    are read from that tree afresh on every call. Without `logged`, its output goes to this
    process's output."""

    def __init__(self, session, accessible=True, logged=True, program=APP, args=(), env=None):
        """`program` is the app's executable (an installed one, say) and `args` its arguments;
        `env` adds to (or, with None values, removes from) its environment; a
        ZK_PREFERENCES_DIR of None leaves the preferences where a user's are."""
        self.session = session
        self.prefs = session.path("prefs")
        os.makedirs(self.prefs, exist_ok=True)
        if not os.access(program, os.X_OK):
            raise Failure(f"{program} is not built")
        full_env = dict(ZK_PREFERENCES_DIR=self.prefs)
        if accessible:
            full_env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        full_env.update(env or {})
        if full_env["ZK_PREFERENCES_DIR"] is None:
            self.prefs = None
        argv = [program, *args]
        if logged:
            self.proc = session.start(argv, log="app.log", env=full_env)
        else:
            self.proc = session.start(argv, env=full_env, stdout=None, stderr=None)

    # output and preferences

    def log_lines(self):
        try:
            with open(self.session.path("app.log"), errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def service_lines(self, since=0):
        """The "service: { ... }" lines the server menu writes when it opens, from line `since`."""
        return [line for line in self.log_lines()[since:] if re.search(r"\] service: \{", line)]

    def stored_host(self):
        """The chosen server as stored in the preferences ("address:port"), or None."""
        if self.prefs is None:
            return None
        for root, _, files in os.walk(self.prefs):
            for name in files:
                with open(os.path.join(root, name), errors="replace") as f:
                    m = re.search(r"^appleTVHost=(.*)$", f.read(), re.M)
                    if m:
                        return m[1]
        return None

    def wait(self, what, probe, timeout=10.0, interval=0.05):
        """wait_until() that fails at once when the app has exited, and whose Failure carries the
        end of the app's output and the state of the display and the buses."""
        def alive_probe():
            if self.proc.poll() is not None:
                raise Failure(f"{what}: the app exited")
            return probe()
        try:
            return wait_until(what, alive_probe, timeout, interval)
        except Failure as failure:
            raise self._fail(failure) from None

    def _fail(self, failure):
        text = f"{failure}\n--- app.log:\n{self.session.log_tail('app.log')}"
        if self.proc.poll() is not None:
            text += f"--- the app exited with status {self.proc.returncode}\n"
        for name, proc in self.session.named.items():
            if proc.poll() is not None:
                text += f"--- {name} exited with status {proc.returncode}\n"
        if "xvfb" in self.session.named:
            text += f"--- xvfb.log:\n{self.session.log_tail('xvfb.log')}"
        return Failure(text)

    # the accessibility tree

    def _root(self):
        try:
            apps = list(_desktop())
        except Exception:  # the registry busy beyond the timeout: the caller asks again
            return None
        for app in apps:
            try:
                if app is not None and app.get_process_id() == self.proc.pid:
                    return app
            except Exception:  # an application leaving the bus while we look
                continue
        return None

    def tree(self):
        """The app's showing objects as a tree of Controls (the root is the application), or
        None while the app is not on the accessibility bus."""
        pyatspi = _atspi()
        root = self._root()
        if root is None:
            return None

        def snapshot(acc, parent):
            try:
                role, name, description = acc.getRoleName(), acc.name, acc.description
                try:
                    ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    extents = (ext.x, ext.y, ext.width, ext.height)
                except NotImplementedError:
                    extents = (0, 0, 0, 0)
                state = acc.getState()
                showing = state.contains(pyatspi.STATE_SHOWING)
                states = [pyatspi.stateToString(st) for st in state.getStates()]
                node = Control(role, name or "", description or "", extents, parent, states, acc)
                if parent is not None and not showing:
                    return None
                node.children = [c for c in (snapshot(child, node) for child in acc if child)
                                 if c is not None]
                return node
            except Exception:  # an object that went away while the tree was read
                return None

        return snapshot(root, None)

    def controls(self, role=None, name=None):
        """Every showing object with the role (None: any) whose name equals `name` (a string) or
        matches it (a compiled regular expression, matched in full), in tree order."""
        found = []

        def walk(node):
            if node.parent is not None and (role is None or node.role == role) \
                    and _matches(node.name, name):
                found.append(node)
            for child in node.children:
                walk(child)

        root = self.tree()
        if root is not None:
            walk(root)
        return found

    def control(self, role, name, timeout=10.0):
        """The first showing object with that role and name (as for controls()), waited for."""
        if name is None:
            what = f"a showing {role}"
        else:
            what = f"a showing {role} named {name if isinstance(name, str) else name.pattern!r}"
        return self.wait(what, lambda: next(iter(self.controls(role, name)), None), timeout)

    def gone(self, what, probe, timeout=10.0):
        """Waits until probe() returns an empty list (e.g. of controls)."""
        self.wait(what, lambda: not probe(), timeout)

    def window(self, timeout=30.0):
        """The app's window (the top object named after the window's title) once it shows."""
        def top():
            root = self.tree()
            if root is None:
                return None
            return next((c for c in root.children if c.name == APP_WINDOW_TITLE and c.width > 0),
                        None)
        return self.wait("the app's window on the accessibility bus", top, timeout, 0.1)

    def menu_rows(self):
        """The open server menu's rows, top to bottom, as (title, control) pairs; empty when no
        menu is open. Rows are "menu item" objects named after their titles; where rows are plain
        push buttons (unnamed, or named as their title), a row is the push button beside a
        "label" holding its title."""
        root = self.tree()
        if root is None:
            return []
        rows = []

        def walk(node):
            if node.role == "menu item":
                rows.append((node.name, node))
                return
            buttons = [c for c in node.children if c.role == "push button"]
            labels = [c for c in node.children if c.role == "label" and c.name]
            if len(buttons) == 1 and len(labels) == 1 and buttons[0].name in ("", labels[0].name):
                rows.append((labels[0].name, buttons[0]))
                return
            for child in node.children:
                walk(child)

        walk(root)
        return sorted(rows, key=lambda row: row[1].y)

    def x_window(self, timeout=30.0):
        """The X window id of the app's window (found by its title)."""
        def search():
            out = _run(["xdotool", "search", "--name", APP_WINDOW_TITLE],
                       capture_output=True, text=True).stdout.split()
            return out[0] if out else None
        return self.wait("the app's X window", search, timeout, 0.1)


# --- input and screenshots (X, through xdotool and ImageMagick)


def xdo(*args):
    result = _run(["xdotool", *map(str, args)], capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
    return result.stdout


def start_screen(session, at_origin=False):
    """A driver's usual start on X: Xvfb, the accessibility bus, then the app, returned once its
    window is in the accessibility tree and has the keyboard focus (moved to the screen's top left
    corner first with at_origin, for drivers that compare screen positions)."""
    start_xvfb(session)
    start_accessibility(session)
    app = RemoteApp(session)
    app.window()
    wid = app.x_window()
    if at_origin:
        xdo("windowmove", wid, 0, 0)
    xdo("windowfocus", wid)
    return app


def click(control, settle=0.1):
    """A left click at the middle of a control."""
    xdo("mousemove", *control.center, "click", 1)
    time.sleep(settle)


def hold(control, seconds, settle=0.1):
    """The left button held down at the middle of a control for `seconds`, then released."""
    xdo("mousemove", *control.center, "mousedown", 1)
    time.sleep(seconds)
    xdo("mouseup", 1)
    time.sleep(settle)


def key(name, settle=0.1):
    xdo("key", name)
    time.sleep(settle)


def type_text(text, delay_ms=30):
    xdo("type", "--delay", delay_ms, text)


def park_pointer():
    """Moves the pointer to the screen's bottom right corner, off any window (no hover effects in
    screenshots)."""
    width, height = map(int, xdo("getdisplaygeometry").split())
    xdo("mousemove", width - 1, height - 1)
    time.sleep(0.1)


def save_screenshot(path, box):
    """Saves the screen's box (x0, y0, x1, y1) as an image file (PNG for a .png path)."""
    x0, y0, x1, y1 = box
    _run(["import", "-window", "root", "-crop", f"{x1 - x0}x{y1 - y0}+{x0}+{y0}",
          "+repage", path], check=True)


class Shot:
    """A screenshot of the whole X screen as RGB triples, for comparing drawings before and after
    a step (a colour differs when one channel differs by more than `limit`)."""

    def __init__(self, ppm=None):
        """The X screen now, or the picture of `ppm` (binary PPM bytes)."""
        data = ppm if ppm is not None else _run(
            ["import", "-window", "root", "-depth", "8", "ppm:-"], check=True,
            capture_output=True).stdout
        fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[fields.end():]

    @classmethod
    def of_file(cls, path):
        """The picture in an image file (PNG, ...), transparency dropped."""
        result = _run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"],
                                capture_output=True)
        if result.returncode != 0:
            raise Failure(f"cannot read {path}: {result.stderr.decode(errors='replace').strip()}")
        return cls(result.stdout)

    def at(self, x, y):
        i = 3 * (int(y) * self.width + int(x))
        return tuple(self.pixels[i:i + 3])

    @staticmethod
    def differ(a, b, limit=24):
        return max(abs(p - q) for p, q in zip(a, b)) > limit

    def differing(self, other, box):
        """How many pixels of the box (x0, y0, x1, y1) differ from another shot."""
        x0, y0, x1, y1 = box
        count = 0
        for y in range(y0, y1):
            row = 3 * y * self.width
            if self.pixels[row + 3 * x0:row + 3 * x1] == other.pixels[row + 3 * x0:row + 3 * x1]:
                continue
            count += sum(1 for x in range(x0, x1) if self.differ(self.at(x, y), other.at(x, y)))
        return count

    @classmethod
    def settled(cls, box, quiet=0.3, timeout=5.0):
        """A screenshot taken once the box has not changed for `quiet` seconds (animations
        ended, even on a loaded machine), or the last one after `timeout` seconds."""
        shot = cls()
        since = time.monotonic()
        deadline = since + timeout
        while time.monotonic() < deadline:
            time.sleep(0.1)
            again = cls()
            if again.differing(shot, box):
                shot, since = again, time.monotonic()
            elif time.monotonic() - since >= quiet:
                break
        return shot

    @classmethod
    def matching(cls, reference, box, limit=30, timeout=5.0):
        """A screenshot whose box differs from the reference's in fewer than `limit` pixels,
        waited for; or the last one after `timeout` seconds (the caller checks it)."""
        deadline = time.monotonic() + timeout
        while True:
            shot = cls()
            if shot.differing(reference, box) < limit or time.monotonic() >= deadline:
                return shot
            time.sleep(0.1)


# --- development servers and what they received

# One request line of the development server (README, "The development server").
REQUEST_LINE = re.compile(r'^REQ (\d+) (\S+) (\S+) ct=("(?:[^"\\]|\\.)*"|-) '
                          r'ua=("(?:[^"\\]|\\.)*"|-) fields=(\S*)$')


class Request:
    def __init__(self, match):
        self.time_us = int(match[1])
        self.method, self.path = match[2], match[3]
        self.content_type, self.user_agent = match[4], match[5]
        self.fields = match[6].split(",") if match[6] else []

    @property
    def command(self):
        """The path without its leading "/" ("remoteCommand=up", "enterText=hello%20world")."""
        return self.path[1:] if self.path.startswith("/") else self.path


class ServerOutput:
    """What a development server (or scripts/tv-server) wrote to its output file: the "SERVER
    <name>" line of scripts/tv-server, the "LISTENING <address> <port>" line and one "REQ ..."
    line per request. Read afresh on every call."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path, errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def requests(self):
        return [Request(m) for m in map(REQUEST_LINE.match, self.lines()) if m]

    def commands(self):
        return [r.command for r in self.requests()]

    def name(self):
        return next((l[len("SERVER "):] for l in self.lines() if l.startswith("SERVER ")), None)

    def listening(self):
        """(address, port) of the LISTENING line, or None before it."""
        for line in self.lines():
            m = re.match(r"^LISTENING (\S+) (\d+)$", line)
            if m:
                return m[1], int(m[2])
        return None


class DevServer:
    """A development server process (zelkoran-devserver with `args`), its output appended to the
    file `output` (a path; a file in the session directory by default) or passed to an open file
    object (then nothing reads it here)."""

    def __init__(self, session, args, output=None):
        if not os.access(DEVSERVER, os.X_OK):
            raise Failure(f"{DEVSERVER} is not built")
        argv = [DEVSERVER, *args]
        if output is None:
            fd, output = tempfile.mkstemp(prefix="devserver.", suffix=".log", dir=session.dir)
            os.close(fd)
        if isinstance(output, str):
            self.output = ServerOutput(output)
            with open(output, "ab") as out:
                self.proc = session.start(argv, stdout=out, stderr=None)
        else:
            self.output = None
            self.proc = session.start(argv, stdout=output, stderr=None)

    def address(self, timeout=10.0):
        """Where it listens, (address, port), once it does; Failure when it exits first."""
        def listening():
            if self.proc.poll() is not None:
                raise Failure(f"the development server exited with status {self.proc.returncode}")
            return self.output.listening()
        return wait_until("the development server to listen", listening, timeout)


class Lan:
    """The private LAN of scripts/lan as the drivers see it from the phone host: the tv hosts and
    what each one's server received (scripts/lan --tv-cmd writes it to log/<tv>-cmd.log)."""

    def __init__(self):
        if "ZK_LAN_DIR" not in os.environ:
            raise Failure("this runs inside the private LAN (scripts/lan)")
        self.dir = os.environ["ZK_LAN_DIR"]
        self.tvs = [h for h in os.environ["ZK_LAN_HOSTS"].split() if h != "phone"]

    def server(self, tv):
        return ServerOutput(os.path.join(self.dir, "log", f"{tv}-cmd.log"))

    def tv_of(self, full_ip):
        """The tv host an "address:port" (IPv6 in brackets) belongs to, or "?"."""
        ip = full_ip.rsplit(":", 1)[0].strip("[]")
        for tv in self.tvs:
            if ip in (os.environ.get(f"ZK_LAN_{tv.upper()}_IP"),
                      os.environ.get(f"ZK_LAN_{tv.upper()}_IP6")):
                return tv
        return "?"

    def print_received(self):
        """Each tv's server name and the commands it received, runs of one command collapsed
        ("remoteCommand=up  (x10)")."""
        for tv in self.tvs:
            server = self.server(tv)
            print(f'--- {tv} ("{server.name() or "?"}") received:')
            runs = []
            for command in server.commands():
                if runs and runs[-1][0] == command:
                    runs[-1][1] += 1
                else:
                    runs.append([command, 1])
            for command, count in runs:
                print(f"  {command}" + (f"  (x{count})" if count > 1 else ""))
        sys.stdout.flush()

    def follow(self):
        """Prints every tv server's new output lines as they come, prefixed with "[tv<i>] ", from
        a background thread (for as long as the process lives)."""
        def tail(tv):
            path = self.server(tv).path
            offset = 0
            while True:
                try:
                    with open(path, errors="replace") as f:
                        f.seek(offset)
                        chunk = f.read()
                        offset = f.tell()
                except FileNotFoundError:
                    chunk = ""
                for line in chunk.splitlines():
                    print(f"[{tv}] {line}", flush=True)
                time.sleep(0.1)
        for tv in self.tvs:
            threading.Thread(target=tail, args=(tv,), daemon=True).start()


@contextlib.contextmanager
def lan_session(name):
    """A session on the private LAN, as (lan, session); at its end, also when a check failed,
    what each tv's server received is printed."""
    lan = Lan()
    with Session(name) as session:
        try:
            yield lan, session
        finally:
            lan.print_received()


# --- as a program


ON_XVFB_USAGE = "e2e.py on-xvfb [--size WxH] -- <command> [args...]"


def _on_xvfb(argv):
    size = (900, 900)
    while argv and argv[0] != "--":
        if argv[0] == "--size" and len(argv) > 1 and re.fullmatch(r"\d+x\d+", argv[1]):
            size = tuple(map(int, argv[1].split("x")))
            argv = argv[2:]
        else:
            usage(ON_XVFB_USAGE)
    if len(argv) < 2:
        usage(ON_XVFB_USAGE)
    with Session("xvfb") as session:
        try:
            start_xvfb(session, size)
        except Failure as failure:
            sys.exit(f"e2e on-xvfb: {failure}")
        result = subprocess.run(argv[1:], env=dict(session.env, QT_QPA_PLATFORM="xcb"))
    return result.returncode


if __name__ == "__main__":
    if sys.argv[1:2] != ["on-xvfb"]:
        usage(ON_XVFB_USAGE)
    sys.exit(_on_xvfb(sys.argv[2:]))
