#!/usr/bin/env bash
# The stream's piece size measured on `morvo status` in one run: 256 KiB (the
# sources as they are, the reference), 512 KiB, 1, 4 and 16 MiB, the refill
# mark an eighth of the piece each time. Builds each variant of the work tree's
# sources (morvo_variants.sh), then times them alternately (status_cpu.sh).
# The choice: the fastest at 1,000, 10,000 and 50,000 blocks, or the smallest
# piece within 2% of it. Another variant (a kernel, a buffer) is one more
# NAME FILES PERL_EXPR triple for morvo_variants.sh.
# Usage: stream_choices.sh VIEWS_BENCH [WORK]
# BLOCKS and ROUNDS pass to status_cpu.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
maker=$(realpath "$1")
work=$(realpath -m "${2:-$(mktemp -d)}")
files="ledger/src/storage.cpp ledger/src/state_json_stream.h"
variants=(as-is - -)
piece() {  # name, piece KiB, mark KiB
  variants+=("$1" "$files" "s/(STREAM_BYTES = ).*;/\$1std::size_t{$2} << 10;/; s/(STREAM_REFILL_MARK = ).*;/\$1std::size_t{$3} << 10;/")
}
piece p512k 512 64
piece p1m 1024 128
piece p4m 4096 512
piece p16m 16384 2048
"$here/morvo_variants.sh" "$work" "${variants[@]}"
builds=()
for ((i = 0; i < ${#variants[@]}; i += 3)); do builds+=("${variants[$i]}=$work/${variants[$i]}"); done
"$here/status_cpu.sh" "$maker" "${builds[@]}"
