# Typing a recipient and " 2.5 " and clicking "Send MVO" queues a transfer that the
# next block takes in; the window shows it in the queue until then.
source "$(dirname "$0")/lib.sh" "$@"

recipient=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
"$MORVO" init >/dev/null
"$MORVO" block 5 >/dev/null
start_wallet
idle=$(shot idle)
find_form "$idle"
card_height() { colour_box "$1" FFFFFF | awk '{print $2}'; }

type_at "$RECIPIENT_X" "$RECIPIENT_Y" "$recipient"
type_at "$AMOUNT_X" "$AMOUNT_Y" " 2.5 "
ready=$(shot ready)
[ "$(count_exact "$ready" E2E0DB)" -lt 100 ] && [ "$(count_exact "$ready" 171614)" -gt 10000 ] || fail "the send button did not turn dark with both fields filled"
click_at "$SEND_X" "$SEND_Y"
xdotool mousemove --window "$WID" 5 5
pending() { "$MORVO" status | grep -qx "outgoing: 2.50000000 $recipient"; }
wait_until 10 pending || fail "morvo status shows no pending transfer"
sleep 0.5
sent=$(shot sent)

[ "$(count_green "$sent" "$MESSAGE_REGION")" -gt 50 ] || fail "no success message in #2F6B4F"
[ "$(count_red "$sent" "$MESSAGE_REGION")" -eq 0 ] || fail "the success message has red in it"
# The card grew by the message line and the queued row.
[ "$(card_height "$sent")" -gt $(( $(card_height "$idle") + 30 )) ] || fail "the queue did not grow"
# The amount field was emptied, the recipient kept: the typed recipient is still there.
[ "$(pixels_differing "$ready" "$sent" "300x20+$((FIELDS_X + 2))+$((RECIPIENT_Y - 8))")" -eq 0 ] ||
  fail "the recipient field changed"
[ "$(pixels_differing "$idle" "$sent" "300x20+$((FIELDS_X + 2))+$((AMOUNT_Y - 8))")" -eq 0 ] ||
  fail "the amount field was not emptied"

"$MORVO" block >/dev/null
"$MORVO" status | grep -q '^outgoing:' && fail "the transfer is still pending after a block"
grep -q "\"$recipient\": 250000000" dane/stan.json || fail "the recipient's balance did not move"
queue_emptied() { [ "$(card_height "$(shot after_block)")" -lt "$(card_height "$sent")" ]; }
wait_until 10 queue_emptied || fail "the queue did not empty after the block"
echo "send: queued, shown, taken in by the next block"
