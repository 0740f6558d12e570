# morvo-wallet.exe under Wine: with no data directory the window opens titled
# "Morvo", with the logo as its icon, on the page colour with the error screen and
# creates nothing; stand-in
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
# The window's icon, which Wine hands to X from the window class, is the logo: its
# first image (ARGB words after the width and height) on white against the SVG
# drawn at that size.
xprop -id "$WID" -notype 32c _NET_WM_ICON | tr -d ',' | awk '{ for (i = 3; i <= NF; i++) print $i }' > icon.words
icon_w=$(sed -n 1p icon.words)
icon_h=$(sed -n 2p icon.words)
[ "${icon_w:-0}" -ge 16 ] && [ "$icon_w" = "$icon_h" ] || fail "the window has no square icon (${icon_w:-none} x ${icon_h:-none})"
awk -v n=$((icon_w * icon_h)) 'NR > 2 && NR <= n + 2 {
    v = $1; a = int(v / 16777216); r = int(v / 65536) % 256; g = int(v / 256) % 256; b = v % 256
    printf "%d %d %d\n", (r * a + 255 * (255 - a)) / 255, (g * a + 255 * (255 - a)) / 255, (b * a + 255 * (255 - a)) / 255 }' \
  icon.words | { echo "P3 $icon_w $icon_h 255"; cat; } > icon.ppm
rsvg-convert -w "$icon_w" -h "$icon_h" -b white "$LIB_DIR/../../packaging/morvo-wallet.svg" -o logo.png
# (compare's status says whether the pictures differ at all.)
icon_error=$({ compare -metric RMSE icon.ppm logo.png null: 2>&1 || true; } | sed 's/.*(\(.*\)).*/\1/')
awk -v e="$icon_error" 'BEGIN { exit !(e < 0.02) }' || fail "the window's icon is not the logo (RMSE $icon_error)"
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
echo "Windows window: the logo as its icon (RMSE $icon_error); error screen without dane; the three system fonts are used ($differs pixels differ); a send of \" 2.5 \" taken in by morvo.exe block"
