#!/usr/bin/env bash
# The wallet window under Wine on Xvfb: the copy test of the Linux build runs
# against morvo-wallet.exe (a chain made by the Linux morvo, "Copy address" read
# back with xclip), and so do the page at OpenGL 2.1, 1.4 and 1.1 and damaged files
# at the three font paths; then the checks that differ on Windows: the error screen,
# the three system fonts, a send taken in by morvo.exe block, and no display.
# Usage: window_test.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
BUILD=$(realpath "$1")
LINUX_BUILD=$(realpath "$2")
. "$here/wine-env.sh"
export WINDOW_WAIT=90

wallet=$BUILD/morvo-wallet-under-wine
printf '#!/usr/bin/env bash\nexec wine %q "$@"\n' "$BUILD/wallet/morvo-wallet.exe" > "$wallet"
tool=$BUILD/morvo-under-wine
printf '#!/usr/bin/env bash\nexec %q %q "$@"\n' "$here/wine-run" "$BUILD/node/morvo.exe" > "$tool"
chmod +x "$wallet" "$tool"

bash "$root/tests/window/copy_test.sh" "$wallet" "$LINUX_BUILD/node/morvo"
bash "$root/tests/window/any_opengl_test.sh" "$wallet" "$LINUX_BUILD/node/morvo"
bash "$root/tests/window/damaged_fonts_test.sh" "$wallet" "$LINUX_BUILD/node/morvo"
bash "$here/window_windows_test.sh" "$wallet" "$tool"

# A console on a display, whose screen the test reads back: every letter of a
# Polish, Greek and Russian text shows in a console of code page 852.
xvfb-run -a -s "-noreset" wine "$BUILD/tests/standard_output_windows_test.exe" --gtest_filter='*Console*' </dev/null \
  >"$BUILD/console_test.out" 2>&1 || { tr -d '\r' <"$BUILD/console_test.out" >&2; exit 1; }
! grep -q 'SKIPPED' "$BUILD/console_test.out" || { echo "FAIL: the console test did not run" >&2; exit 1; }
echo "console: every letter shown in a console of code page 852"

work=$(mktemp -d "${TMPDIR:-/tmp}/morvo-window-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A display without OpenGL (an X server without GLX), before the checks without
# any display, whose Wine desktop would outlive them: no OpenGL context, so the
# one "Error: " line and status 1. Started on a console of its own, as from
# Explorer, the line also shows in a message box titled "Morvo", which a key press
# closes.
no_gl=$(cat <<'SH'
set -euo pipefail
# A folder of its own: Wine's desktop process, started here, outlives this X
# server for a moment and writes its last words to the files it inherited.
mkdir -p "$1/no-gl"
cd "$1/no-gl"
status=0
wine "$2" >out 2>err </dev/null || status=$?
tr -d '\r' <err >err.txt
[ "$status" -eq 1 ] || { echo "FAIL: no OpenGL: exit status $status, not 1" >&2; exit 1; }
[ "$(grep -c . err.txt)" -eq 1 ] && grep -q '^Error: .' err.txt ||
  { echo "FAIL: no OpenGL: stderr is not one Error: line:" >&2; cat err.txt >&2; exit 1; }
echo "no OpenGL: $(cat err.txt)"

# A hung X request must not hang the test: every X client call has a time limit.
status=0
timeout 120 wine start /wait /unix "$2" </dev/null >/dev/null 2>&1 &
starter=$!
# Wine may make the box's X window more than once as it shows it: the one that
# can be photographed is the box.
box=
for _ in $(seq 1 300); do
  box=$(timeout 5 xdotool search --name '^Morvo$' 2>/dev/null | tail -1) && [ -n "$box" ] &&
    sleep 0.5 && timeout 10 import -window "$box" box.png 2>/dev/null && break
  box=
  sleep 0.2
done
[ -n "$box" ] || { echo "FAIL: no OpenGL, own console: no message box titled Morvo" >&2; exit 1; }
timeout 5 xdotool key --window "$box" Return
wait "$starter" || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: no OpenGL, own console: exit status $status after the box, not 1" >&2; exit 1; }
# The box holds the line: dark text on its light face.
[ "$(convert box.png -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info:)" -gt 200 ] ||
  { echo "FAIL: no OpenGL, own console: the message box shows no text" >&2; exit 1; }
echo "no OpenGL, own console: a message box titled Morvo ($(identify -format '%wx%h' box.png)), then status 1"
SH
)
xvfb-run -a -s "-noreset -screen 0 1024x768x24 -extension GLX" bash -c "$no_gl" no-gl "$work" "$BUILD/wallet/morvo-wallet.exe"

# Without a display: one "Error: ..." line and status 1, as on Linux.
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$wallet" >"$work/out" 2>"$work/err") || status=$?
tr -d '\r' <"$work/err" >"$work/err.txt"
[ "$status" -eq 1 ] || { echo "FAIL: no display: exit status $status, not 1" >&2; exit 1; }
[ "$(wc -l <"$work/err.txt")" -eq 1 ] && grep -q '^Error: .' "$work/err.txt" ||
  { echo "FAIL: no display: stderr is not one Error: line:" >&2; cat "$work/err.txt" >&2; exit 1; }
! grep -q '[[:space:]]$' "$work/err.txt" ||
  { echo "FAIL: no display: the Error: line ends in white space:" >&2; cat -A "$work/err.txt" >&2; exit 1; }
[ ! -e "$work/dane" ] || { echo "FAIL: no display: dane was created" >&2; exit 1; }
echo "no display: $(cat "$work/err.txt")"

# Started from cmd, as a console program: cmd waits for it and sees status 1 after
# the one "Error: " line. (A console of cmd's own: no message box.)
wallet_win=$(winepath -w "$BUILD/wallet/morvo-wallet.exe" 2>/dev/null)
printf '@echo off\r\n"%s"\r\necho status %%ERRORLEVEL%%\r\n' "$wallet_win" > "$work/run-wallet.bat"
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY wine cmd /c run-wallet.bat </dev/null >"$work/cmd.out" 2>"$work/cmd.err") || true
tr -d '\r' <"$work/cmd.out" >"$work/cmd.txt"
tr -d '\r' <"$work/cmd.err" >"$work/cmd-err.txt"
grep -qx 'status 1' "$work/cmd.txt" ||
  { echo "FAIL: from cmd: cmd did not see status 1:" >&2; cat "$work/cmd.txt" "$work/cmd-err.txt" >&2; exit 1; }
[ "$(grep -c . "$work/cmd-err.txt")" -eq 1 ] && grep -q '^Error: .' "$work/cmd-err.txt" ||
  { echo "FAIL: from cmd: stderr is not one Error: line:" >&2; cat "$work/cmd-err.txt" >&2; exit 1; }
echo "from cmd: $(cat "$work/cmd-err.txt"), then $(cat "$work/cmd.txt")"
