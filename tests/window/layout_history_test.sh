# The layout follows the window's size alone: from 884 pixels wide (820 points of page
# between the 24-point margins) the two columns show, below it the stacked layout,
# whichever was shown before. The stacked layout is tall enough to scroll, and its
# scroll bar must not keep it in place when the window is widened again.
source "$(dirname "$0")/lib.sh" "$@"

"$MORVO" init >/dev/null
start_wallet
# The white card in the left part below the header means the stacked layout.
layout_at() {
  xdotool windowsize "$WID" "$1" 840
  sized() { [ "$(convert "$(shot "w$1")" -format %w info:)" = "$1" ]; }
  wait_until 10 sized "$1" || fail "the window did not become $1 wide"
  sleep 0.6  # a few frames at the new size
  convert "$(shot "w$1")" -crop 400x600+0+130 +repage "$WORK/left.png"
  if [ -n "$(colour_box "$WORK/left.png" FFFFFF)" ]; then echo stacked; else echo columns; fi
}
expect() {
  local got
  got=$(layout_at "$1")
  [ "$got" = "$2" ] || fail "$1 pixels wide shows the $got layout, not $2 ($3)"
}

for width in 897 893 889 885 884; do expect "$width" columns "narrowing"; done
expect 883 stacked "narrowing"
expect 880 stacked "narrowing"
for width in 884 885 889 893 897; do expect "$width" columns "widening from the stacked layout"; done
expect 883 stacked "narrowing again"
echo "layout: the same width gives the same layout both ways across 883..897"
