#!/usr/bin/env bash
# The Windows build beside the Linux build in the same run, on what users run:
# the wallet's refresh (what morvo status and the window run) and the block's read
# and write (what morvo block does to the file) of chains of 10,000 and 50,000
# blocks, and ML-DSA-65 signing, each program run twice, alternating. Prints each
# system's median CPU time and the Windows build's speed as a share of the Linux
# build's (above 1: Windows is faster; the target is at least 0.8).
# Usage: bench.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(realpath "$1")
LINUX_BUILD=$(realpath "$2")
"$here/../ensure-packages" test
. "$here/wine-env.sh"

# Prints the CPU time in ns of one benchmark.
cpu_ns() {
  "$@" --benchmark_format=csv 2>/dev/null | tr -d '\r' |
    awk -F, 'NR > 1 && $1 !~ /^name/ {
      t = $4; u = $5; gsub(/"/, "", u)
      f = (u == "ms") ? 1e6 : (u == "us") ? 1e3 : (u == "s") ? 1e9 : 1
      printf "%.0f\n", t * f; exit }'
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

compare() {
  local label=$1 program=$2 filter=$3 lin=() win=()
  for _ in 1 2; do
    lin+=("$(cpu_ns "$LINUX_BUILD/bench/$program" --benchmark_filter="$filter")")
    win+=("$(cpu_ns wine "$BUILD/bench/$program.exe" --benchmark_filter="$filter")")
  done
  local l w
  l=$(printf '%s\n' "${lin[@]}" | median)
  w=$(printf '%s\n' "${win[@]}" | median)
  awk -v n="$label" -v l="$l" -v w="$w" \
    'BEGIN { printf "%-28s Linux %10.3f ms  Windows %10.3f ms  Windows speed / Linux speed %.2f\n", n, l / 1e6, w / 1e6, l / w }'
}

for blocks in 10000 50000; do
  compare "refresh ($blocks blocks)" views_bench "BM_Refresh/$blocks\$"
  compare "block's rewrite ($blocks blocks)" views_bench "BM_RewriteState/$blocks\$"
done
compare "ML-DSA-65 sign" crypto_bench 'BM_MlDsa65_Sign$'
