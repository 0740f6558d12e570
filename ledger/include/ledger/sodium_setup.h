// libsodium's one-time set-up, which must come before any other libsodium call.
// Every library function that calls libsodium runs it first, so a program that
// uses the library needs no set-up of its own.
#pragma once

#include "ledger/result.h"

namespace morvo {

// Runs sodium_init() once per process; later calls give the first call's outcome.
// On failure: the system's error text when its random source refused the bytes
// the set-up draws, otherwise "libsodium failed to initialise".
[[nodiscard]] Result<void> set_up_libsodium();

}  // namespace morvo
