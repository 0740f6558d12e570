#!/usr/bin/env bash
# The CPU time of one `morvo status` (the wallet's refresh as a whole process) for
# several builds of morvo, side by side in one run and alternated round by round,
# beside the floor of reading the same stan.json once (dd to /dev/null). Prints
# per chain length and build the median CPU seconds, its ratio to the first
# build's, and its ratio to the floor.
# Usage: status_cpu.sh VIEWS_BENCH NAME=MORVO [NAME=MORVO ...]
# VIEWS_BENCH (build/bench/views_bench) makes each chain and its key. BLOCKS
# (default "1000 10000 50000") and ROUNDS (default 15) may be set in the
# environment. morvo_variants.sh builds the variants to compare.
set -euo pipefail
. "$(dirname "$0")/tool_builds.sh"
cpu() { "$work/run_cost" "$@" | cut -d' ' -f2; }

printf '%-8s %-10s %12s %10s %10s\n' blocks build "status cpu s" "× first" "× read"
for blocks in ${BLOCKS:-1000 10000 50000}; do
  chain=$work/chain-$blocks
  "$maker" --make-chain "$chain" "$blocks"
  cd "$chain"
  for tool in "${tools[@]}"; do "$tool" status >/dev/null; done  # the page cache holds the file from here on
  declare -A times=()
  reads=
  for ((r = 0; r < ${ROUNDS:-15}; r++)); do
    # Each round starts with another build, so none always runs right after the floor.
    for ((k = 0; k < ${#tools[@]}; k++)); do
      i=$(((k + r) % ${#tools[@]}))
      times[$i]+="$(cpu "${tools[$i]}" status) "
    done
    reads+="$(cpu dd if=dane/stan.json of=/dev/null bs=128k status=none) "
  done
  floor=$(tr ' ' '\n' <<<"$reads" | median)
  first=$(tr ' ' '\n' <<<"${times[0]}" | median)
  for ((i = 0; i < ${#tools[@]}; i++)); do
    s=$(tr ' ' '\n' <<<"${times[$i]}" | median)
    awk -v b="$blocks" -v n="${names[$i]}" -v s="$s" -v f="$first" -v d="$floor" \
      'BEGIN { printf "%-8s %-10s %12.4f %10.3f %10.2f\n", b, n, s, s / f, s / d }'
  done
  unset times
  cd "$work"
  rm -rf "$chain"
done
