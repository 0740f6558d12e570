#!/usr/bin/env bash
# The wallet beside a `morvo block` loop, for one or more builds in one run: the
# wallet runs on Xvfb while a block is written every PERIOD seconds for DURATION
# seconds, and a probe preloaded into both (lock_probe.c) notes each frame and
# each wait for and hold of the lock. For each chain length and build it prints
# the longest gap between two frames, how much of that gap the wallet waited for
# the lock and how much it spent loading under it, and how long `morvo block`
# held the lock against a plain copy of the same file with a flush
# (dd bs=4M conv=fsync), each the median over the blocks of the run.
# Usage:
#   block_stall.sh VIEWS_BENCH NAME=WALLET,MORVO [NAME=WALLET,MORVO ...]
# VIEWS_BENCH (build/bench/views_bench) makes each chain and its key. BLOCKS
# (default "1000 10000 50000"), DURATION (default 60) and PERIOD (default 2)
# may be set in the environment.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../builds.sh" "$@"
blocks_list=${BLOCKS:-"1000 10000 50000"}
duration=${DURATION:-60}
period=${PERIOD:-2}
work=$(mktemp -d)
wallet_pid=
trap '[ -n "$wallet_pid" ] && kill "$wallet_pid" 2>/dev/null; rm -rf "$work"' EXIT
cc -O2 -shared -fPIC "$here/lock_probe.c" -o "$work/probe.so" -ldl
median() { sort -g | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)]; else print 0 }'; }

printf '%-7s %-9s %7s %9s %9s %9s %11s %9s %7s\n' blocks build frames "gap s" "wait s" "load s" \
  "block lock" "copy s" ratio
for blocks in $blocks_list; do
  "$maker" --make-chain "$work/chain-$blocks" "$blocks"
  for ((i = 0; i < ${#names[@]}; i++)); do
    run=$work/run
    rm -rf "$run"
    cp -r "$work/chain-$blocks" "$run"
    cd "$run"
    : >"$work/wallet.log"
    : >"$work/block.log"
    : >"$work/copy.times"
    MORVO_PROBE_LOG=$work/wallet.log LD_PRELOAD=$work/probe.so "${wallets[$i]}" 2>/dev/null &
    wallet_pid=$!
    for ((t = 0; t < 600 && $(grep -c '^swap' "$work/wallet.log") < 3; t++)); do sleep 0.1; done
    sleep 2
    end=$((SECONDS + duration))
    while ((SECONDS < end)); do
      began=$(date +%s%N)
      MORVO_PROBE_LOG=$work/block.log LD_PRELOAD=$work/probe.so "${tools[$i]}" block >/dev/null 2>&1
      copy_from=$(date +%s%N)
      dd if=dane/stan.json of="$work/copy" bs=4M conv=fsync status=none
      echo $((($(date +%s%N) - copy_from))) >>"$work/copy.times"
      rm -f "$work/copy"
      left=$((period * 1000000000 - ($(date +%s%N) - began)))
      ((left > 0)) && sleep "$(awk -v n="$left" 'BEGIN { print n / 1e9 }')"
    done
    kill "$wallet_pid"
    wait "$wallet_pid" 2>/dev/null || true
    wallet_pid=
    cd "$work"

    # The blocks' lock holds, and the span the loop covered.
    holds=$(awk '/^wait/ { got = $3 } /^unlock/ { if (got) print ($2 - got) / 1e9; got = 0 }' "$work/block.log")
    from=$(awk '/^wait/ { print $2; exit }' "$work/block.log")
    to=$(awk '/^unlock/ { t = $2 } END { print t }' "$work/block.log")
    # The longest gap between two frames in that span, and the wallet's lock wait
    # and hold within it.
    read -r frames gap wait load < <(awk -v from="$from" -v to="$to" '
      /^swap/ { if ($2 >= from && $2 <= to + 1e9) { if (last) { g = $2 - last; if (g > gap) { gap = g; g0 = last; g1 = $2 } } last = $2; n++ } }
      /^wait/ { w0[++k] = $2; w1[k] = $3 }
      /^unlock/ { u[k] = $2 }
      function overlap(a, b) { a = a > g0 ? a : g0; b = b < g1 ? b : g1; return b > a ? b - a : 0 }
      END {
        for (j = 1; j <= k; j++) { wait += overlap(w0[j], w1[j]); if (u[j]) load += overlap(w1[j], u[j]) }
        printf "%d %.3f %.3f %.3f\n", n, gap / 1e9, wait / 1e9, load / 1e9
      }' "$work/wallet.log")
    hold=$(median <<<"$holds")
    copy=$(awk '{ print $1 / 1e9 }' "$work/copy.times" | median)
    printf '%-7s %-9s %7s %9s %9s %9s %11.3f %9.3f %7.2f\n' "$blocks" "${names[$i]}" "$frames" "$gap" "$wait" \
      "$load" "$hold" "$copy" "$(awk -v h="$hold" -v c="$copy" 'BEGIN { print h / c }')"
  done
done
