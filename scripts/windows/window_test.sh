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
