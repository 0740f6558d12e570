#!/usr/bin/env bash
# What a refresh costs, for one or more builds side by side in one run: the CPU
# time of one `morvo status` (the wallet's refresh as a whole process) against a
# plain read of the same stan.json, alternated round by round, and the wallet's
# CPU use per second while it sits idle under Xvfb, refreshing once a second.
# Usage:
#   refresh_cost.sh VIEWS_BENCH NAME=WALLET,MORVO [NAME=WALLET,MORVO ...]
# VIEWS_BENCH (build/bench/views_bench) makes each chain and its key. BLOCKS
# (default "1000 10000 50000"), ROUNDS (default 9) and IDLE_SECONDS (default 20)
# may be set in the environment.
set -euo pipefail
source "$(dirname "$0")/builds.sh" "$@"
blocks_list=${BLOCKS:-"1000 10000 50000"}
rounds=${ROUNDS:-9}
idle_seconds=${IDLE_SECONDS:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds (user + system, to the microsecond) of one run of a command with its
# output dropped, read from wait4.
cc -O2 "$(dirname "$0")/run_cost.c" -o "$work/run_cost"
cpu() { "$work/run_cost" "$@" | cut -d' ' -f2; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# The wallet's CPU seconds per second over IDLE_SECONDS, once start-up is over.
idle_cpu() {
  "$1" 2>/dev/null &
  local pid=$! hz t0 t1
  hz=$(getconf CLK_TCK)
  ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  sleep 3
  t0=$(ticks); sleep "$idle_seconds"; t1=$(ticks)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v t=$((t1 - t0)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.3f", t / hz / s }'
}

printf '%-8s %-10s %12s %12s %8s %14s\n' blocks build "status cpu s" "read cpu s" ratio "idle cpu s/s"
for blocks in $blocks_list; do
  chain=$work/chain-$blocks
  "$maker" --make-chain "$chain" "$blocks"
  cd "$chain"
  "${tools[0]}" status >/dev/null  # the page cache holds the file from here on
  declare -A status_times=() read_times=()
  for ((r = 0; r < rounds; r++)); do
    for ((i = 0; i < ${#names[@]}; i++)); do
      status_times[$i]+="$(cpu "${tools[$i]}" status) "
      read_times[$i]+="$(cpu dd if=dane/stan.json of=/dev/null bs=128k status=none) "
    done
  done
  for ((i = 0; i < ${#names[@]}; i++)); do
    s=$(tr ' ' '\n' <<<"${status_times[$i]}" | grep . | median)
    d=$(tr ' ' '\n' <<<"${read_times[$i]}" | grep . | median)
    idle=$(idle_cpu "${wallets[$i]}")
    printf '%-8s %-10s %12.4f %12.4f %8.2f %14s\n' "$blocks" "${names[$i]}" "$s" "$d" \
      "$(awk -v s="$s" -v d="$d" 'BEGIN { print s / d }')" "$idle"
  done
  unset status_times read_times
  cd "$work"
done
