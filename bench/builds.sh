# The shared start of the benchmark scripts that run builds side by side on Xvfb.
# Sourced with the script's arguments (VIEWS_BENCH NAME=WALLET,TOOL ...): runs the
# script again under its own X server, then sets maker (views_bench, which makes
# the chains) and, per build, names, wallets and tools.
if [ -z "${MORVO_BENCH_XVFB:-}" ]; then
  export MORVO_BENCH_XVFB=1
  exec xvfb-run -a -s "-noreset -screen 0 1600x1000x24" bash "$0" "$@"
fi
maker=$(realpath "$1")
shift
names=() wallets=() tools=()
for build_arg in "$@"; do
  names+=("${build_arg%%=*}")
  pair=${build_arg#*=}
  wallets+=("$(realpath "${pair%%,*}")")
  tools+=("$(realpath "${pair#*,}")")
done
