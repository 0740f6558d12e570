# A recipient longer than the field keeps its text out of the field's 12-point padding
# on both sides, while it is typed and after the field is left.
source "$(dirname "$0")/lib.sh" "$@"

"$MORVO" init >/dev/null
start_wallet
find_form "$(shot idle)"
long=$(printf '0123456789abcdef%.0s' 1 2 3 4 5 6)  # 96 characters, wider than the field
# The strips inside the field's outline and its padding, on the recipient's middle rows.
right_strip="9x17+$((FIELDS_X + FIELDS_W - 10))+$((RECIPIENT_Y - 8))"
left_strip="9x17+$((FIELDS_X + 1))+$((RECIPIENT_Y - 8))"
only_field_colour() {  # picture, strip
  convert "$1" -crop "$2" +repage "$WORK/strip.png"
  [ "$(count_exact "$WORK/strip.png" FAF9F7)" -eq 153 ]
}

type_at "$RECIPIENT_X" "$RECIPIENT_Y" "$long"
xdotool mousemove --window "$WID" 5 5
sleep 0.4
typing=$(shot typing)
only_field_colour "$typing" "$right_strip" || fail "while typing, text runs into the right padding"
only_field_colour "$typing" "$left_strip" || fail "while typing, scrolled text runs into the left padding"
xdotool key Tab
sleep 0.6
left=$(shot left)
only_field_colour "$left" "$right_strip" || fail "after leaving the field, its text runs into the right padding"
echo "field clip: a long recipient stays inside the padding"
