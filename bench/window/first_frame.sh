#!/usr/bin/env bash
# Start-up of the real window under Xvfb: time from launch until the first frame is
# handed to the display (the first glfwSwapBuffers returns), and for the wallet until
# its second frame, the first with the wallet's screen on it (its first frame is the
# page colour alone, shown before start-up), on a data directory given
# as $2 (for example the 1,000-block chain the frame benchmark keeps in
# build/bench/wallet-chain-1000). The program prints nothing of its own, so a tiny
# preloaded library built here notes the times of glfwInit, the window and the swap,
# and the process's CPU time (all its threads) at the swap.
#
# The peer is a bare GLFW program with the same OpenGL 3.0 context, and beside it the
# same program drawing one textured triangle. They are run alternately, RUNS times
# each, and the medians and their ratios are printed last. A second wallet (an
# earlier build, say) can join the same run as OTHER_WALLET; its screen is timed.
# Usage: first_frame.sh WALLET CHAIN_DIR [RUNS [OTHER_WALLET]]
set -euo pipefail
if [ -z "${MORVO_BENCH_XVFB:-}" ]; then
  "$(dirname "$0")/../../scripts/ensure-packages" test
  export MORVO_BENCH_XVFB=1
  exec xvfb-run -a -s "-noreset -screen 0 1600x1000x24" bash "$0" "$@"
fi
wallet=$(realpath "$1")
other=
[ -z "${4:-}" ] || other=$(realpath "$4")
cd "$2"
runs=${3:-11}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/hook.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static double ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (t.tv_sec * 1000000000LL + t.tv_nsec - atoll(getenv("LAUNCHED_NS"))) / 1e6;
}
static double cpu_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
int glfwInit(void) {
  int (*real)(void) = (int (*)(void))dlsym(RTLD_NEXT, "glfwInit");
  double before = ms();
  int ok = real();
  fprintf(stderr, "main %.0f ms, glfwInit done %.0f ms, ", before, ms());
  return ok;
}
void* glfwCreateWindow(int w, int h, const char* t, void* m, void* s) {
  void* (*real)(int, int, const char*, void*, void*) =
      (void* (*)(int, int, const char*, void*, void*))dlsym(RTLD_NEXT, "glfwCreateWindow");
  void* window = real(w, h, t, m, s);
  fprintf(stderr, "window and GL context %.0f ms, ", ms());
  return window;
}
void glfwSwapBuffers(void* w) {
  static int frames;
  void (*real)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "glfwSwapBuffers");
  real(w);
  ++frames;
  if (frames == 1) fprintf(stderr, "first frame shown %.1f ms, CPU %.1f ms\n", ms(), cpu_ms());
  if (frames == 2) fprintf(stderr, "second frame shown %.1f ms, CPU %.1f ms\n", ms(), cpu_ms());
}
C
cc -shared -fPIC -O2 "$tmp/hook.c" -o "$tmp/hook.so" -ldl
# The peer: a bare GLFW program that opens a window of the same size with an
# OpenGL 3 context, clears it and shows it. It is the floor that X, GLFW and Mesa
# set before the wallet does anything of its own. Built with TRIANGLE, the same
# program also draws one triangle from a small alpha texture, blended, in the
# fixed-function state the wallet's renderer uses: the floor of any window that
# shows text, as a software OpenGL compiles that state's code on the first draw,
# which the bare window's clear never needs.
cat >"$tmp/peer.c" <<'C'
#include <GLFW/glfw3.h>
int main(void) {
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* w = glfwCreateWindow(1180, 840, "bare", NULL, NULL);
  if (!w) return 1;
  glfwMakeContextCurrent(w);
  glClearColor(0.96f, 0.96f, 0.95f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
#ifdef TRIANGLE
  static unsigned char alpha[64 * 64];
  for (int i = 0; i < 64 * 64; ++i) alpha[i] = (unsigned char)i;
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 64, 64, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1180, 840);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1180, 840, 0, -1, 1);
  static const struct { float x, y, u, v; unsigned colour; } v[3] = {
      {10, 10, 0, 0, 0xff403020u}, {600, 10, 1, 0, 0xff403020u}, {10, 600, 0, 1, 0xff403020u}};
  static const unsigned short index[3] = {0, 1, 2};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof v[0], &v[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof v[0], &v[0].u);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof v[0], &v[0].colour);
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, index);
#endif
  glfwSwapBuffers(w);
  for (;;) glfwWaitEvents();
}
C
cc -O2 "$tmp/peer.c" -o "$tmp/bare" -lglfw -lGL
cc -O2 -DTRIANGLE "$tmp/peer.c" -o "$tmp/triangle" -lglfw -lGL
# Runs a program until it has shown its first frame, and its second when $3 is set (at
# most 30 s), prints those lines and appends "wall cpu" of the first to the file $2 and
# of the second to $2.second.
measure() {
  rm -f "$tmp/err"
  LAUNCHED_NS=$(date +%s%N) LD_PRELOAD="$tmp/hook.so" "$1" 2>"$tmp/err" &
  local pid=$! waited=0
  local wanted='first frame'
  [ -z "${3:-}" ] || wanted='second frame'
  until grep -qs "$wanted" "$tmp/err" || [ "$waited" -ge 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  grep "$wanted" "$tmp/err" || { echo "no $wanted"; return 1; }
  sed -n 's/.*first frame shown \([0-9.]*\) ms, CPU \([0-9.]*\) ms/\1 \2/p' "$tmp/err" >>"$2"
  sed -n 's/.*second frame shown \([0-9.]*\) ms, CPU \([0-9.]*\) ms/\1 \2/p' "$tmp/err" >>"$2.second"
  sleep 0.2
}
for _ in $(seq "$runs"); do
  printf 'wallet:      '
  measure "$wallet" "$tmp/wallet.times" second
  printf 'bare window: '
  measure "$tmp/bare" "$tmp/bare.times"
  printf 'triangle:    '
  measure "$tmp/triangle" "$tmp/triangle.times"
  if [ -n "$other" ]; then
    printf 'other:       '
    measure "$other" "$tmp/other.times" second
  fi
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
wall_w=$(cut -d' ' -f1 "$tmp/wallet.times" | median)
wall_b=$(cut -d' ' -f1 "$tmp/bare.times" | median)
cpu_w=$(cut -d' ' -f2 "$tmp/wallet.times" | median)
cpu_b=$(cut -d' ' -f2 "$tmp/bare.times" | median)
wall_s=$(cut -d' ' -f1 "$tmp/wallet.times.second" | median)
cpu_s=$(cut -d' ' -f2 "$tmp/wallet.times.second" | median)
wall_t=$(cut -d' ' -f1 "$tmp/triangle.times" | median)
cpu_t=$(cut -d' ' -f2 "$tmp/triangle.times" | median)
awk -v ww="$wall_w" -v wb="$wall_b" -v cw="$cpu_w" -v cb="$cpu_b" -v ws="$wall_s" -v cs="$cpu_s" -v wt="$wall_t" \
    -v ct="$cpu_t" -v n="$runs" 'BEGIN {
  printf "median of %d runs, first frame: wallet %.0f ms, bare window %.0f ms: ratio %.2f\n", n, ww, wb, ww / wb
  printf "CPU time to the first frame: wallet %.0f ms, bare window %.0f ms: ratio %.2f\n", cw, cb, cw / cb
  printf "wallet screen (second frame): %.0f ms, ratio %.2f to the bare window; CPU %.0f ms, ratio %.2f\n", ws, ws / wb, cs, cs / cb
  printf "one textured triangle: %.0f ms, ratio %.2f to the bare window; CPU %.0f ms, ratio %.2f\n", wt, wt / wb, ct, ct / cb
  printf "wallet screen against one textured triangle: ratio %.2f\n", ws / wt
}'
if [ -n "$other" ]; then
  wall_o=$(cut -d' ' -f1 "$tmp/other.times.second" | median)
  cpu_o=$(cut -d' ' -f2 "$tmp/other.times.second" | median)
  awk -v wo="$wall_o" -v wb="$wall_b" -v co="$cpu_o" -v cb="$cpu_b" -v wt="$wall_t" 'BEGIN {
    printf "other wallet screen: %.0f ms, ratio %.2f to the bare window (%.2f to the triangle); CPU %.0f ms, ratio %.2f\n", wo, wo / wb, wo / wt, co, co / cb
  }'
fi
