# The wallet draws on any OpenGL from 1.1 on: with Mesa's software renderer limited to
# OpenGL 2.1, 1.4 and 1.1 the window shows the same page as on the renderer's own
# version; an OpenGL 1.0 context gives the one "Error: " line and status 1.
# Usage: any_opengl_test.sh WALLET TOOL (WALLET may be a script that runs a Windows
# build under Wine; Mesa's variables reach it there too).
source "$(dirname "$0")/lib.sh" "$@"

export LIBGL_ALWAYS_SOFTWARE=1

"$MORVO" init >/dev/null
"$MORVO" block 3 >/dev/null

page_at() {  # version or "" for the renderer's own; prints the page's picture
  if [ -n "$1" ]; then export MESA_GL_VERSION_OVERRIDE=$1; else unset MESA_GL_VERSION_OVERRIDE; fi
  start_wallet
  xdotool mousemove --window "$WID" 5 5
  sleep 1
  local s
  s=$(shot "page_${1:-own}")
  stop_wallet
  echo "$s"
}

own=$(page_at "")
find_form "$own"
[ "$(count_colour "$own" 171614)" -gt 500 ] || fail "the page at the renderer's own version shows no ink text"
for version in 2.1 1.4 1.1; do
  s=$(page_at "$version")
  differing=$(pixels_differing "$own" "$s" "$(identify -format '%wx%h+0+0' "$own")")
  [ "$differing" -lt 100 ] || fail "at OpenGL $version the page differs in $differing pixels from the renderer's own version"
  echo "OpenGL $version: the page drawn ($differing pixels differ)"
done

# OpenGL 1.0 lacks what the renderer needs.
export MESA_GL_VERSION_OVERRIDE=1.0
status=0
"$WALLET" >"$WORK/out" 2>"$WORK/err" </dev/null || status=$?
tr -d '\r' <"$WORK/err" >"$WORK/err.txt"
[ "$status" -eq 1 ] || fail "OpenGL 1.0: exit status $status, not 1; stderr: $(cat "$WORK/err.txt")"
[ "$(grep -c . "$WORK/err.txt")" -eq 1 ] && grep -q '^Error: .*OpenGL 1\.1' "$WORK/err.txt" ||
  fail "OpenGL 1.0: stderr is not one Error: line: $(cat "$WORK/err.txt")"
echo "OpenGL 1.0: $(cat "$WORK/err.txt")"
