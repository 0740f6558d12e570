#!/usr/bin/env bash
# The wallet's CPU use while idle under Xvfb: user + system time over 30 seconds with
# no input, from /proc/PID/stat, counted once start-up is over (the first second in
# which the wallet used less than a tenth of a core; a long chain takes a while to
# load at start). Usage: idle_cpu.sh WALLET CHAIN_DIR [SECONDS]
set -euo pipefail
if [ -z "${MORVO_BENCH_XVFB:-}" ]; then
  "$(dirname "$0")/../../scripts/ensure-packages" test
  export MORVO_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
wallet=$(realpath "$1")
cd "$2"
seconds=${3:-30}
"$wallet" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
sleep 3
for ((i = 0; i < 60; i++)); do  # past start-up, at most a minute more
  t0=$(ticks); sleep 1; t1=$(ticks)
  (((t1 - t0) * 10 < hz)) && break
done
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle for %d s: %.2f s of CPU, %.1f%% of one core\n", s, t / hz, 100 * t / hz / s }'
