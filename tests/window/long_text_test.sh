# Texts of a few hundred thousand letters keep the window open: a state file with a
# 300,000-letter string where a number belongs gives the error screen (whose text may
# quote the string), and 300 KB pasted into the recipient field is held whole, shown
# and sent, which puts the address error in the status line.
source "$(dirname "$0")/lib.sh" "$@"

alive() { kill -0 "$WALLET_PID" 2>/dev/null || fail "the wallet ended: $(cat "$WORK/wallet.err")"; }

"$MORVO" init >/dev/null
"$MORVO" block 1 >/dev/null
cp dane/stan.json good.json
# A string of 300,000 letters where the first block's time, a number, belongs.
head -c 300000 /dev/zero | tr '\0' x >long.txt
awk 'NR == FNR { long = $0; next }
     !done && /"czas": [0-9]+/ { sub(/"czas": [0-9]+/, "\"czas\": \"" long "\""); done = 1 }
     { print }' long.txt good.json >dane/stan.json
[ "$(wc -c <dane/stan.json)" -gt 300000 ] || fail "the long string did not go into the state file"

start_wallet
sleep 2.5  # two refreshes of the same error
alive
s=$(shot error_screen)
[ "$(count_colour "$s" 9C4A3C)" -gt 200 ] || fail "no error text in #9C4A3C"
[ -z "$(colour_box "$s" FAF9F7)" ] || fail "the send form is shown on the error screen"
# The page scrolled to the end of the error text.
xdotool mousemove --window "$WID" 600 500
for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool click 5; done
sleep 0.6
alive
shot error_screen_end >/dev/null

cp good.json dane/stan.json
form_shown() { [ -n "$(colour_box "$(shot page)" FAF9F7)" ]; }
wait_until 10 form_shown || fail "the page did not come back with a readable state file"
idle=$(shot idle)
find_form "$idle"

# 300 KB of hexadecimal digits on the clipboard, pasted into the recipient field.
head -c 150000 /dev/urandom | od -An -v -tx1 | tr -d ' \n' >clip.txt
[ "$(wc -c <clip.txt)" -eq 300000 ] || fail "the clipboard text is not 300,000 bytes"
xclip -quiet -selection clipboard -i clip.txt 2>/dev/null &
HELPER_PIDS="$HELPER_PIDS $!"
clip_ready() { [ "$(xclip -o -selection clipboard | wc -c)" -eq 300000 ]; }
wait_until 10 clip_ready || fail "xclip does not serve the clipboard"
# Each key is held for a while: a key pressed and released between two frames is not
# seen by the field. The letter is let go well before the toolkit's key repeat starts
# (0.275 s), or a slow frame after the paste would count it as held and paste again.
shortcut() {
  xdotool keydown ctrl; sleep 0.2
  xdotool keydown "$1"; sleep 0.1
  xdotool keyup "$1"; sleep 0.2
  xdotool keyup ctrl; sleep 0.3
}
xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
click_at "$RECIPIENT_X" "$RECIPIENT_Y"
shortcut v
sleep 1
alive
pasted=$(shot pasted)
[ "$(pixels_differing "$idle" "$pasted" "300x20+$((FIELDS_X + 2))+$((RECIPIENT_Y - 8))")" -gt 50 ] ||
  fail "the pasted text does not show in the recipient field"
# The field holds the whole text: selected and copied, it comes back whole.
kill "$(echo $HELPER_PIDS | awk '{print $NF}')" 2>/dev/null || true
shortcut a
shortcut c
clip_copied() { cmp -s clip.txt <(xclip -o -selection clipboard); }
wait_until 10 clip_copied || fail "the field does not hold the 300 KB pasted ($(xclip -o -selection clipboard | wc -c) bytes copied back)"
alive

type_at "$AMOUNT_X" "$AMOUNT_Y" "1"
click_at "$SEND_X" "$SEND_Y"
xdotool mousemove --window "$WID" 5 5
sleep 1
alive
sent=$(shot sent)
[ "$(count_red "$sent" "$MESSAGE_REGION")" -gt 50 ] || fail "no address error in #9C4A3C under the button"
"$MORVO" status | grep -q '^outgoing:' && fail "a transfer was queued to a 300 KB recipient"
echo "long texts: the error screen, a 300 KB paste and its send error shown; the window stayed open"
