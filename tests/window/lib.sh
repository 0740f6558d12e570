# Shared steps of the real-window tests: a private Xvfb, a fresh working directory,
# starting the wallet, screenshots, colours, clicks and typing.
# Usage from a test script: source lib.sh "$@"  (arguments: the wallet, the node tool)
set -euo pipefail

WALLET=$(realpath "$1")
MORVO=$(realpath "$2")
LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Run the whole script again under its own X server (MORVO_TEST_SCREEN: its size),
# which does not reset when its last client goes: a wallet that connects just as
# the last xdotool poll or an earlier wallet disconnects would otherwise meet a
# server that refuses it while it resets ("Failed to open display").
# The server's own messages go to MORVO_TEST_XLOG, shown when the wallet cannot
# start, and removed with the server.
if [ -z "${MORVO_TEST_XVFB:-}" ]; then
  export MORVO_TEST_XVFB=1
  MORVO_TEST_XLOG=$(mktemp "${TMPDIR:-/tmp}/morvo-xvfb-XXXXXX.log")
  export MORVO_TEST_XLOG
  xvfb_status=0
  xvfb-run -a -e "$MORVO_TEST_XLOG" -s "-noreset -screen 0 ${MORVO_TEST_SCREEN:-1600x1000x24}" \
    bash "$0" "$@" || xvfb_status=$?
  rm -f "$MORVO_TEST_XLOG"
  exit "$xvfb_status"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvo-window-XXXXXX")
SHOTS=$WORK/shots
mkdir -p "$SHOTS"
cd "$WORK"
WALLET_PID=
WID=
HELPER_PIDS=  # other processes a test starts, ended with it

cleanup() {
  for pid in $HELPER_PIDS; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$WALLET_PID" ]; then kill "$WALLET_PID" 2>/dev/null || true; wait "$WALLET_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${KEEP_SHOTS:-}" ]; then cp -r "$SHOTS" "$KEEP_SHOTS"; fi
  exit 1
}

# Runs a command every 0.1 s until it succeeds, for at most $1 seconds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Starts the wallet in the working directory and waits for its window to show the page.
# WINDOW_WAIT: seconds to wait for the window; a program started through Wine may first
# have to bring up Wine's own services, which on a busy machine takes longer.
# WALLET_RUNNER: a command that runs the wallet in turn, keeping its process (setpriv).
start_wallet() {
  # shellcheck disable=SC2086
  LD_PRELOAD=${WALLET_PRELOAD:-} ${WALLET_RUNNER:-} "$WALLET" 2>"$WORK/wallet.err" &
  WALLET_PID=$!
  # Polled rather than one waiting search: a window that vanishes while xdotool looks
  # at it (Wine makes and drops helper windows at start) ends that search with an X error.
  window_found() {
    WID=$(xdotool search --name '^Morvo$' 2>/dev/null | head -1)
    [ -n "$WID" ]
  }
  wait_until "${WINDOW_WAIT:-20}" window_found || {
    if kill -0 "$WALLET_PID" 2>/dev/null; then
      fail "no window titled Morvo; the wallet is still running; its stderr: $(cat "$WORK/wallet.err")"
    fi
    local status=0
    wait "$WALLET_PID" || status=$?
    WALLET_PID=
    local server_log=
    if [ -s "${MORVO_TEST_XLOG:-}" ]; then
      server_log="; the X server wrote: $(tail -n 20 "$MORVO_TEST_XLOG")"
    elif [ -n "${MORVO_TEST_XLOG:-}" ]; then
      server_log="; the X server wrote nothing"
    fi
    fail "no window titled Morvo; the wallet ended with status $status; its stderr: $(cat "$WORK/wallet.err")$server_log"
  }
  # The page colour shows at once; the screen is drawn on it once start-up is done.
  screen_shown() {
    local s
    s=$(shot first)
    [ "$(pixel "$s" 3 3)" = F6F5F2 ] && [ "$(convert "$s" -format %k info:)" -gt 1 ]
  }
  wait_until 20 screen_shown || fail "the window never showed the screen"
  sleep 0.5
}

# Ends the wallet started last and waits until its window is gone, so that the next
# start_wallet finds the new window, not the old one.
stop_wallet() {
  kill "$WALLET_PID" 2>/dev/null || true
  wait "$WALLET_PID" 2>/dev/null || true
  WALLET_PID=
  window_gone() { [ -z "$(xdotool search --name '^Morvo$' 2>/dev/null)" ]; }
  wait_until 30 window_gone || fail "the window stayed after the wallet was ended"
}

# Saves the window's picture as $SHOTS/NAME.png and prints the path.
shot() {
  local out=$SHOTS/$1.png
  import -window "$WID" "$out"
  echo "$out"
}

# The colour of one pixel of a picture, as RRGGBB in capitals.
pixel() {
  convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6
}

# How many pixels of a picture have exactly the colour #RRGGBB (faces and fills).
count_exact() {
  convert "$1" -fill black +opaque "#$2" -fill white -opaque "#$2" -format "%[fx:round(mean*w*h)]" info:
}

# How many pixels of a picture have the colour #RRGGBB, give or take 6% (the cores of
# anti-aliased letters).
count_colour() {
  convert "$1" -fuzz 6% -fill black +opaque "#$2" -fill white -opaque "#$2" -format "%[fx:round(mean*w*h)]" info:
}

# The bounding box "W H X Y" of the pixels of colour #RRGGBB, or nothing if there are none.
colour_box() {
  local box
  box=$(convert "$1" -fill black +opaque "#$2" -fill white -opaque "#$2" -trim -format "%w %h %X %Y" info: 2>/dev/null)
  # -trim of an all-black picture leaves a 1x1 box at -1,-1
  case "$box" in *-1*) ;; *) echo "$box" | tr -d '+' ;; esac
}

# Clicks at window coordinates.
click_at() {
  xdotool mousemove --window "$WID" "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.3
}


# Clicks into a field and types text into it.
type_at() {
  xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
  click_at "$1" "$2"
  xdotool type --delay 20 "$3"
  sleep 0.6
}

# The address of the key in ./dane, from the node tool.
own_address() {
  "$MORVO" status | sed -n 's/^address_hex: //p'
}

# Where the form's parts are in a picture of the two-column or stacked screen: the
# fields have the only #FAF9F7 faces, and the copy button sits a fixed distance above
# the recipient field (the address section has a fixed height while the address fits
# on one line).
find_form() {
  local box
  box=$(colour_box "$1" FAF9F7)
  [ -n "$box" ] || fail "no text fields on the screen (a window of $(identify -format %wx%h "$1"))"
  read -r FIELDS_W FIELDS_H FIELDS_X FIELDS_Y <<<"$box"
  RECIPIENT_X=$((FIELDS_X + FIELDS_W / 2)); RECIPIENT_Y=$((FIELDS_Y + 16))
  AMOUNT_X=$RECIPIENT_X; AMOUNT_Y=$((FIELDS_Y + FIELDS_H - 16))
  COPY_X=$((FIELDS_X + 40)); COPY_Y=$((FIELDS_Y - 150))
  SEND_X=$RECIPIENT_X; SEND_Y=$((FIELDS_Y + FIELDS_H + 65))
  MESSAGE_REGION="${FIELDS_W}x30+${FIELDS_X}+$((SEND_Y + 30))"
}

# How many pixels of a region WxH+X+Y lean clearly green (the success colour, even
# anti-aliased on white) or red (the failure colour).
count_green() {
  convert "$1" -crop "$2" +repage -fx "(g-r > 0.08 && g-b > 0.04) ? 1 : 0" -format "%[fx:round(mean*w*h)]" info:
}
count_red() {
  convert "$1" -crop "$2" +repage -fx "(r-g > 0.08 && r-b > 0.08) ? 1 : 0" -format "%[fx:round(mean*w*h)]" info:
}

# How many pixels differ between two pictures within a region WxH+X+Y.
pixels_differing() {
  convert "$1" -crop "$3" +repage "$WORK/a.png"
  convert "$2" -crop "$3" +repage "$WORK/b.png"
  compare -metric AE "$WORK/a.png" "$WORK/b.png" null: 2>&1 || true
}

# Starts the wallet with frame_probe.c preloaded: every frame it shows is noted in
# $FRAMES as "NANOSECONDS HASH", the time it was shown and a hash of its pixels, and
# every wait for input in $FRAMES.waits as "CALLED TIMEOUT RETURNED" in nanoseconds.
start_wallet_probed() {
  FRAMES=$WORK/frames
  cc -shared -fPIC -O2 "$LIB_DIR/frame_probe.c" -o "$WORK/frame_probe.so" -ldl -lGL ||
    fail "the frame probe does not build"
  MORVO_TEST_FRAME_LOG=$FRAMES WALLET_PRELOAD=$WORK/frame_probe.so start_wallet
}

# The wall clock in nanoseconds, as the frame probe notes it.
now_ns() { date +%s%N; }

# The intervals in milliseconds between the frames shown from nanosecond $1 on.
frame_intervals() {
  awk -v from="$1" '$1 >= from { if (seen) printf "%.0f\n", ($1 - last) / 1e6; last = $1; seen = 1 }' "$FRAMES"
}

# The first frame from nanosecond $1 on whose pixels hash to $2: how many milliseconds
# it came after the frame before it.
gap_before_showing() {
  awk -v from="$1" -v hash="$2" '$1 >= from && $2 == hash { printf "%.0f\n", ($1 - last) / 1e6; exit } { last = $1 }' "$FRAMES"
}

# The mean interval in milliseconds between the frames shown from nanosecond $1 on.
mean_interval() {
  awk -v from="$1" '$1 >= from { if (!n) first = $1; last = $1; n++ } END { printf "%.0f\n", (last - first) / (n - 1) / 1e6 }' "$FRAMES"
}

# For each wait for input from nanosecond $1 on that had a frame before it (the wait's
# return before it): "PERIOD TIMEOUT" in milliseconds, the time from the frame's start
# to the wait's end as the loop planned it (the frame's own time plus the timeout it
# chose) and the timeout.
planned_frame_periods() {
  awk -v from="$1" '$1 >= from && returned { printf "%.1f %.1f\n", ($1 - returned + $2) / 1e6, $2 / 1e6 } { returned = $3 }' "$FRAMES.waits"
}

# The hash of the last frame shown.
last_frame() { tail -n 1 "$FRAMES" | cut -d' ' -f2; }

