#!/usr/bin/env bash
# One data directory for both systems: a chain made by the Linux morvo is read and
# extended by morvo.exe, and the other way round. Blocks made from the same state
# on either system are byte for byte the same document.
# Usage: shared_data_test.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(realpath "$1")
LIN=$(realpath "$2")/node/morvo
. "$here/wine-env.sh"
win() { "$here/wine-run" "$BUILD/node/morvo.exe" "$@"; }
lin() { "$LIN" "$@"; }

fail() { echo "FAIL: $*" >&2; exit 1; }
same() { cmp -s "$1" "$2" || fail "$3: $(cmp "$1" "$2" 2>&1)"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/morvo-shared-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A folder with Polish letters on the way to the data directory.
mkdir -p "$work/other" "$work/Zażółć/a" "$work/Zażółć/b"
cd "$work/other"
win init >/dev/null
recipient=$(lin status | sed -n 's/^address_hex: //p')
[ ${#recipient} = 64 ] || fail "Linux cannot read the key morvo.exe made"

cd "$work/Zażółć/a"
lin init >/dev/null
# Each block's time is at least its parent's: a genesis time far ahead holds every
# later block's time at it, so both systems make the very same blocks.
sed -i 's/"czas": [0-9]*/"czas": 4000000000/' dane/stan.json
lin send "$recipient" 2.5 >/dev/null
cp -r dane ../b/

# The same block on both systems.
lin block >/dev/null
(cd ../b && win block >/dev/null)
same dane/stan.json ../b/dane/stan.json "a block from Linux and one from Windows differ"
[ "$(lin status)" = "$(win status)" ] || fail "status differs between the systems"

# Windows queues and mines on the Linux chain, Linux reads it and goes on.
win send "$recipient" 1 >/dev/null
win block 2 >/dev/null
[ "$(lin status | sed -n 's/^height: //p')" = 3 ] || fail "Linux does not see the blocks of morvo.exe"
lin send "$recipient" 0.5 >/dev/null
lin block >/dev/null
[ "$(win status | sed -n 's/^height: //p')" = 4 ] || fail "morvo.exe does not see the block of Linux"
[ "$(lin status)" = "$(win status)" ] || fail "status differs after mixed blocks"

# Blocks on the Windows chain made by each system match again byte for byte.
rm -rf ../b/dane && cp -r dane ../b/
lin block 2 >/dev/null
(cd ../b && win block 2 >/dev/null)
same dane/stan.json ../b/dane/stan.json "blocks on a mixed chain differ"
echo "one data directory for both systems: ok"

# Both systems at once on one data directory: one side sends transfers one after
# another while the other writes blocks in a loop. Their locks on zamek must
# exclude each other, or a block written from a state read before a send drops
# that transfer, or two writers leave a broken stan.json. Each transfer has an
# amount of its own (SENDS of them, 1001 to 1000 + SENDS base units); afterwards
# each is found exactly once, in a block or still pending, and both read the file.
SENDS=${SENDS:-25}
mixed() {
  local sender=$1 miner=$2 dir=$work/mixed-$1-sends
  mkdir -p "$dir"
  cd "$dir"
  lin init >/dev/null
  lin block 3 >/dev/null
  rm -f stop
  ( blocks=0
    until [ -e stop ]; do
      "$miner" block >/dev/null || { echo "block $((blocks + 1)) failed" >&2; exit 1; }
      blocks=$((blocks + 1))
      sleep 0.05
    done
    echo "$blocks" > blocks ) &
  local loop=$! i failed=0
  for ((i = 1; i <= SENDS; i++)); do
    "$sender" send "$recipient" "$(printf '0.0000%04d' $((1000 + i)))" >/dev/null 2>"send-$i.err" ||
      { failed=$((failed + 1)); echo "send $i: $(cat "send-$i.err")" >&2; }
    sleep 0.2  # the sends spread over many blocks, however fast either side is
  done
  touch stop
  wait "$loop" || fail "the $miner block loop failed beside the $sender sends"
  "$miner" block >/dev/null
  [ "$failed" = 0 ] || fail "$failed of $SENDS sends by $sender failed beside the $miner block loop"
  local text found missing="" doubled=""
  text=$(lin status) || fail "Linux cannot read stan.json after the mixed loops: $text"
  text=$(win status) || fail "morvo.exe cannot read stan.json after the mixed loops: $text"
  for ((i = 1; i <= SENDS; i++)); do
    found=$(grep -c "\"kwota\": $((1000 + i))\(,\|\)\$" dane/stan.json || true)
    [ "$found" = 1 ] || { [ "$found" = 0 ] && missing+=" $i" || doubled+=" $i"; }
  done
  [ -z "$missing$doubled" ] ||
    fail "$sender sends beside $miner blocks: transfers lost:${missing:- none}; found twice:${doubled:- none}"
  echo "$sender sends beside a $miner block loop: $SENDS of $SENDS transfers found once each, $(cat blocks) blocks written meanwhile"
}
mixed lin win
mixed win lin
