# "Copy address" puts the 64-character address on the clipboard and the caption
# reads "Copied" for 1.4 seconds.
source "$(dirname "$0")/lib.sh" "$@"

"$MORVO" init >/dev/null
address=$(own_address)
start_wallet
before=$(shot before)
find_form "$before"
button="200x40+$((COPY_X - 40))+$((COPY_Y - 20))"
click_at "$COPY_X" "$COPY_Y"
xdotool mousemove --window "$WID" 5 5  # off the button, so only the caption differs
clipboard_is_address() { [ "$(xclip -o -selection clipboard)" = "$address" ]; }
wait_until 5 clipboard_is_address || true
sleep 0.3
copied=$(shot copied)
got=$(xclip -o -selection clipboard)
[ "$got" = "$address" ] || fail "clipboard has '$got', not '$address'"
[ ${#got} -eq 64 ] || fail "clipboard text is not 64 characters"
differs=$(pixels_differing "$before" "$copied" "$button")
[ "$differs" -gt 0 ] || fail "the button caption did not change"
sleep 1.6
after=$(shot after)
same=$(pixels_differing "$before" "$after" "$button")
[ "$same" -eq 0 ] || fail "the caption did not go back to Copy address ($same pixels differ)"
echo "copy: clipboard has the address; caption changed and came back"
