#!/usr/bin/env bash
# The manual page of zelkoran-cli: groff finds nothing to warn about, man renders it, and it
# names every command, option and exit status that the program has.
#   tests/cli/manual_page_test.sh <build dir>/src/cli/zelkoran-cli.1
set -euo pipefail
page=$1
warnings=$(groff -man -ww -z "$page" 2>&1)
if [[ -n $warnings ]]; then
    echo "FAIL  groff warns: $warnings"
    exit 1
fi
text=$(MANWIDTH=100 man -l "$page" 2>&1)
missing=()
for word in list use current send text probe --server --help --version --json --timeout --hold \
    up down left right select selecth menu play appleTVHost "EXIT STATUS" "Zelkoran Remote [0-9]"; do
    grep -q -- "$word" <<< "$text" || missing+=("$word")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "FAIL  the manual page does not name: ${missing[*]}"
    exit 1
fi
grep -q "@PROJECT_VERSION@" "$page" && { echo "FAIL  version not filled in"; exit 1; }
echo "1 passed, 0 failed"
