#!/usr/bin/env bash
# morvo's bash completion: what it offers for a table of command lines, and that it
# offers every command and option that morvo --help lists.
# Usage: tests/bash_completion_test.sh COMPLETION_FILE MORVO
set -euo pipefail
source "$1"
morvo=$2
failed=0

# The completions offered for the words typed so far, the last being completed,
# sorted, on one line.
complete_words() {
    COMP_WORDS=(morvo "$@")
    COMP_CWORD=$#
    COMP_LINE="morvo $*"
    COMP_POINT=${#COMP_LINE}
    _morvo morvo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ' -
}

expect() {
    local want=$1 got
    shift
    got=$(complete_words "$@")
    if [ "$got" != "$want" ]; then
        echo "FAIL: morvo $* <TAB> offers '$got', not '$want'" >&2
        failed=1
    fi
}

expect "--help --version -V -h block help init seed send status" ""
expect "seed send status" s
expect "send" sen
expect "--help --version" --
expect "--version" --v
expect "" x
expect "--help -h" block -
expect "--help" block 3 --h
expect "--help -h" seed 25 -
expect "--help -h" send "" -
expect "" block ""
expect "" seed ""
expect "" frobnicate -
expect "" --help -
expect "block help init seed send status" help ""
expect "seed send status" help s
expect "--help -h" help -
expect "" help block ""

# Every word morvo --help lists in its first column, with the synonyms after a comma.
listed=$("$morvo" --help | sed -n 's/^  \([^ ,][^ ,]*\(, [^ ,][^ ,]*\)*\).*/\1/p' | tr -d ',' | tr ' ' '\n' | LC_ALL=C sort)
offered=$(complete_words "" | tr ' ' '\n' | LC_ALL=C sort)
missing=$(comm -23 <(echo "$listed") <(echo "$offered"))
if [ -n "$missing" ] || [ -z "$listed" ]; then
    echo "FAIL: not offered, though morvo --help lists them: ${missing:-(morvo --help listed nothing)}" >&2
    failed=1
fi
[ "$failed" -eq 0 ] && echo "bash completion: every case offers what it should"
exit "$failed"
