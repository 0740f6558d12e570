// libsodium's one-time set-up for the whole library.
#include "ledger/sodium_setup.h"

#include <sodium.h>

namespace morvo {

Result<void> set_up_libsodium() {
    // A function-local static runs its initialiser once, even with several threads.
    // sodium_init() gives 0 the first time, 1 once done, and -1 on failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready) return fail("libsodium failed to initialise");
    return {};
}

}  // namespace morvo
