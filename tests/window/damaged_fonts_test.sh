# Damaged files at the three system font paths: the window opens and shows the same
# page as with no system fonts at all, drawn in the embedded faces. On Linux the
# wallet runs in a mount namespace of its own where a scratch file system holds the
# files at the font folder, so the machine's fonts are never touched (needs root,
# else skipped). Under Wine (WINEPREFIX set, WALLET a script that runs the Windows
# build) the files go to the prefix's C:\Windows\Fonts and are removed after.
source "$(dirname "$0")/lib.sh" "$@"

if [ -n "${WINEPREFIX:-}" ]; then
  FONT_DIR=$WINEPREFIX/drive_c/windows/Fonts
  NAMES="georgia.ttf segoeui.ttf consola.ttf"
  mkdir -p "$FONT_DIR"
  for name in $NAMES; do [ ! -e "$FONT_DIR/$name" ] || fail "the prefix already has $name"; done
  remove_fonts() { for name in $NAMES; do rm -f "$FONT_DIR/$name"; done; }
  trap 'remove_fonts; cleanup' EXIT
  # The wallet reads the files of $1 at the font paths.
  use_fonts() { remove_fonts; cp -a "$1"/. "$FONT_DIR"/; }
else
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
  use_fonts() { export FONTS=$1; }
fi

"$MORVO" init >/dev/null
"$MORVO" block 3 >/dev/null

page_with() {  # a folder of fonts; prints the page's picture
  use_fonts "$1"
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

# A whole font to damage: a system font where it is installed.
source_font=/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf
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

# Whole fonts at the paths are still taken: the page then differs.
mkdir -p "$WORK/whole"
set -- $NAMES
cp "$source_font" "$WORK/whole/$2"  # in the place of segoe
s=$(page_with "$WORK/whole")
[ "$(pixels_differing "$bare" "$s" "$(identify -format '%wx%h+0+0' "$bare")")" -gt 1000 ] ||
  fail "a whole system font was not used"
echo "whole fonts: used"
