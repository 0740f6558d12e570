// Amounts and addresses as text: what the user types and what the screen shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ledger/result.h"
#include "ledger/signatures.h"

namespace morvo {

inline constexpr std::uint64_t UNITS_PER_MVO = 100000000;

// Base units from text such as " 1.5 "; never 0.
[[nodiscard]] Result<std::uint64_t> parse_amount(std::string_view text);
// Whole MVO, ".", exactly 8 decimals.
[[nodiscard]] std::string format_amount(std::uint64_t amount);
// 64 hex digits in either case, white space around allowed; never all zero.
[[nodiscard]] Result<Address> parse_address(std::string_view text);
// Lowercase hex, high nibble first.
[[nodiscard]] std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace morvo
