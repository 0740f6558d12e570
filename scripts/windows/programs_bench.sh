#!/usr/bin/env bash
# The node tool as users run it, Windows under Wine beside Linux in the same run:
# morvo status (the wallet's refresh) and morvo block (on a fresh copy of the
# chain each time) on chains of 10,000 and 50,000 blocks made by the Linux build's
# views_bench, the two systems alternating, their order turning round by round.
# Prints each system's median wall time, the start of morvo --version alone as the
# floor of every figure (for Windows, Wine starting a program), and the Windows
# speed as a share of the Linux speed, once as measured and once with each
# system's floor taken off (the target is at least 0.8).
# Usage: programs_bench.sh WINDOWS_BUILD LINUX_BUILD   (ROUNDS, default 5, and
#   BLOCKS, default "10000 50000", may be set in the environment)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(realpath "$1")
LINUX_BUILD=$(realpath "$2")
rounds=${ROUNDS:-5}
. "$here/wine-env.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/morvo-programs-XXXXXX")
trap 'rm -rf "$work"' EXIT
linux=("$LINUX_BUILD/node/morvo")
windows=(wine "$BUILD/node/morvo.exe")

# seconds SYSTEM DIR ARGS...: the wall time of one run, its output dropped.
seconds() {
  local -n program=$1
  local from
  from=$(date +%s%N)
  (cd "$2" && "${program[@]}" "${@:3}" </dev/null >/dev/null 2>&1) || { echo "morvo ${*:3} failed ($1)" >&2; exit 1; }
  awk -v n="$(($(date +%s%N) - from))" 'BEGIN { printf "%.4f\n", n / 1e9 }'
}
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

printf '%-7s %-7s %9s %9s %9s %9s %7s %11s\n' blocks what "Linux s" "floor s" "Windows s" "floor s" ratio "less floor"
for blocks in ${BLOCKS:-10000 50000}; do
  "$LINUX_BUILD/bench/views_bench" --make-chain "$work/chain" "$blocks"
  : >"$work/times"
  for ((round = 0; round < rounds; round++)); do
    systems=(linux windows)
    ((round % 2)) && systems=(windows linux)
    for system in "${systems[@]}"; do
      echo "$system start $(seconds "$system" "$work" --version)" >>"$work/times"
      echo "$system status $(seconds "$system" "$work/chain" status)" >>"$work/times"
      rm -rf "$work/copy"
      cp -a "$work/chain" "$work/copy"
      echo "$system block $(seconds "$system" "$work/copy" block)" >>"$work/times"
    done
  done
  m() { awk -v s="$1" -v w="$2" '$1 == s && $2 == w { print $3 }' "$work/times" | median; }
  for what in status block; do
    l=$(m linux "$what") lf=$(m linux start) w=$(m windows "$what") wf=$(m windows start)
    awk -v b="$blocks" -v n="$what" -v l="$l" -v lf="$lf" -v w="$w" -v wf="$wf" 'BEGIN {
      printf "%-7s %-7s %9.3f %9.3f %9.3f %9.3f %7.2f %11.2f\n", b, n, l, lf, w, wf, l / w, (l - lf) / (w - wf) }'
  done
  rm -rf "$work/chain" "$work/copy"
done
