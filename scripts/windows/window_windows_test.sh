# morvo-wallet.exe under Wine: with no data directory the window opens titled
# "Morvo" on the page colour with the error screen and creates nothing; stand-in
# files at the three Windows font paths change what the screen shows.
# Usage: window_windows_test.sh WALLET MORVO (wrappers that start the .exe under Wine)
source "$(dirname "$0")/../../tests/window/lib.sh" "$@"

fonts=$WINEPREFIX/drive_c/windows/Fonts
placed=()
remove_fonts() { for f in "${placed[@]}"; do rm -f "$f"; done; placed=(); }
trap 'remove_fonts; cleanup' EXIT

start_wallet
[ "$(xdotool getwindowname "$WID")" = "Morvo" ] || fail "title is not Morvo"
plain=$(shot no_chain)
[ "$(pixel "$plain" 3 3)" = "F6F5F2" ] || fail "page colour is $(pixel "$plain" 3 3)"
[ "$(pixel "$plain" 600 700)" = "F6F5F2" ] || fail "page colour is $(pixel "$plain" 600 700)"
[ "$(count_colour "$plain" 9C4A3C)" -gt 20 ] || fail "no error text in #9C4A3C"
[ -z "$(colour_box "$plain" FAF9F7)" ] || fail "the send form is shown on the error screen"
[ ! -e dane ] || fail "the wallet created dane"
kill "$WALLET_PID"; wait "$WALLET_PID" 2>/dev/null || true; WALLET_PID=

# Debian fonts of the same kinds stand in for Georgia, Segoe UI and Consolas.
mkdir -p "$fonts"
for pair in georgia:NotoSerif-Regular segoeui:NotoSans-Regular consola:NotoSansMono-Regular; do
  [ ! -e "$fonts/${pair%%:*}.ttf" ] || fail "the prefix already has ${pair%%:*}.ttf"
  cp "/usr/share/fonts/truetype/noto/${pair#*:}.ttf" "$fonts/${pair%%:*}.ttf"
  placed+=("$fonts/${pair%%:*}.ttf")
done
start_wallet
with_fonts=$(shot with_fonts)
remove_fonts
differs=$(pixels_differing "$plain" "$with_fonts" "$(identify -format '%wx%h+0+0' "$plain")")
[ "$differs" -gt 100 ] || fail "the system fonts did not change the screen ($differs pixels differ)"
echo "Windows window: error screen without dane; the three system fonts are used ($differs pixels differ)"
