# Damaged files at the three system font paths: the window opens and shows the same
# page as with no system fonts at all, drawn in the embedded faces. The wallet runs
# in a mount namespace of its own where a scratch file system holds the files at the
# font folder, so the machine's fonts are never touched (needs root, else skipped).
source "$(dirname "$0")/lib.sh" "$@"

FONT_DIR=/usr/share/fonts/truetype/noto
NAMES="NotoSerif-Regular.ttf NotoSans-Regular.ttf NotoSansMono-Regular.ttf"  # georgia, segoe, consola
if ! unshare -m --propagation private true 2>/dev/null; then
  echo "damaged fonts: skipped, no mount namespace can be made here"
  exit 0
fi

# Runs the wallet with the font folder replaced by the files of $FONTS.
cat >"$WORK/with_fonts" <<'SH'
#!/usr/bin/env bash
exec unshare -m --propagation private bash -c '
  mkdir -p "$1" && mount -t tmpfs tmpfs "$1" && cp -a "$2"/. "$1"/ && shift 2 && exec "$@"' _ "$FONT_DIR" "$FONTS" "$@"
SH
chmod +x "$WORK/with_fonts"
export FONT_DIR WALLET_RUNNER=$WORK/with_fonts

stop_wallet() {
  kill "$WALLET_PID" 2>/dev/null || true
  wait "$WALLET_PID" 2>/dev/null || true
  WALLET_PID=
}

"$MORVO" init >/dev/null
"$MORVO" block 3 >/dev/null

page_with() {  # a folder of fonts; prints the page's picture
  export FONTS=$1
  start_wallet
  xdotool mousemove --window "$WID" 5 5
  sleep 1
  local s
  s=$(shot "page_$(basename "$1")")
  stop_wallet
  echo "$s"
}

mkdir -p "$WORK/none"
bare=$(page_with "$WORK/none")
find_form "$bare"

# A whole font to damage: the system font itself where it is installed.
source_font=$FONT_DIR/NotoSans-Regular.ttf
[ -f "$source_font" ] || source_font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
size=$(stat -c %s "$source_font")
tables=$(od -An -tu1 -j4 -N2 "$source_font" | awk '{print $1 * 256 + $2}')
damage() {  # kind, output file
  case "$1" in
    text) for _ in $(seq 1 300); do echo "This is a text file, not a font."; done >"$2" ;;
    zero) : >"$2" ;;
    cut12) head -c 12 "$source_font" >"$2" ;;
    cut10k) head -c 10240 "$source_font" >"$2" ;;
    half) head -c $((size / 2)) "$source_font" >"$2" ;;
    directory) head -c $((12 + 16 * tables)) "$source_font" >"$2" ;;  # every table past the end
  esac
}
for kind in text zero cut12 cut10k half directory; do
  mkdir -p "$WORK/$kind"
  for name in $NAMES; do damage "$kind" "$WORK/$kind/$name"; done
  s=$(page_with "$WORK/$kind")
  differing=$(pixels_differing "$bare" "$s" "$(identify -format '%wx%h+0+0' "$bare")")
  [ "$differing" -lt 100 ] || fail "with damaged fonts ($kind) the page differs in $differing pixels from the page without system fonts"
  echo "damaged fonts ($kind): the page drawn in the embedded faces"
done

# The whole fonts are still taken: the page then differs.
mkdir -p "$WORK/whole"
for name in $NAMES; do [ -f "$FONT_DIR/$name" ] && cp "$FONT_DIR/$name" "$WORK/whole/"; done
if [ -n "$(ls "$WORK/whole")" ]; then
  s=$(page_with "$WORK/whole")
  [ "$(pixels_differing "$bare" "$s" "$(identify -format '%wx%h+0+0' "$bare")")" -gt 1000 ] ||
    fail "the whole system fonts were not used"
  echo "whole fonts: used"
fi
