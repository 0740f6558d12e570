// The ledger's texts that more than one operation gives, in one place.
#pragma once

namespace morvo {

inline constexpr const char* AMOUNT_IS_ZERO = "amount is zero";
inline constexpr const char* EMPTY_RECIPIENT = "empty recipient";

}  // namespace morvo
