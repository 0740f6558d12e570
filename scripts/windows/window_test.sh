#!/usr/bin/env bash
# The wallet window under Wine on Xvfb: the copy test of the Linux build runs
# against morvo-wallet.exe (a chain made by the Linux morvo, "Copy address" read
# back with xclip), then the checks that differ on Windows: the error screen, the
# three system fonts, a send taken in by morvo.exe block, and no display.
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
bash "$here/window_windows_test.sh" "$wallet" "$tool"

# Without a display: one "Error: ..." line and status 1, as on Linux.
work=$(mktemp -d "${TMPDIR:-/tmp}/morvo-window-XXXXXX")
trap 'rm -rf "$work"' EXIT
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
printf '@echo off\r\n"%s"\r\necho status %%ERRORLEVEL%%\r\n' "$wallet_win" > "$work/start.bat"
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY wine cmd /c start.bat </dev/null >"$work/cmd.out" 2>"$work/cmd.err") || true
tr -d '\r' <"$work/cmd.out" >"$work/cmd.txt"
tr -d '\r' <"$work/cmd.err" >"$work/cmd-err.txt"
grep -qx 'status 1' "$work/cmd.txt" ||
  { echo "FAIL: from cmd: cmd did not see status 1:" >&2; cat "$work/cmd.txt" "$work/cmd-err.txt" >&2; exit 1; }
[ "$(grep -c . "$work/cmd-err.txt")" -eq 1 ] && grep -q '^Error: .' "$work/cmd-err.txt" ||
  { echo "FAIL: from cmd: stderr is not one Error: line:" >&2; cat "$work/cmd-err.txt" >&2; exit 1; }
echo "from cmd: $(cat "$work/cmd-err.txt"), then $(cat "$work/cmd.txt")"

# A display without OpenGL (an X server without GLX): no OpenGL 3 context, so the
# one "Error: " line and status 1. Started on a console of its own, as from
# Explorer, the line also shows in a message box titled "Morvo", which a key press
# closes.
no_gl=$(cat <<'SH'
set -euo pipefail
cd "$1"
status=0
wine "$2" >out 2>err </dev/null || status=$?
tr -d '\r' <err >err.txt
[ "$status" -eq 1 ] || { echo "FAIL: no OpenGL: exit status $status, not 1" >&2; exit 1; }
[ "$(grep -c . err.txt)" -eq 1 ] && grep -q '^Error: .' err.txt ||
  { echo "FAIL: no OpenGL: stderr is not one Error: line:" >&2; cat err.txt >&2; exit 1; }
echo "no OpenGL: $(cat err.txt)"

wine start /wait /unix "$2" </dev/null >/dev/null 2>&1 &
starter=$!
box=
for _ in $(seq 1 600); do
  box=$(xdotool search --name '^Morvo$' 2>/dev/null | head -1) && [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || { echo "FAIL: no OpenGL, own console: no message box titled Morvo" >&2; exit 1; }
sleep 0.5
import -window "$box" box.png
xdotool key --window "$box" Return
for _ in $(seq 1 300); do kill -0 "$starter" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$starter" 2>/dev/null || { echo "FAIL: no OpenGL, own console: the wallet did not end after the box" >&2; exit 1; }
echo "no OpenGL, own console: a message box titled Morvo, $(identify -format '%wx%h' box.png)"
SH
)
xvfb-run -a -s "-screen 0 1024x768x24 -extension GLX" bash -c "$no_gl" no-gl "$work" "$BUILD/wallet/morvo-wallet.exe"
