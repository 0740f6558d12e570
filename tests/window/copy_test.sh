# "Copy address" puts the 64-character address on the clipboard and the caption
# reads "Copied" for 1.4 seconds, then "Copy address" again.
source "$(dirname "$0")/lib.sh" "$@"

"$MORVO" init >/dev/null
address=$(own_address)
start_wallet
before=$(shot before)
find_form "$before"
button="200x40+$((COPY_X - 40))+$((COPY_Y - 20))"
click_at "$COPY_X" "$COPY_Y"
clicked=$(now_ns)  # the click itself came up to 0.3 s before this
xdotool mousemove --window "$WID" 5 5  # off the button, so only the caption differs

clipboard_is_address() { [ "$(xclip -o -selection clipboard)" = "$address" ]; }
wait_until 5 clipboard_is_address || true
got=$(xclip -o -selection clipboard)
[ "$got" = "$address" ] || fail "clipboard has '$got', not '$address'"
[ ${#got} -eq 64 ] || fail "clipboard text is not 64 characters"

caption_is_copied() { [ "$(pixels_differing "$before" "$(shot copied)" "$button")" -gt 0 ]; }
wait_until 3 caption_is_copied || fail "the button caption did not change"
caption_is_back() { [ "$(pixels_differing "$before" "$(shot after)" "$button")" -eq 0 ]; }
wait_until 5 caption_is_back || fail "the caption did not go back to Copy address"
shown_ms=$((($(now_ns) - clicked) / 1000000))
# Back no sooner than 1.4 s after the click, which came at most 0.3 s before `clicked`.
[ "$shown_ms" -ge 1100 ] || fail "the caption came back after ${shown_ms} ms, before 1.4 s had passed"
echo "copy: clipboard has the address; caption changed and came back after about ${shown_ms} ms"
