# The start shared by the benchmarks that run several builds of morvo side by side
# (status_cpu.sh, block_vs_copy.sh), sourced with their arguments
# VIEWS_BENCH NAME=MORVO [NAME=MORVO ...]: sets maker (VIEWS_BENCH, which makes
# each chain and its key), names and tools (each build's name and morvo), a work
# folder removed on exit with run_cost built in it, and median.
maker=$(realpath "$1")
shift
names=() tools=()
for build_arg in "$@"; do
  names+=("${build_arg%%=*}")
  tools+=("$(realpath "${build_arg#*=}")")
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 "$(dirname "${BASH_SOURCE[0]}")/run_cost.c" -o "$work/run_cost"
median() { sort -g | awk 'NF { a[++n] = $1 } END { print a[int((n + 1) / 2)] }'; }
