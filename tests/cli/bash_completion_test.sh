#!/usr/bin/env bash
# The bash completion of zelkoran-cli: what a Tab offers after each typed line.
#   tests/cli/bash_completion_test.sh <path to zelkoran-cli.bash>
set -u
# shellcheck source=src/cli/zelkoran-cli.bash
source "$1"
failures=0
passes=0

# expect "<typed line>" "<expected words, space-separated, sorted>"
expect() {
    local line=$1 want=$2
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _zelkoran_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
    if [[ $got == "$want" ]]; then
        passes=$((passes + 1))
    else
        echo "FAIL  '$line': got '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}

expect "zelkoran-cli " "current help list probe send text use"
expect "zelkoran-cli s" "send"
expect "zelkoran-cli -" "--help --server --version"
expect "zelkoran-cli --server " ""
expect "zelkoran-cli --server 10.0.0.5:8080 " "current help list probe send text use"
expect "zelkoran-cli --server 10.0.0.5:8080 send " "down left menu play right select selecth up"
expect "zelkoran-cli send up s" "select selecth"
expect "zelkoran-cli send --" "--help --hold"
expect "zelkoran-cli send --hold " ""
expect "zelkoran-cli send --hold 2 " "down left menu play right select selecth up"
expect "zelkoran-cli send --hold=2 " "down left menu play right select selecth up"
expect "zelkoran-cli --server=[fe80::1%eth0]:80 p" "probe"
expect "zelkoran-cli list -" "--help --json --timeout"
expect "zelkoran-cli list --timeout " ""
expect "zelkoran-cli use --" "--help --timeout"
expect "zelkoran-cli help " "current list probe send text use"
expect "zelkoran-cli text --" "--help"
expect "zelkoran-cli fly " ""

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
