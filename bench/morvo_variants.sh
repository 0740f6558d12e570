#!/usr/bin/env bash
# Builds `morvo` once per variant of the sources, for measuring one constant or
# one piece of speed code against the rest of the same sources (status_cpu.sh).
# The sources of the work tree are copied to WORK/src; each variant applies
# a perl substitution to its files (FILES: one or more paths, separated by
# spaces), builds morvo in WORK/build (only what the change touches is compiled
# again), keeps the program as WORK/NAME and puts the files back. FILES "-"
# builds the sources as they are.
# Usage: morvo_variants.sh WORK NAME FILES PERL_EXPR [NAME FILES PERL_EXPR ...]
# Example: the stream's piece size with the refill mark an eighth of it:
#   morvo_variants.sh /tmp/v as-is - - \
#     p256k "ledger/src/storage.cpp ledger/src/state_json_stream.h" \
#       's/(STREAM_BYTES = ).*;/$1std::size_t{256} << 10;/; s/(STREAM_REFILL_MARK = ).*;/$1std::size_t{32} << 10;/'
# Used by stream_choices.sh (the piece size) and read_over.sh (reading blocks over each other).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "$1")
shift
mkdir -p "$work/src"
# Only the files that differ from an earlier copy are copied (and so built again).
(cd "$root" && git ls-files -z --cached --others --exclude-standard) | while IFS= read -r -d '' file; do
  cmp -s "$root/$file" "$work/src/$file" || { mkdir -p "$(dirname "$work/src/$file")" && cp "$root/$file" "$work/src/$file"; }
done
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVO_GUI=OFF -DMORVO_TESTS=OFF \
  -DMORVO_BENCH=OFF -DMORVO_VECTORS_DIR="$root/../shared/vectors" >/dev/null
while [ $# -ge 3 ]; do
  name=$1 files=$2 expr=$3
  shift 3
  [ "$files" = - ] && files=
  changed=0
  for file in $files; do
    cp "$work/src/$file" "$work/original-${file//\//_}"
    perl -0pi -e "$expr" "$work/src/$file"
    cmp -s "$work/src/$file" "$work/original-${file//\//_}" || changed=1
  done
  if [ -n "$files" ] && [ $changed = 0 ]; then
    echo "variant $name: the substitution changed nothing in $files" >&2
    exit 1
  fi
  cmake --build "$work/build" -j2 --target morvo >/dev/null
  cp "$work/build/node/morvo" "$work/$name"
  for file in $files; do
    cp "$work/original-${file//\//_}" "$work/src/$file"
    touch "$work/src/$file"
  done
  echo "built $work/$name"
done
