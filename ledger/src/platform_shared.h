// Helpers that both halves of the platform code share: wiping buffers, the
// system error as a failure, and the write test hook.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "platform.h"

namespace morvo::platform {

// memset through a volatile pointer, so the compiler cannot drop a wipe of a
// buffer that is freed right after.
inline void* (*const volatile memset_volatile)(void*, int, std::size_t) = std::memset;

inline void wipe(void* p, std::size_t n) noexcept {
    if (n != 0) memset_volatile(p, 0, n);
}

inline Failure os_failure(int code) { return fail(os_error_text(code)); }

// The write_stalls_after test hook: counts writes down to the stalled ones.
inline bool write_stalls() {
    int& left = fault_injection.write_stalls_after;
    if (left < 0) return false;
    if (left == 0) return true;
    --left;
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

// Doubles a read buffer, wiping the old allocation: the file may be a secret.
inline void grow(std::string& buffer) {
    std::string bigger(std::max<std::size_t>(buffer.size() * 2, 4096), '\0');
    std::memcpy(bigger.data(), buffer.data(), buffer.size());
    wipe(buffer.data(), buffer.size());
    buffer.swap(bigger);
}

}  // namespace morvo::platform
