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

# CPU seconds (user + system, to the microsecond) of one run of the command, its
# output dropped. A small program built here runs it and reads the child's times
# from wait4: the usual time tools print hundredths, coarser than a read loop lasts.
cat >"$work/cpu.c" <<'C'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  (void)argc;
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage u;
  if (pid < 0 || wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  printf("%.6f\n", u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6);
  return 0;
}
C
cc -O2 "$work/cpu.c" -o "$work/cpu"
cpu() { "$work/cpu" "$@"; }

"$morvo" status >/dev/null  # the page cache holds the file from here on
ratios=()
for ((i = 0; i < rounds; i++)); do
  if ((i % 2 == 0)); then
    s=$(cpu "$morvo" status); r=$(cpu dd if=dane/stan.json of=/dev/null bs=128k status=none)
  else
    r=$(cpu dd if=dane/stan.json of=/dev/null bs=128k status=none); s=$(cpu "$morvo" status)
  fi
  ratios+=("$(awk -v s="$s" -v r="$r" 'BEGIN { printf "%.2f", s / r }')")
  echo "round $i: status ${s} s, read ${r} s"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "stan.json: $blocks blocks, $size bytes"
echo "median ratio status / read: $median"
