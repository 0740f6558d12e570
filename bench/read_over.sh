#!/usr/bin/env bash
# Keeping only the last block (BlocksKept::last, the refresh's read): each block
# read over the one before, as the sources do (its lists and byte strings keep
# their memory from block to block), against each block read into a fresh
# record. Builds the second (morvo_variants.sh) and times both on `morvo status`
# in one run (status_cpu.sh).
# Usage: read_over.sh VIEWS_BENCH [WORK]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
maker=$(realpath "$1")
work=$(realpath -m "${2:-$(mktemp -d)}")
fresh='s/                if \(out.empty\(\)\) out.emplace_back\(\);\n                if \(!read_record\(out.back\(\)\)\) return false;\n                handed_out\(out.back\(\), i\);\n/                R block;\n                if (!read_record(block)) return false;\n                handed_out(block, i);\n                if (out.empty())\n                    out.push_back(std::move(block));\n                else\n                    out.back() = std::move(block);\n/'
"$here/morvo_variants.sh" "$work" read-over - - fresh ledger/src/state_json_read.cpp "$fresh"
"$here/status_cpu.sh" "$maker" "read-over=$work/read-over" "fresh=$work/fresh"
