#!/usr/bin/env bash
# The Windows wallet under Wine beside a morvo.exe block loop, on Xvfb: on a chain
# made by the Linux build's views_bench, morvo-wallet.exe runs while morvo.exe
# block writes a block every PERIOD seconds for DURATION seconds, and a probe
# preloaded into Wine (bench/window/put_image_probe.c) notes each frame the window
# shows. For each chain length it prints the frames seen while the loop ran, the
# longest gap between two of them, the limit it is held to (0.5 s at 10,000
# blocks, 1.5 s at 50,000, as for the Linux wallet in bench/window/block_stall.sh)
# and the median wall time of one morvo.exe block.
# Usage: frame_gaps.sh WINDOWS_BUILD LINUX_BUILD
#   BLOCKS (default "10000 50000"), DURATION (default 60) and PERIOD (default 2)
#   may be set in the environment.
set -euo pipefail
if [ -z "${MORVO_BENCH_XVFB:-}" ]; then
  export MORVO_BENCH_XVFB=1
  exec xvfb-run -a -s "-noreset -screen 0 1600x1000x24" bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
BUILD=$(realpath "$1")
LINUX_BUILD=$(realpath "$2")
blocks_list=${BLOCKS:-"10000 50000"}
duration=${DURATION:-60}
period=${PERIOD:-2}
. "$here/wine-env.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/morvo-frame-gaps-XXXXXX")
wallet_pid=
trap '[ -n "$wallet_pid" ] && kill "$wallet_pid" 2>/dev/null; rm -rf "$work"' EXIT
cc -O2 -shared -fPIC "$root/bench/window/put_image_probe.c" -o "$work/probe.so" -ldl
median() { sort -g | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)]; else print 0 }'; }
now() { date +%s%N; }

printf '%-7s %7s %9s %9s %9s\n' blocks frames "gap s" "limit s" "block s"
for blocks in $blocks_list; do
  case $blocks in
    10000) limit=0.5 ;;
    50000) limit=1.5 ;;
    *) limit=- ;;
  esac
  "$LINUX_BUILD/bench/views_bench" --make-chain "$work/chain" "$blocks"
  rm -rf "$work/run"
  mv "$work/chain" "$work/run"
  cd "$work/run"
  : >"$work/frames"
  : >"$work/blocks"
  MORVO_PROBE_LOG=$work/frames LD_PRELOAD=$work/probe.so \
    wine "$BUILD/wallet/morvo-wallet.exe" </dev/null >"$work/wallet.out" 2>&1 &
  wallet_pid=$!
  for ((t = 0; t < 900 && $(wc -l <"$work/frames") < 3; t++)); do sleep 0.1; done
  [ "$(wc -l <"$work/frames")" -ge 3 ] || { echo "frame_gaps.sh: the wallet showed no frames" >&2; exit 1; }
  sleep 2
  from=$(now)
  end=$((SECONDS + duration))
  while ((SECONDS < end)); do
    began=$(now)
    wine "$BUILD/node/morvo.exe" block </dev/null >/dev/null 2>&1 ||
      { echo "frame_gaps.sh: morvo.exe block failed" >&2; exit 1; }
    echo $(($(now) - began)) >>"$work/blocks"
    left=$((period * 1000000000 - ($(now) - began)))
    ((left > 0)) && sleep "$(awk -v n="$left" 'BEGIN { print n / 1e9 }')"
  done
  to=$(now)
  kill "$wallet_pid"
  wait "$wallet_pid" 2>/dev/null || true
  wallet_pid=
  cd "$work"
  # The longest gap between two frames while the loop ran, counting the gap from
  # the last frame before the loop to the first in it.
  read -r frames gap < <(awk -v from="$from" -v to="$to" '
    $2 <= to { if ($2 >= from) { n++; if (last && $2 - last > gap) gap = $2 - last } last = $2 }
    END { printf "%d %.3f\n", n, gap / 1e9 }' "$work/frames")
  block=$(awk '{ print $1 / 1e9 }' "$work/blocks" | median)
  printf '%-7s %7s %9s %9s %9.3f\n' "$blocks" "$frames" "$gap" "$limit" "$block"
done
