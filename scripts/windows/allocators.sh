#!/usr/bin/env bash
# The Windows programs' allocator, measured under Wine on what users run: the
# wallet's refresh (morvo.exe status runs the same refresh as the window) and
# morvo.exe block (on a fresh copy of the chain each time), on chains of 10,000 and
# 50,000 blocks made by the Linux build's views_bench. The builds of morvo.exe are
# run alternately, their order turning round by round; each figure is the median
# of the rounds: wall time, and CPU time (the process's user and system time plus
# the Wine server's share). Prints a table with each build's ratios to the first
# build in the same round (their median), and as the floor of every figure the
# start of the program alone under Wine (morvo.exe --version).
#
# Usage: scripts/windows/allocators.sh [NAME=MORVO_EXE ...]
#   Without arguments, builds morvo.exe twice in build-windows-allocators/: plain,
#   as users get it (the C runtime's heap), and mimalloc (MORVO_WINDOWS_MIMALLOC:
#   mimalloc's operator new and delete, freed memory kept committed).
#   ROUNDS (default 7), BLOCKS (default "10000 50000") and LINUX_BUILD (default
#   build; its bench/views_bench is built when missing) can be set in the environment.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${ROUNDS:-7}
read -r -a sizes <<<"${BLOCKS:-10000 50000}"
linux_build=$(realpath -m "${LINUX_BUILD:-$root/build}")
out=$root/build-windows-allocators
"$root/scripts/ensure-packages" test

names=() exes=()
if (($# > 0)); then
  for arg; do
    [[ $arg == *=* ]] || { echo "allocators.sh: arguments are NAME=MORVO_EXE" >&2; exit 2; }
    names+=("${arg%%=*}")
    exes+=("$(realpath "${arg#*=}")")
  done
else
  deps=$("$root/scripts/windows-deps")
  for allocator in plain mimalloc; do
    echo "== building morvo.exe allocating with: $allocator" >&2
    mimalloc=OFF
    [[ $allocator == plain ]] || mimalloc=ON
    cmake -S "$root" -B "$out/$allocator" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DMORVO_WINDOWS_DEPS="$deps" \
      -DMORVO_WINDOWS_MIMALLOC="$mimalloc" -DMORVO_GUI=OFF -DMORVO_TESTS=OFF \
      -DMORVO_BENCH=OFF >/dev/null
    cmake --build "$out/$allocator" --target morvo -j "$(nproc)" >&2
    names+=("$allocator")
    exes+=("$out/$allocator/node/morvo.exe")
  done
fi
maker=$linux_build/bench/views_bench
if [[ ! -x $maker ]]; then
  cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVO_TESTS=ON \
    -DMORVO_BENCH=ON >/dev/null
  cmake --build "$linux_build" --target views_bench -j "$(nproc)" >&2
fi

mkdir -p "$out"
BUILD=$out
. "$here/wine-env.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/morvo-allocators-XXXXXX")
# This run's Wine server stays up between the programs and ends with the run.
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wineserver -k 2>/dev/null || true
wineserver -p >/dev/null 2>&1 </dev/null
wineboot >/dev/null 2>&1 </dev/null
# The prefix's Wine server works in a folder named for the prefix's device and inode.
server_dir=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
server=
for pid in $(pgrep -x 'wineserver(64)?'); do
  [[ $(readlink "/proc/$pid/cwd") == */"$server_dir" ]] && server=$pid
done
[[ -n $server ]] || { echo "allocators.sh: found no Wine server of $WINEPREFIX" >&2; exit 1; }

# Runs a command with its output dropped (its exit status is checked) and prints its
# wall time and CPU time in seconds: the process tree's own (from wait4) and the
# Wine server's, whose work for the program (its file handles, waits and the like)
# happens in that process.
cat >"$work/timer.c" <<'C'
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
// The Wine server's CPU time so far, to the nanosecond: the first field of each
// of its threads' schedstat.
static double server_cpu(const char* pid) {
  char path[256];
  snprintf(path, sizeof path, "/proc/%s/task", pid);
  DIR* tasks = opendir(path);
  if (!tasks) return -1;
  double total = 0;
  struct dirent* task;
  while ((task = readdir(tasks)) != NULL) {
    if (task->d_name[0] == '.') continue;
    snprintf(path, sizeof path, "/proc/%s/task/%s/schedstat", pid, task->d_name);
    FILE* f = fopen(path, "r");
    unsigned long long ns = 0;
    if (f && fscanf(f, "%llu", &ns) == 1) total += ns / 1e9;
    if (f) fclose(f);
  }
  closedir(tasks);
  return total;
}
int main(int argc, char** argv) {
  (void)argc;
  const char* server = argv[1];
  struct timespec t0, t1;
  double s0 = server_cpu(server);
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr) ||
        !freopen("/dev/null", "r", stdin))
      _exit(127);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage u;
  if (pid < 0 || wait4(pid, &status, 0, &u) != pid) return 1;
  clock_gettime(CLOCK_MONOTONIC, &t1);
  double s1 = server_cpu(server);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s exited with %d\n", argv[2], WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 1;
  }
  if (s0 < 0 || s1 < 0) {
    fprintf(stderr, "cannot read the CPU time of process %s\n", server);
    return 1;
  }
  double wall = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  double cpu = u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  printf("%.4f %.4f\n", wall, cpu + (s1 - s0));
  return 0;
}
C
cc -O2 "$work/timer.c" -o "$work/timer"
results=$work/results  # lines: blocks operation build round wall cpu
: >"$results"
# record BLOCKS OPERATION BUILD ROUND DIR ARGS...: times morvo.exe ARGS in DIR.
record() {
  local times
  times=$(cd "$5" && "$work/timer" "$server" wine "${exes[$i]}" "${@:6}")
  echo "$1 $2 $3 $4 $times" >>"$results"
}
count=${#names[@]}
for blocks in "${sizes[@]}"; do
  chain=$work/chain-$blocks
  echo "== $blocks blocks: making the chain" >&2
  "$maker" --make-chain "$chain" "$blocks"
  sleep 4  # as between two blocks, the file was last changed seconds before
  # Each build once, unmeasured: the page cache holds the file and the programs.
  for exe in "${exes[@]}"; do (cd "$chain" && wine "$exe" status >/dev/null </dev/null); done
  for ((round = 0; round < rounds; round++)); do
    for ((k = 0; k < count; k++)); do
      i=$(((k + round) % count))
      # The floor: Wine starting the program, which prints its version and ends.
      record - start "${names[$i]}" "$blocks.$round" "$work" --version
      record "$blocks" refresh "${names[$i]}" "$round" "$chain" status
      rm -rf "$work/copy"
      cp -a "$chain" "$work/copy"
      sync "$work/copy/dane/stan.json"
      record "$blocks" block "${names[$i]}" "$round" "$work/copy" block
    done
    echo "   round $((round + 1)) of $rounds" >&2
  done
  rm -rf "$chain" "$work/copy"
done

# The table: per size, operation and build the median wall and CPU time, and the
# median of the build's ratios to the first build in the same round.
printf '\nmorvo.exe under Wine, %d rounds: medians, and ratios to %s in the same round\n' "$rounds" "${names[0]}"
printf '%-7s %-8s %-9s %8s %8s %11s %10s\n' blocks what build "wall s" "CPU s" "wall ratio" "CPU ratio"
awk -v first="${names[0]}" -v order="${names[*]}" '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { wall[$1, $2, $3, $4] = $5; cpu[$1, $2, $3, $4] = $6
    if ($3 == first) rounds_of[$1, $2] = rounds_of[$1, $2] " " $4
    if (!(($1, $2) in seen)) { seen[$1, $2] = 1; rows[++nrows] = $1 SUBSEP $2 } }
  END {
    nb = split(order, builds, " ")
    for (r = 1; r <= nrows; r++) {
      split(rows[r], key, SUBSEP)
      for (b = 1; b <= nb; b++) {
        w = c = rw = rc = ""
        n = split(rounds_of[key[1], key[2]], these, " ")
        for (m = 1; m <= n; m++) {
          k = these[m]
          w = w " " wall[key[1], key[2], builds[b], k]; c = c " " cpu[key[1], key[2], builds[b], k]
          rw = rw " " wall[key[1], key[2], builds[b], k] / wall[key[1], key[2], first, k]
          rc = rc " " cpu[key[1], key[2], builds[b], k] / cpu[key[1], key[2], first, k]
        }
        printf "%-7s %-8s %-9s %8.3f %8.3f %11.2f %10.2f\n", key[1], key[2], builds[b], median(w), median(c), median(rw), median(rc)
      }
    }
  }' "$results"
