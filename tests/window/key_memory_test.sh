# The key cannot be read out of a running wallet, nor out of a morvo send waiting
# for the lock, by another program of the same user, and a crash writes no core
# file. Both programs run as an ordinary user (nobody, when the test runs as root,
# since root may read any process), and so does the reader, memory_scan.c.
source "$(dirname "$0")/lib.sh" "$@"

cc -O2 "$LIB_DIR/memory_scan.c" -o "$WORK/memory_scan" || fail "memory_scan does not build"
cc -O2 "$LIB_DIR/hold_lock.c" -o "$WORK/hold_lock" || fail "hold_lock does not build"
RUNNER=
if [ "$(id -u)" = 0 ]; then
  RUNNER="setpriv --reuid=65534 --regid=65534 --clear-groups"
  chown 65534:65534 "$WORK"
  # The X server's cookie, where nobody may read it.
  cp "$XAUTHORITY" "$WORK/xauthority"
  chown 65534 "$WORK/xauthority"
  export XAUTHORITY=$WORK/xauthority
fi
as_user() { $RUNNER "$@"; }

as_user "$MORVO" init >/dev/null || fail "morvo init failed"
# What to look for: the Ed25519 seed, as bytes and as the file's hex text, and
# pieces of the ML-DSA-65 secret key (K, s1, s2, t0) as the key holds them.
seed_hex=$(sed -n 2p dane/klucz.kopacz)
sk_hex=$(sed -n 3p dane/klucz.kopacz)
needles=("seed=$seed_hex" "seed_text=$(printf %s "$seed_hex" | od -An -tx1 | tr -d ' \n')"
         "K=${sk_hex:64:64}" "s1=${sk_hex:256:64}" "s2=${sk_hex:1536:64}" "t0=${sk_hex:3072:64}")

# Checks the running process $1 (named $2): its locked memory holds at least the
# key (4096 bytes), it is not dumpable (its /proc files then belong to root while
# it runs as another user), and its memory cannot be opened as its own user.
check_closed() {
  local pid=$1 name=$2 locked owner scan
  locked=$(awk '/^VmLck:/ { print $2 }' "/proc/$pid/status")
  [ "${locked:-0}" -ge 4 ] || fail "$name: VmLck is ${locked:-?} kB, less than the key"
  owner=$(stat -c %u "/proc/$pid/mem")
  [ "$owner" = 0 ] || fail "$name: dumpable (/proc/$pid/mem belongs to $owner)"
  scan=$(as_user "$WORK/memory_scan" "$pid" "${needles[@]}") && fail "$name: its memory was read: $(echo $scan)"
  case "$scan" in
    "cannot open /proc/$pid/mem: "*) ;;
    *) fail "$name: memory_scan: $scan" ;;
  esac
  echo "$name: VmLck $locked kB, not dumpable, $scan"
}

WALLET_RUNNER=$RUNNER start_wallet
check_closed "$WALLET_PID" wallet

# A send that waits for the lock, held here by hold_lock, has loaded the key
# already.
"$WORK/hold_lock" dane/zamek >"$WORK/hold.out" &
holder=$!
HELPER_PIDS=$holder
for _ in $(seq 100); do
  [ "$(cat "$WORK/hold.out")" = held ] && break
  sleep 0.05
done
[ "$(cat "$WORK/hold.out")" = held ] || fail "hold_lock did not get the lock"
# shellcheck disable=SC2086
$RUNNER "$MORVO" send "$(printf '%064d' 7)" 1 >"$WORK/send.out" 2>&1 &
sender=$!
sleep 1
kill -0 "$sender" 2>/dev/null || fail "morvo send did not wait for the lock: $(cat "$WORK/send.out")"
check_closed "$sender" "morvo send"
kill "$holder"
wait "$holder" 2>/dev/null || true
wait "$sender" || fail "morvo send failed once the lock was free: $(cat "$WORK/send.out")"

# A crash with core files allowed writes none, here in the working directory
# where the kernel's core_pattern puts it (unless that is a pipe or elsewhere).
kill "$WALLET_PID"
wait "$WALLET_PID" 2>/dev/null || true
WALLET_PID=
ulimit -c unlimited
WALLET_RUNNER=$RUNNER start_wallet
kill -SEGV "$WALLET_PID"
status=0
wait "$WALLET_PID" || status=$?
WALLET_PID=
[ "$status" = 139 ] || fail "the wallet ended with status $status, not by SIGSEGV"
cores=$(find . -maxdepth 1 -name 'core*')
[ -z "$cores" ] || fail "a crash wrote $cores"
echo "SIGSEGV: no core file (core_pattern: $(cat /proc/sys/kernel/core_pattern))"
