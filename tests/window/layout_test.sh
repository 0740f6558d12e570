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
sleep 1
narrow=$(shot narrow)
card_on_left "$narrow" || fail "no stacked layout at 880 wide (816 points of content)"

xdotool windowsize "$WID" 1180 840
sleep 1
! card_on_left "$(shot wide_again)" || fail "two columns did not come back"

xdotool windowsize "$WID" 600 500
sleep 1.5
geometry=$(xdotool getwindowgeometry "$WID" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "880x700" ] || fail "the window shrank to $geometry"
echo "layout: stacked below 820 points of content, two columns above; minimum 880x700"
