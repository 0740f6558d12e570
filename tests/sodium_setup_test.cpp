// libsodium's set-up draws random bytes; when the system's random source refuses
// them, the set-up fails with the system's error text instead of ending the
// program. Each case runs in a fresh process (the threadsafe death-test style
// re-runs the test program), where libsodium has not been set up yet.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ledger/sodium_setup.h"
#include "platform.h"

namespace morvo {
namespace {

TEST(SodiumSetUp, ARefusedRandomSourceIsTheSetUpsError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exits with 0 when set up, 1 when refused with the system's text both times.
    const auto set_up = [](int refusal) {
        platform::fault_injection.random = refusal;
        const auto ready = set_up_libsodium();
        platform::fault_injection = {};
        const auto again = set_up_libsodium();  // the first outcome holds for the process
        const std::string refused = platform::os_error_text(EIO);
        if (ready && again) std::_Exit(0);
        std::fprintf(stderr, "%s / %s\n", ready ? "ready" : ready.error().c_str(), again ? "ready" : again.error().c_str());
        std::_Exit(!ready && !again && ready.error() == refused && again.error() == refused ? 1 : 2);
    };
    EXPECT_EXIT(set_up(EIO), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(set_up(0), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvo
