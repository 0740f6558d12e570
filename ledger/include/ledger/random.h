// The operating system's cryptographic random source.
#pragma once

#include <cstdint>
#include <span>

#include "ledger/result.h"

namespace morvo {

// Fills out from getrandom(2) on Linux, BCryptGenRandom (then RtlGenRandom) on
// Windows. On failure out is zeroed and the system's error text is returned.
[[nodiscard]] Result<void> os_random_bytes(std::span<std::uint8_t> out);

}  // namespace morvo
