# A bad amount shows its error in the failure colour and leaves stan.json byte for
# byte unchanged.
source "$(dirname "$0")/lib.sh" "$@"

"$MORVO" init >/dev/null
"$MORVO" block 2 >/dev/null
cp dane/stan.json "$WORK/stan.before"
start_wallet
idle=$(shot idle)
find_form "$idle"
type_at "$RECIPIENT_X" "$RECIPIENT_Y" 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
type_at "$AMOUNT_X" "$AMOUNT_Y" "abc"
click_at "$SEND_X" "$SEND_Y"
xdotool mousemove --window "$WID" 5 5
error_shown() { [ "$(count_red "$(shot refused)" "$MESSAGE_REGION")" -gt 50 ]; }
wait_until 10 error_shown || fail "no error message in #9C4A3C"
s=$SHOTS/refused.png
[ "$(count_green "$s" "$MESSAGE_REGION")" -eq 0 ] || fail "the error message has green in it"
cmp -s dane/stan.json "$WORK/stan.before" || fail "stan.json changed"
"$MORVO" status | grep -q '^outgoing:' && fail "something was queued"
echo "bad amount: error shown, state untouched"
