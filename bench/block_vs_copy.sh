#!/usr/bin/env bash
# `morvo block` against a plain copy of the same file with a flush
# (dd bs=4M conv=fsync), for one or more builds in one run: each round runs every
# build's morvo block on a fresh copy of the chain, then the copy. Prints per
# chain length and build the median wall and CPU seconds and peak resident
# memory, the wall time as a multiple of the copy's, and the peak memory as a
# share of the file.
# Usage: block_vs_copy.sh VIEWS_BENCH NAME=MORVO [NAME=MORVO ...]
# VIEWS_BENCH (build/bench/views_bench) makes each chain and its key. BLOCKS
# (default "10000 50000") and ROUNDS (default 5) may be set in the environment.
set -euo pipefail
. "$(dirname "$0")/tool_builds.sh"
field() { tr ' ' '\n' <<<"$1" | awk -v f="$2" 'NF && NR % 3 == f % 3' | median; }

printf '%-7s %-9s %8s %8s %9s %8s %8s %8s\n' blocks build "wall s" "cpu s" "rss MB" "copy s" "× copy" "× file"
for blocks in ${BLOCKS:-10000 50000}; do
  "$maker" --make-chain "$work/chain" "$blocks"
  size=$(stat -c %s "$work/chain/dane/stan.json")
  declare -A runs=()
  copies=
  for _ in $(seq "${ROUNDS:-5}"); do
    for i in "${!tools[@]}"; do
      rm -rf "$work/run" && cp -r "$work/chain" "$work/run" && sync
      runs[$i]+="$(cd "$work/run" && "$work/run_cost" "${tools[$i]}" block 2>/dev/null) "
    done
    rm -f "$work/copy" && sync
    copies+="$("$work/run_cost" dd if="$work/chain/dane/stan.json" of="$work/copy" bs=4M conv=fsync status=none | cut -d' ' -f1) "
  done
  copy=$(tr ' ' '\n' <<<"$copies" | median)
  for i in "${!tools[@]}"; do
    wall=$(field "${runs[$i]}" 1) cpu=$(field "${runs[$i]}" 2) rss=$(field "${runs[$i]}" 3)
    awk -v b="$blocks" -v n="${names[$i]}" -v w="$wall" -v c="$cpu" -v r="$rss" -v d="$copy" -v s="$size" \
      'BEGIN { printf "%-7s %-9s %8.3f %8.3f %9.1f %8.3f %8.2f %8.3f\n", b, n, w, c, r / 1024, d, w / d, r * 1024 / s }'
  done
  unset runs
  rm -rf "$work/chain"
done
