#!/usr/bin/env bash
# The wallet's CPU use while idle under Xvfb: user + system time over 30 seconds with
# no input, from /proc/PID/stat. Usage: idle_cpu.sh WALLET CHAIN_DIR [SECONDS]
set -euo pipefail
if [ -z "${MORVO_BENCH_XVFB:-}" ]; then
  export MORVO_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
wallet=$(realpath "$1")
cd "$2"
seconds=${3:-30}
"$wallet" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 3  # past start-up
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle for %d s: %.2f s of CPU, %.1f%% of one core\n", s, t / hz, 100 * t / hz / s }'
