// The JSON document of the ledger state: the indented writer and the typed reader.
#pragma once

#include <string>
#include <string_view>

#include "ledger/records.h"
#include "ledger/result.h"

namespace morvo {

// The document in the two-space indented layout, no line break after the last "}".
// Cannot fail with these records: every map key is text.
[[nodiscard]] std::string state_to_json(const Stan& stan);

// Reads a document straight into the records. Errors read
// "<message> at line L column C".
[[nodiscard]] Result<Stan> state_from_json(std::string_view json);

}  // namespace morvo
