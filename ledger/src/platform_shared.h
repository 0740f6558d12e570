// Helpers that both halves of the platform code share: wiping buffers, the
// system error as a failure, and the write test hook.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "ledger/wiped.h"
#include "platform.h"

namespace morvo::platform {

inline Failure os_failure(int code) { return fail(os_error_text(code)); }

// The write_stalls_after test hook: counts writes down to the stalled ones.
inline bool write_stalls() {
#ifdef MORVO_TEST_HOOKS
    int& left = fault_injection.write_stalls_after;
    if (left < 0) return false;
    if (left == 0) return true;
    --left;
#endif
    return false;
}

// The write_interruptions test hook: whether this write is one to interrupt.
inline bool write_interrupted() {
#ifdef MORVO_TEST_HOOKS
    if (fault_injection.write_interruptions > 0) {
        --fault_injection.write_interruptions;
        return true;
    }
#endif
    return false;
}

// The random test hook, checked before the system is asked: a set code fails the
// call with that error and leaves no bytes behind.
inline Result<void> injected_random_failure(std::span<std::uint8_t> out) {
    if (int code = fault_injection.random) {
        wipe(out.data(), out.size());
        return os_failure(code);
    }
    return {};
}

// The during_read test hook: a read stops short of the offset the hook waits
// for, and the hook runs once just before the read that starts there. A hook
// may set itself again for a later offset, which the same read then stops short of.
inline std::size_t injected_read_limit([[maybe_unused]] std::uint64_t offset, std::size_t n) {
#ifdef MORVO_TEST_HOOKS
    if (fault_injection.during_read != nullptr && offset == fault_injection.during_read_after)
        std::exchange(fault_injection.during_read, nullptr)();
    const std::uint64_t at = fault_injection.during_read_after;
    if (fault_injection.during_read != nullptr && offset < at)
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, at - offset));
#endif
    return n;
}

}  // namespace morvo::platform
