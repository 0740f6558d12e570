# Narrowing the window switches to the stacked layout and widening it brings the two
# columns back; the window cannot be made smaller than 880 x 700.
source "$(dirname "$0")/lib.sh" "$@"

"$MORVO" init >/dev/null
start_wallet
# The white card in the left part below the header means the stacked layout.
card_on_left() {
  convert "$1" -crop 400x600+0+130 +repage "$WORK/left.png"
  [ -n "$(colour_box "$WORK/left.png" FFFFFF)" ]
}

wide=$(shot wide)
! card_on_left "$wide" || fail "the card is not in the right column at 1180 wide"

xdotool windowsize "$WID" 880 840
stacked() { card_on_left "$(shot narrow)"; }
wait_until 10 stacked || fail "no stacked layout at 880 wide (816 points of content)"

xdotool windowsize "$WID" 1180 840
two_columns() { ! card_on_left "$(shot wide_again)"; }
wait_until 10 two_columns || fail "two columns did not come back"

xdotool windowsize "$WID" 600 500
geometry() { xdotool getwindowgeometry "$WID" | sed -n 's/.*Geometry: //p'; }
back_to_minimum() { [ "$(geometry)" = "880x700" ]; }
sleep 0.5
wait_until 10 back_to_minimum || fail "the window shrank to $(geometry)"
echo "layout: stacked below 820 points of content, two columns above; minimum 880x700"
