# On a screen smaller than the window's 1180 x 840 points, the window opens at the
# screen's size with all of it on the screen, at 100 % and at 150 % (Xft.dpi 144),
# and the send form inside is shown whole once the page is scrolled to its end.
export MORVO_TEST_SCREEN=${MORVO_TEST_SCREEN:-1024x700x24}
source "$(dirname "$0")/lib.sh" "$@"

screen_width=${MORVO_TEST_SCREEN%%x*}
rest=${MORVO_TEST_SCREEN#*x}
screen_height=${rest%%x*}
"$MORVO" init >/dev/null
# Scrolls the page down with the wheel until it stops moving.
scroll_to_end() {
  xdotool mousemove --window "$WID" $((WIDTH / 2)) $((HEIGHT / 2))
  local before after i
  after=$(shot "scroll_${dpi}_0")
  for i in $(seq 40); do
    before=$after
    xdotool click 5
    sleep 0.3
    after=$(shot "scroll_${dpi}_$i")
    cmp -s <(convert "$before" rgb:-) <(convert "$after" rgb:-) && return 0
  done
  fail "at $dpi dpi the page never stopped scrolling"
}
declare -A fields_height
for dpi in 96 144; do
  # The resource GLFW reads the display's scale from.
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi: $dpi"
  start_wallet
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_width" ] &&
    [ $((Y + HEIGHT)) -le "$screen_height" ] ||
    fail "at $dpi dpi the window (${WIDTH}x${HEIGHT} at $X,$Y) does not fit the ${screen_width}x${screen_height} screen"
  [ "$WIDTH" -eq "$screen_width" ] && [ "$HEIGHT" -eq "$screen_height" ] ||
    fail "at $dpi dpi the window is ${WIDTH}x${HEIGHT}, not the screen's ${screen_width}x${screen_height}"
  scroll_to_end
  find_form "$(shot "form_$dpi")"
  [ $((FIELDS_Y + FIELDS_H)) -lt "$HEIGHT" ] ||
    fail "at $dpi dpi the fields (${FIELDS_W}x${FIELDS_H} at $FIELDS_X,$FIELDS_Y) end below the window"
  fields_height[$dpi]=$FIELDS_H
  kill "$WALLET_PID"; wait "$WALLET_PID" 2>/dev/null || true; WALLET_PID=
done
# The fields are drawn half as large again at 144 dpi: the round really ran scaled.
ratio=$((100 * fields_height[144] / fields_height[96]))
[ "$ratio" -ge 140 ] && [ "$ratio" -le 160 ] ||
  fail "the fields are ${fields_height[96]} px tall at 96 dpi and ${fields_height[144]} px at 144 dpi"
echo "small screen: the window fills the ${screen_width}x${screen_height} screen at 96 and 144 dpi, and the send form is reached by scrolling"
