// The JSON document of the ledger state: the indented writer and the typed reader.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ledger/records.h"
#include "ledger/result.h"

namespace morvo {

// The document in the two-space indented layout, no line break after the last "}".
// Cannot fail with these records: every map key is text.
[[nodiscard]] std::string state_to_json(const Stan& stan);

// How much of the chain's block list a read keeps. Every block is read and
// checked either way, so a document is accepted, or refused with the same error,
// whichever is asked for. The views need only the last block (the height), and
// keeping it alone spares a long chain's records the memory.
enum class BlocksKept { all, last };

// Reads a document straight into the records. Errors read
// "<message> at line L column C". With BlocksKept::last, `bloki` holds only the
// last block of the document's list.
[[nodiscard]] Result<Stan> state_from_json(std::string_view json, BlocksKept kept = BlocksKept::all);

// Called with each block of the chain, once and in order, as soon as it is read:
// a reader that keeps only the last block can still see them all.
using EachBlock = std::function<void(const Blok&)>;

}  // namespace morvo
