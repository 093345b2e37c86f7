#!/usr/bin/python3
"""check_translations.py --lupdate LUPDATE --lrelease LRELEASE --sources DIR TS...

Checks that every translation (.ts) is complete and up to date with the texts of the sources:
lupdate reads the texts of DIR into a copy of each .ts (the tree's files are left alone), and
  - a text of the sources that the .ts lacks, or that it has without a finished translation, is
    missing;
  - a text of the .ts that the sources no longer have is stale;
  - a translation whose placeholders (%1, %2, ...) differ from its source's is wrong;
and lrelease must report every translation finished and none ignored. Prints one line per
problem and exits 1 when there is any; 0 when each .ts is complete.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def messages(path):
    """{(context, source): (translation, finished)} of a .ts file."""
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            finished = translation is not None and translation.get("type") is None
            text = (translation.text or "") if translation is not None else ""
            found[(name, message.findtext("source"))] = (text, finished and text != "")
    return found


def placeholders(text):
    return sorted(set(re.findall(r"%\d+", text)))


def check(ts, args, problems):
    name = os.path.basename(ts)
    with tempfile.TemporaryDirectory(prefix="zk-ts.") as folder:
        updated = os.path.join(folder, name)
        shutil.copyfile(ts, updated)
        run = subprocess.run([args.lupdate, "-no-obsolete", "-locations", "none", args.sources,
                              "-ts", updated], capture_output=True, text=True)
        if run.returncode != 0:
            problems.append(f"{name}: lupdate failed: {run.stderr.strip()}")
            return
        wanted = messages(updated)
    have = messages(ts)
    for key, (text, finished) in wanted.items():
        where = f"{name}: [{key[0]}] {key[1]!r}"
        if key not in have:
            problems.append(f"{where}: missing (a new text of the sources)")
        elif not finished:
            problems.append(f"{where}: not translated")
        elif placeholders(text) != placeholders(key[1]):
            problems.append(f"{where}: the translation {text!r} has other placeholders")
    for key in have.keys() - wanted.keys():
        problems.append(f"{name}: [{key[0]}] {key[1]!r}: stale (no longer in the sources)")
    with tempfile.TemporaryDirectory(prefix="zk-qm.") as folder:
        run = subprocess.run([args.lrelease, "-verbose", ts, "-qm", os.path.join(folder, "x.qm")],
                             capture_output=True, text=True)
    report = run.stdout + run.stderr
    m = re.search(r"Generated (\d+) translation\(s\) \((\d+) finished and (\d+) unfinished\)",
                  report)
    if run.returncode != 0 or not m or m[3] != "0" or "untranslated" in report:
        problems.append(f"{name}: lrelease: {' '.join(report.split())}")
    print(f"{name}: {len(wanted)} texts in the sources, {len(have)} in the file; lrelease: "
          f"{m[0] if m else '?'}", flush=True)


def main():
    parser = argparse.ArgumentParser(usage=__doc__.splitlines()[0])
    parser.add_argument("--lupdate", required=True)
    parser.add_argument("--lrelease", required=True)
    parser.add_argument("--sources", required=True)
    parser.add_argument("ts", nargs="+")
    args = parser.parse_args()
    problems = []
    for ts in args.ts:
        check(ts, args, problems)
    for problem in problems:
        print(f"FAIL  {problem}", flush=True)
    print(f"check_translations: {len(args.ts)} file(s), {len(problems)} problem(s)", flush=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
