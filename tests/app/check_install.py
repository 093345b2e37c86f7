#!/usr/bin/python3
"""What `cmake --install` puts in place, checked in a scratch folder (no display, no network):

    tests/app/check_install.py [build dir]      (default $ZK_BUILD_DIR, else build/)
    tests/app/check_install.py --deb FILE       (the Debian package, as scripts/package makes it)

- with --prefix and with DESTDIR: the program, the desktop entry, the AppStream metadata, the
  icons (SVG and every PNG size), the manual page, copyright and changelog are there, and so is
  the command-line tool (zelkoran-cli, its discovery helper, manual page and bash completion);
  every file lies in bin/, libexec/zelkoran-remote/ or share/ (applications, metainfo, icons,
  man, doc, bash-completion); no development server, test or benchmark is installed;
- the desktop entry passes desktop-file-validate, the metadata `appstreamcli validate --no-net`
  (and validate-tree on the installed tree: entry, metadata and icon together);
- the metadata's newest release, the manual page's header and `zelkoran-remote --version` of the
  installed program name the same version;
- each PNG has its size and matches what scripts/render-icons makes of the SVG today (when
  rsvg-convert is there), so a changed SVG with stale PNGs fails.
With --deb, the same checks on the package's files (below its /usr), and its control fields:
section, maintainer, description, the shared libraries' packages (dpkg-shlibdeps) in Depends.
Exits 0 when every check passed.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import e2e  # noqa: E402

APP_ID = "org.zelkoran.Remote"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
REQUIRED = [
    "bin/zelkoran-remote",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    *[f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES],
    "share/man/man1/zelkoran-remote.1.gz",
    "bin/zelkoran-cli",
    "libexec/zelkoran-remote/zelkoran-cli-discovery",
    "share/man/man1/zelkoran-cli.1.gz",
    "share/bash-completion/completions/zelkoran-cli",
    "share/doc/zelkoran-remote/copyright",
    "share/doc/zelkoran-remote/changelog.gz",
]
ALLOWED = re.compile(r"^(bin/[^/]+|libexec/zelkoran-remote/[^/]+|"
                     r"share/(applications|metainfo|icons|man|doc|bash-completion)/.+)$")
NOT_INSTALLED = re.compile(r"devserver|demo-client|(^|/)(tst|bench|fuzz)_|e2e_")


def installed_files(root):
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, **kw)


def check_tree(checks, what, root):
    files = installed_files(root)
    missing = [f for f in REQUIRED if f not in files]
    checks.check(not missing, f"{what}: the app's files are installed (missing: {missing})")
    stray = [f for f in files if not ALLOWED.match(f)]
    checks.check(not stray, f"{what}: every file in bin/, libexec/ or share/ (others: {stray})")
    extra = [f for f in files if NOT_INSTALLED.search(f)]
    checks.check(not extra, f"{what}: no development server, test or benchmark ({extra})")
    return files


def pixels(path):
    """RGBA bytes of an image file."""
    return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout


def install(checks, build, scratch):
    """Installs the build with --prefix and with DESTDIR, checks both trees; returns the
    first."""
    prefix = os.path.join(scratch, "prefix")
    result = run(["cmake", "--install", build, "--prefix", prefix])
    if result.returncode != 0:
        raise e2e.Failure(f"cmake --install failed:\n{result.stdout}{result.stderr}")
    check_tree(checks, "--prefix", prefix)

    dest = os.path.join(scratch, "dest")
    result = run(["cmake", "--install", build, "--prefix", "/usr"],
                 env=dict(os.environ, DESTDIR=dest))
    if result.returncode != 0:
        raise e2e.Failure(f"DESTDIR install failed:\n{result.stdout}{result.stderr}")
    outside = [f for f in os.listdir(dest) if f != "usr"]
    checks.check(not outside, f"DESTDIR: everything below DESTDIR/usr ({outside})")
    check_tree(checks, "DESTDIR", os.path.join(dest, "usr"))
    return prefix


def unpack(checks, deb, scratch):
    """Unpacks the package, checks its tree and its control fields; returns its /usr."""
    root = os.path.join(scratch, "deb")
    subprocess.run(["dpkg-deb", "--extract", deb, root], check=True)
    outside = [f for f in os.listdir(root) if f != "usr"]
    checks.check(not outside, f"package: everything below /usr ({outside})")
    check_tree(checks, "package", os.path.join(root, "usr"))

    def field(name):
        return run(["dpkg-deb", "--field", deb, name]).stdout.strip()

    checks.check(field("Package") == "zelkoran-remote", f"package name {field('Package')}")
    checks.check(field("Section") == "utils", f"section {field('Section')}")
    checks.check(re.fullmatch(r".+ <[^@\s]+@[^@\s]+>", field("Maintainer")),
                 f"maintainer {field('Maintainer')!r}")
    description = field("Description").splitlines()
    checks.check(len(description) >= 3 and description[0].startswith("remote control"),
                 f"description: a summary and {len(description) - 1} lines")
    depends = {d.split()[0] for d in field("Depends").split(", ") if d}
    wanted = {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libqt6uitools6",
              "libavahi-client3", "libcurl4", "libc6", "libstdc++6"}
    checks.check(wanted <= depends, f"Depends has the shared libraries' packages "
                 f"(missing {sorted(wanted - depends)}; has {sorted(depends)})")
    recommends = {d.split()[0] for d in field("Recommends").split(", ") if d}
    checks.check({"avahi-daemon", "qt6-wayland"} <= recommends,
                 f"Recommends avahi-daemon and qt6-wayland ({sorted(recommends)})")
    return os.path.join(root, "usr")


def main(checks):
    args = sys.argv[1:]
    source = e2e.SOURCE_DIR
    scratch = tempfile.mkdtemp(prefix="zk-install.")
    try:
        if args[:1] == ["--deb"] and len(args) == 2:
            prefix = unpack(checks, args[1], scratch)
        elif len(args) <= 1 and not any(a.startswith("-") for a in args):
            prefix = install(checks, args[0] if args else e2e.BUILD_DIR, scratch)
        else:
            e2e.usage("check_install.py [build dir] | --deb FILE")

        desktop = os.path.join(prefix, "share/applications", f"{APP_ID}.desktop")
        result = run(["desktop-file-validate", desktop])
        print(result.stdout + result.stderr, end="", flush=True)
        checks.check(result.returncode == 0 and "error" not in result.stdout,
                     "desktop-file-validate passes")
        metainfo = os.path.join(prefix, "share/metainfo", f"{APP_ID}.metainfo.xml")
        result = run(["appstreamcli", "validate", "--no-net", metainfo])
        print(result.stdout + result.stderr, end="", flush=True)
        checks.check(result.returncode == 0, "appstreamcli validate --no-net passes")
        result = run(["appstreamcli", "validate-tree", "--no-net", prefix])
        print(result.stdout + result.stderr, end="", flush=True)
        checks.check(result.returncode == 0, "appstreamcli validate-tree --no-net passes")

        # One version everywhere.
        result = run([os.path.join(prefix, "bin/zelkoran-remote"), "--version"])
        m = re.fullmatch(r"zelkoran-remote (\S+) \(build \S+\)\n", result.stdout)
        version = m[1] if m else None
        checks.check(result.returncode == 0 and version,
                     f"the installed program answers --version ({result.stdout.strip()!r})")
        releases = ET.parse(metainfo).getroot().findall("./releases/release")
        newest = releases[0].get("version") if releases else None
        checks.check(newest == version, f"the metadata's newest release is {newest}, "
                     f"the program's version {version}")
        with gzip.open(os.path.join(prefix, "share/man/man1/zelkoran-remote.1.gz"), "rt") as f:
            header = f.readline()
        checks.check(f'"Zelkoran Remote {version}"' in header,
                     f"the manual page is of version {version} ({header.strip()})")

        # The icons: sizes, and up to date with the SVG.
        svg = os.path.join(source, "src/app/data/icons", f"{APP_ID}.svg")
        rsvg = shutil.which("rsvg-convert")
        for size in ICON_SIZES:
            png = os.path.join(prefix, f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
            result = run(["identify", "-format", "%w %h", png])
            checks.check(result.stdout == f"{size} {size}", f"{size}x{size} icon is "
                         f"{result.stdout or result.stderr.strip()}")
            if not rsvg:
                continue
            fresh = os.path.join(scratch, f"fresh-{size}.png")
            subprocess.run([rsvg, "--width", str(size), "--height", str(size), "--format", "png",
                            "--output", fresh, svg], check=True)
            a, b = pixels(png), pixels(fresh)
            worst = max((abs(p - q) for p, q in zip(a, b)), default=255) if len(a) == len(b) \
                else 255
            checks.check(worst <= 2, f"{size}x{size} icon matches the SVG's rendering "
                         f"(largest channel difference {worst}; scripts/render-icons)")
        if not rsvg:
            print("note: rsvg-convert missing, the icons were not compared with the SVG")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    e2e.run_driver("check_install", main)
