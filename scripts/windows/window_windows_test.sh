# morvo-wallet.exe under Wine: with no data directory the window opens titled
# "Morvo" on the page colour with the error screen and creates nothing; stand-in
# files at the three Windows font paths change what the screen shows; a send of
# " 2.5 " typed into the window is taken in by the next morvo.exe block.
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
# The thin face, drawn by stb's rasteriser here, reaches the error colour in few
# pixels: any clearly red text below the header counts.
[ "$(count_red "$plain" 960x200+0+110)" -gt 20 ] || fail "no error text in the failure colour"
[ -z "$(colour_box "$plain" FAF9F7)" ] || fail "the send form is shown on the error screen"
[ ! -e dane ] || fail "the wallet created dane"
kill "$WALLET_PID"; wait "$WALLET_PID" 2>/dev/null || true; WALLET_PID=

# Debian fonts of the same kinds stand in for Georgia, Segoe UI and Consolas.
mkdir -p "$fonts"
for pair in georgia:noto/NotoSerif-Regular segoeui:noto/NotoSans-Regular \
            consola:dejavu/DejaVuSansMono-Bold; do
  [ ! -e "$fonts/${pair%%:*}.ttf" ] || fail "the prefix already has ${pair%%:*}.ttf"
  cp "/usr/share/fonts/truetype/${pair#*:}.ttf" "$fonts/${pair%%:*}.ttf"
  placed+=("$fonts/${pair%%:*}.ttf")
done
start_wallet
with_fonts=$(shot with_fonts)
remove_fonts
differs=$(pixels_differing "$plain" "$with_fonts" "$(identify -format '%wx%h+0+0' "$plain")")
[ "$differs" -gt 100 ] || fail "the system fonts did not change the screen ($differs pixels differ)"
kill "$WALLET_PID"; wait "$WALLET_PID" 2>/dev/null || true; WALLET_PID=

recipient=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
"$MORVO" init >/dev/null
"$MORVO" block 5 >/dev/null
start_wallet
find_form "$(shot idle)"
type_at "$RECIPIENT_X" "$RECIPIENT_Y" "$recipient"
type_at "$AMOUNT_X" "$AMOUNT_Y" " 2.5 "
click_at "$SEND_X" "$SEND_Y"
pending() { "$MORVO" status | grep -qx "outgoing: 2.50000000 $recipient"; }
wait_until 20 pending || fail "morvo.exe status shows no pending transfer"
"$MORVO" block >/dev/null
"$MORVO" status | grep -q '^outgoing:' && fail "the transfer is still pending after a block"
grep -q "\"$recipient\": 250000000" dane/stan.json || fail "the recipient's balance did not move"
echo "Windows window: error screen without dane; the three system fonts are used ($differs pixels differ); a send of \" 2.5 \" taken in by morvo.exe block"
