# On a screen smaller than the window's 1180 x 840 points, the window opens at the
# screen's size with all of it on the screen, at 100 % and at 150 % (Xft.dpi 144),
# and the page inside still shows the send form.
export MORVO_TEST_SCREEN=${MORVO_TEST_SCREEN:-1024x700x24}
source "$(dirname "$0")/lib.sh" "$@"

screen_width=${MORVO_TEST_SCREEN%%x*}
rest=${MORVO_TEST_SCREEN#*x}
screen_height=${rest%%x*}
"$MORVO" init >/dev/null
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
  find_form "$(shot "form_$dpi")"
  kill "$WALLET_PID"; wait "$WALLET_PID" 2>/dev/null || true; WALLET_PID=
done
echo "small screen: the window fills the ${screen_width}x${screen_height} screen at 96 and 144 dpi"
