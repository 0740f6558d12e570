#!/usr/bin/env bash
# Start-up of the real window under Xvfb: time from launch until the window shows the
# page colour (the first frame), on a data directory given as $2 (for example the
# 1,000-block chain the frame benchmark keeps in build/bench/wallet-chain-1000).
# Usage: first_frame.sh WALLET CHAIN_DIR [RUNS]
set -euo pipefail
if [ -z "${MORVO_BENCH_XVFB:-}" ]; then
  export MORVO_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
wallet=$(realpath "$1")
cd "$2"
runs=${3:-5}
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$wallet" &
  pid=$!
  # Poll the top-left pixel of the screen until the page colour appears there.
  until [ "$(import -window root -crop 1x1+3+3 -depth 8 -format '%[hex:p{0,0}]' info: 2>/dev/null)" = F6F5F2 ]; do :; done
  end=$(date +%s%N)
  echo "first frame after $(( (end - start) / 1000000 )) ms"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # Clear the screen of the last window's picture.
  sleep 0.3
done
