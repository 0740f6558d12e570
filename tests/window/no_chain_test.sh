# With no data directory the window opens titled "Morvo" on the page colour and shows
# the key's error in the failure colour, and creates nothing.
source "$(dirname "$0")/lib.sh" "$@"

start_wallet
[ "$(xdotool getwindowname "$WID")" = "Morvo" ] || fail "title is not Morvo"
xprop -id "$WID" WM_CLASS | grep -q '"Morvo", "Morvo"' || fail "application name is not Morvo"
s=$(shot no_chain)
[ "$(pixel "$s" 3 3)" = "F6F5F2" ] || fail "page colour is $(pixel "$s" 3 3)"
[ "$(pixel "$s" 600 700)" = "F6F5F2" ] || fail "page colour is $(pixel "$s" 600 700)"
[ "$(count_colour "$s" 9C4A3C)" -gt 20 ] || fail "no error text in #9C4A3C"
[ -z "$(colour_box "$s" FAF9F7)" ] || fail "the send form is shown on the error screen"
[ ! -e dane ] || fail "the wallet created dane"
echo "no chain: error screen shown"
