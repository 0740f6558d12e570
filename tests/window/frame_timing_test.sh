# Frame timing as the user meets it, from the frames the wallet shows (frame_probe.c):
# idle, a frame every 250 ms however long a frame takes; after a click on "Copy
# address" or "Send MVO", its result on screen in the very next frame, not one idle
# wait later.
source "$(dirname "$0")/lib.sh" "$@"

recipient=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
"$MORVO" init >/dev/null
"$MORVO" block 5 >/dev/null
start_wallet_probed
idle=$(shot idle)
find_form "$idle"
xdotool mousemove --window "$WID" 5 5

# Idle: the frames of 6 seconds without input.
from=$(now_ns)
sleep 6
echo "idle frame intervals (ms): $(frame_intervals "$from" | tr '\n' ' ')"
echo "mean idle frame interval: $(mean_interval "$from") ms"
# The loop's own choice, which the machine's load cannot blur: each frame's time plus
# the wait after it is 250 ms (a frame longer than that is followed by no wait).
periods=$(planned_frame_periods "$from")
echo "frame time + wait (ms): $(cut -d' ' -f1 <<<"$periods" | tr '\n' ' ')"
[ "$(wc -l <<<"$periods")" -ge 15 ] || fail "only $(wc -l <<<"$periods") idle frames in 6 s"
awk '$2 > 0 && ($1 < 249 || $1 > 251) { bad = 1 } $2 == 0 && $1 < 249 { bad = 1 } END { exit bad }' <<<"$periods" ||
  fail "a frame and the wait after it do not add up to 250 ms"

# After a click, how long the first frame showing its result (the picture the window
# settles on afterwards) came after the frame before it, the frame that saw the click.
click_to_result() {
  xdotool mousemove --window "$WID" "$1" "$2"
  sleep 0.6
  local clicked
  clicked=$(now_ns)
  xdotool click 1
  sleep 1
  gap_before_showing "$clicked" "$(last_frame)"
}

copy_ms=$(click_to_result "$COPY_X" "$COPY_Y")
copied=$(shot copied)
[ "$(pixels_differing "$idle" "$copied" "200x40+$((COPY_X - 40))+$((COPY_Y - 20))")" -gt 0 ] ||
  fail "the copy button's caption did not change"
echo "\"Copied\" on screen $copy_ms ms after the frame that saw the click"
[ "$copy_ms" -lt 180 ] || fail "\"Copied\" showed $copy_ms ms after the frame that saw the click"

type_at "$RECIPIENT_X" "$RECIPIENT_Y" "$recipient"
type_at "$AMOUNT_X" "$AMOUNT_Y" "2.5"
send_ms=$(click_to_result "$SEND_X" "$SEND_Y")
"$MORVO" status | grep -qx "outgoing: 2.50000000 $recipient" || fail "the click queued nothing"
[ "$(count_green "$(shot sent)" "$MESSAGE_REGION")" -gt 50 ] || fail "no success message"
echo "the send message on screen $send_ms ms after the frame that saw the click"
[ "$send_ms" -lt 180 ] || fail "the send message showed $send_ms ms after the frame that saw the click"
