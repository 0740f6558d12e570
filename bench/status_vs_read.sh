#!/usr/bin/env bash
# `morvo status` against a plain read loop over the same stan.json, as whole
# processes: CPU time (user + system) of each, alternated round by round, and the
# median of the per-round ratios. Usage:
#   status_vs_read.sh MORVO VIEWS_BENCH [BLOCKS] [ROUNDS]
# VIEWS_BENCH (build/bench/views_bench) makes the chain and its key once.
set -euo pipefail
morvo=$(realpath "$1")
maker=$(realpath "$2")
blocks=${3:-50000}
rounds=${4:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" --make-chain "$work" "$blocks"
cd "$work"
size=$(stat -c %s dane/stan.json)

# CPU seconds of one run of the command, its output dropped.
cpu() { /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{ print $1 + $2 }'; }

# A chain between two blocks: its file was saved more than 3 s ago (load_state
# treats a file changed just before as one that may still be changing).
sleep 4
"$morvo" status >/dev/null  # the page cache holds the file from here on
ratios=()
for ((i = 0; i < rounds; i++)); do
  if ((i % 2 == 0)); then
    s=$(cpu "$morvo" status); r=$(cpu dd if=dane/stan.json of=/dev/null bs=128k status=none)
  else
    r=$(cpu dd if=dane/stan.json of=/dev/null bs=128k status=none); s=$(cpu "$morvo" status)
  fi
  ratios+=("$(awk -v s="$s" -v r="$r" 'BEGIN { printf "%.2f", s / (r > 0.005 ? r : 0.005) }')")
  echo "round $i: status ${s} s, read ${r} s"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "stan.json: $blocks blocks, $size bytes"
echo "median ratio status / read: $median"
