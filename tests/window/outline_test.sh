# The card's and the "DEVNET" badge's outlines are crisp 1-pixel lines just outside
# their faces: the row or column outside the face is the hairline colour (#171614 at
# opacity 31 over the page, #DBDAD7), and the face's own edge is untouched.
source "$(dirname "$0")/lib.sh" "$@"

HAIRLINE_ON_PAGE=DBDAD7
"$MORVO" init >/dev/null
start_wallet
s=$(shot page)
width=$(convert "$s" -format %w info:)

# The card: the white face in the right half below the header (the copy button's face
# inside it is white too).
convert "$s" -crop "$((width / 2))x700+$((width / 2))+110" +repage "$WORK/right.png"
read -r w h x y <<<"$(colour_box "$WORK/right.png" FFFFFF)" || fail "no card"
left=$((width / 2 + x)); top=$((110 + y)); right=$((left + w - 1)); bottom=$((top + h - 1))
mid_x=$(((left + right) / 2)); mid_y=$(((top + bottom) / 2))
# "EDGE X Y X_OUT Y_OUT X_OUTER Y_OUTER": the face's edge pixel, the pixel just outside
# it and the one beyond that.
for edge in "top $mid_x $top $mid_x $((top - 1)) $mid_x $((top - 2))" \
            "bottom $mid_x $bottom $mid_x $((bottom + 1)) $mid_x $((bottom + 2))" \
            "left $left $mid_y $((left - 1)) $mid_y $((left - 2)) $mid_y" \
            "right $right $mid_y $((right + 1)) $mid_y $((right + 2)) $mid_y"; do
  read -r name fx fy ox oy px py <<<"$edge"
  got="$(pixel "$s" "$fx" "$fy") $(pixel "$s" "$ox" "$oy") $(pixel "$s" "$px" "$py")"
  [ "$got" = "FFFFFF $HAIRLINE_ON_PAGE F6F5F2" ] ||
    fail "card's $name edge reads $got (face, outside, beyond), not FFFFFF $HAIRLINE_ON_PAGE F6F5F2"
done

# The badge: no fill, so its face is the page. Its top and bottom outlines are the only
# long runs of the hairline colour in the header's right half above the divider.
half=$((width / 2))
convert "$s" -crop "${half}x90+${half}+0" +repage -fill black +opaque "#$HAIRLINE_ON_PAGE" \
  -fill white -opaque "#$HAIRLINE_ON_PAGE" "$WORK/header.png"
rows=$(convert "$WORK/header.png" -scale "1x90!" -depth 16 txt:- |
  awk -F'[,:() ]+' -v w="$half" 'NR > 1 && $4 / 65535 * w >= 20 { print $2 }')
[ "$(wc -w <<<"$rows")" -eq 2 ] || fail "the badge outline is not two crisp rows (rows: $(echo $rows))"
read -r btop bbottom <<<"$(echo $rows)"
[ $((bbottom - btop)) -eq 20 ] || fail "the badge's outline rows $btop and $bbottom do not hold a 19-point face"
read -r first last <<<"$(convert "$WORK/header.png" -crop "${half}x1+0+$btop" +repage txt:- |
  awk -F'[,:]' '/#FFFFFF/ { if (min == "") min = $1; max = $1 } END { print min, max }')"
bx=$((half + (first + last) / 2))
got="$(pixel "$s" "$bx" $((btop - 1))) $(pixel "$s" "$bx" "$btop") $(pixel "$s" "$bx" $((btop + 1)))"
[ "$got" = "F6F5F2 $HAIRLINE_ON_PAGE F6F5F2" ] || fail "badge's top edge reads $got"
got="$(pixel "$s" "$bx" $((bbottom - 1))) $(pixel "$s" "$bx" "$bbottom") $(pixel "$s" "$bx" $((bbottom + 1)))"
[ "$got" = "F6F5F2 $HAIRLINE_ON_PAGE F6F5F2" ] || fail "badge's bottom edge reads $got"
echo "outlines: the card and the badge drawn crisply just outside their faces"
