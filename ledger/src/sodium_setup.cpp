// libsodium's one-time set-up for the whole library.
#include "ledger/sodium_setup.h"

#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "ledger/random.h"

namespace morvo {

namespace {

// libsodium draws random bytes in its own start-up (the canary of its guarded
// allocations), and its own source ends the program when the system refuses
// them. It is given the library's source instead, so that a refusal during the
// set-up becomes the set-up's error text. The library asks libsodium for no
// random bytes of its own (keys come from os_random_bytes), so a refusal after
// the set-up can only come from inside libsodium, which has no way to hear of a
// failure: the program then ends, as with libsodium's own source.
bool g_setting_up = false;
std::string g_set_up_error;

void random_buf(void* const buf, const std::size_t size) {
    const auto filled = os_random_bytes({static_cast<std::uint8_t*>(buf), size});
    if (filled) return;
    if (!g_setting_up) std::abort();
    if (g_set_up_error.empty()) g_set_up_error = filled.error();
}

std::uint32_t random_u32() {
    std::uint32_t v = 0;
    random_buf(&v, sizeof v);
    return v;
}

const char* random_name() { return "os_random_bytes"; }

randombytes_implementation g_random = {
    random_name, random_u32, nullptr, nullptr, random_buf, nullptr,
};

Result<void> start_libsodium() {
    g_setting_up = true;
    randombytes_set_implementation(&g_random);
    const int started = sodium_init();
    g_setting_up = false;
    if (!g_set_up_error.empty()) return fail(std::move(g_set_up_error));
    // sodium_init() gives 0 the first time, 1 once done, and -1 on failure.
    if (started < 0) return fail("libsodium failed to initialise");
    return {};
}

}  // namespace

Result<void> set_up_libsodium() {
    // A function-local static runs its initialiser once, even with several threads.
    static const Result<void> ready = start_libsodium();
    return ready;
}

}  // namespace morvo
