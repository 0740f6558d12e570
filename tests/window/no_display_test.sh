# Without a display the wallet prints one "Error: ..." line and exits with status 1.
set -uo pipefail
WALLET=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/morvo-window-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY "$WALLET" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status, not 1" >&2; exit 1; }
[ "$(wc -l <"$work/err")" -eq 1 ] || { echo "FAIL: stderr is not one line:" >&2; cat "$work/err" >&2; exit 1; }
grep -q '^Error: .' "$work/err" || { echo "FAIL: stderr does not start with Error:" >&2; exit 1; }
! grep -q '[[:space:]]$' "$work/err" || { echo "FAIL: the Error: line ends in white space" >&2; exit 1; }
[ ! -s "$work/out" ] || { echo "FAIL: something on stdout" >&2; exit 1; }
[ ! -e dane ] || { echo "FAIL: dane was created" >&2; exit 1; }
echo "no display: $(cat "$work/err")"
