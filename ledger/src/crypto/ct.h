// Constant-time helpers and wiping of secret values.
// Code that handles keys must not branch or index memory on secret data, and must
// not leave secrets behind in memory it releases; these few helpers make both easy
// to do and easy to spot. sodium_memzero is used because the compiler may not
// optimise it away as it may a plain memset before a buffer dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <sodium.h>

namespace morvo::ct {

// Overwrites n bytes at p with zeros in a way the compiler keeps.
inline void wipe(void* p, std::size_t n) { sodium_memzero(p, n); }

// A value that is wiped when it goes out of scope, on every path out.
template <class T>
class Wiped {
public:
    static_assert(std::is_trivially_copyable_v<T>);
    Wiped() = default;
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    ~Wiped() { sodium_memzero(&v_, sizeof(T)); }

    T& operator*() { return v_; }
    const T& operator*() const { return v_; }
    T* operator->() { return &v_; }
    const T* operator->() const { return &v_; }
    T& get() { return v_; }
    const T& get() const { return v_; }

private:
    T v_{};
};

// 1 if x != 0, else 0, without a branch.
inline std::uint32_t nonzero(std::uint32_t x) { return (x | (0u - x)) >> 31; }

// All ones if a == b, else zero, without a branch.
inline std::int32_t equal_mask(std::uint32_t a, std::uint32_t b) {
    return -static_cast<std::int32_t>(nonzero(a ^ b) ^ 1u);
}

// a if mask is all ones, b if it is zero.
inline std::int32_t select(std::int32_t mask, std::int32_t a, std::int32_t b) {
    return b ^ (mask & (a ^ b));
}

}  // namespace morvo::ct
