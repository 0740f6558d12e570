# The keyboard: Tab from the recipient to the amount, Enter in the amount field sends
# as the button does, and the focus ring that arrow keys move is drawn in ink around
# the control's own rounded shape, never in the toolkit's blue.
source "$(dirname "$0")/lib.sh" "$@"

recipient=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
"$MORVO" init >/dev/null
"$MORVO" block 3 >/dev/null
start_wallet
find_form "$(shot idle)"
# Pixels that lean clearly blue: the toolkit's own focus colour; the wallet has none.
count_blue() { convert "$1" -fx '(b-r > 0.15 && b-g > 0.1) ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:; }
around_send="$((FIELDS_W + 40))x90+$((FIELDS_X - 20))+$((SEND_Y - 45))"

type_at "$RECIPIENT_X" "$RECIPIENT_Y" "$recipient"
xdotool key Tab
xdotool type --delay 20 "1.5"
sleep 0.3
xdotool key Return
pending() { "$MORVO" status | grep -qx "outgoing: 1.50000000 $recipient"; }
wait_until 10 pending || fail "Enter in the amount field queued nothing"

# The arrow keys move the focus from the amount field to the button.
type_at "$AMOUNT_X" "$AMOUNT_Y" "2"
xdotool mousemove --window "$WID" 5 5
sleep 0.4
before=$(shot before_ring)
xdotool key Down
convert "$before" -crop "$around_send" +repage "$WORK/before_ring.png"
ink_before=$(count_colour "$WORK/before_ring.png" 171614)
# The ring runs all round the 46-point pill: at least its two long sides in ink.
# Waited for, not slept for: on a loaded machine the next frame may come late.
ring_drawn() {
  ring=$(shot ring)
  convert "$ring" -crop "$around_send" +repage "$WORK/ring.png"
  added=$(($(count_colour "$WORK/ring.png" 171614) - ink_before))
  [ "$added" -ge $((2 * FIELDS_W - 100)) ]
}
added=0
wait_until 10 ring_drawn || true
ring_drawn || fail "no ink focus ring round the button ($added ink pixels more)"
[ "$(count_blue "$ring")" -eq 0 ] || fail "$(count_blue "$ring") blue pixels on the screen with the focus on the button"
# Rounded like the pill: its top-left corner, where a square ring would be, stays page.
read -r _ _ bx by <<<"$(colour_box "$WORK/before_ring.png" 171614)"
[ "$(pixel "$WORK/ring.png" $((bx - 3)) $((by - 3)))" = FFFFFF ] || fail "the focus ring has square corners"
echo "keyboard: Enter sends; an ink focus ring round the pill, no blue"
