# The window is the design's 1180 x 840 points at the display's scale, cut to the
# screen where the screen is smaller, with all of it on the screen; the page inside
# shows the whole send form, at once or once it is scrolled to its end.
# Rounds: a screen, then each scale tried on it (Xft.dpi) and whether the Send
# button shows without scrolling.
if [ -z "${MORVO_TEST_SCREEN:-}" ]; then
  MORVO_TEST_SCREEN=1024x700x24 ROUNDS="96:at-once 144:scrolled" bash "$0" "$@" || exit 1
  # 100 % on 1366 x 768 and 150 % on 1920 x 1080: the design is taller than the
  # screen, not wider.
  MORVO_TEST_SCREEN=1366x768x24 ROUNDS="96:at-once" bash "$0" "$@" || exit 1
  MORVO_TEST_SCREEN=1920x1080x24 ROUNDS="144:at-once" bash "$0" "$@" || exit 1
  exit 0
fi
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
    cmp -s <(convert "$before" rgb:-) <(convert "$after" rgb:-) && break
    [ "$i" -lt 40 ] || fail "at $dpi dpi the page never stopped scrolling"
  done
}

# The form's fields and the Send button (its face while the form is empty) lie
# whole inside the window's picture.
form_whole_in() {
  local box button
  box=$(colour_box "$1" FAF9F7)
  button=$(colour_box "$1" E2E0DB)
  [ -n "$box" ] && [ -n "$button" ] || return 1
  read -r FIELDS_W FIELDS_H FIELDS_X FIELDS_Y <<<"$box"
  read -r _ BUTTON_H _ BUTTON_Y <<<"$button"
  [ "$BUTTON_Y" -gt $((FIELDS_Y + FIELDS_H)) ] && [ $((BUTTON_Y + BUTTON_H)) -lt "$HEIGHT" ]
}

declare -A fields_height
seen=
for round in $ROUNDS; do
  dpi=${round%%:*}
  shows=${round#*:}
  # The resource GLFW reads the display's scale from.
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi: $dpi"
  start_wallet
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_width" ] &&
    [ $((Y + HEIGHT)) -le "$screen_height" ] ||
    fail "at $dpi dpi the window (${WIDTH}x${HEIGHT} at $X,$Y) does not fit the ${screen_width}x${screen_height} screen"
  want_width=$(( (1180 * dpi + 48) / 96 )); [ "$want_width" -le "$screen_width" ] || want_width=$screen_width
  want_height=$(( (840 * dpi + 48) / 96 )); [ "$want_height" -le "$screen_height" ] || want_height=$screen_height
  [ "$WIDTH" -eq "$want_width" ] && [ "$HEIGHT" -eq "$want_height" ] ||
    fail "at $dpi dpi the window is ${WIDTH}x${HEIGHT}, not ${want_width}x${want_height}"
  [ "$shows" = at-once ] || scroll_to_end
  # The pointer in the corner, so no part of the form is drawn hovered.
  xdotool mousemove --window "$WID" 0 0
  sleep 0.3
  form_whole_in "$(shot "form_$dpi")" ||
    fail "at $dpi dpi on ${screen_width}x${screen_height} the send form is not whole on the page ($shows)"
  fields_height[$dpi]=$FIELDS_H
  seen="$seen, $dpi dpi (${shows/-/ })"
  kill "$WALLET_PID"; wait "$WALLET_PID" 2>/dev/null || true; WALLET_PID=
done
# Where the window is the screen's size at both scales, the fields show that the
# scaled round really ran scaled: they are half as large again at 144 dpi.
if [ -n "${fields_height[96]:-}" ] && [ -n "${fields_height[144]:-}" ]; then
  ratio=$((100 * fields_height[144] / fields_height[96]))
  [ "$ratio" -ge 140 ] && [ "$ratio" -le 160 ] ||
    fail "the fields are ${fields_height[96]} px tall at 96 dpi and ${fields_height[144]} px at 144 dpi"
fi
echo "screen ${screen_width}x${screen_height}: the window fits and shows the whole send form at ${seen#, }"
