// Constant-time helpers. Code that handles keys must not branch or index memory
// on secret data; these few helpers make that easy to do and easy to spot. Secrets
// are wiped with the holders of ledger/wiped.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <sodium.h>

#ifdef MORVO_CT_TEST
#include <valgrind/memcheck.h>
#endif

#include "ledger/wiped.h"

namespace morvo::ct {

// Hooks for the constant-time test (tests/constant_time.cpp), which runs the library
// under valgrind's memcheck with the secret inputs marked undefined, so that memcheck
// reports every branch and every memory address that depends on a secret.
// declassify marks bytes whose value may be known (a rejection decision, whether a
// key is valid, a public output) before code branches on them; classify marks fresh
// secret bytes from the operating system undefined. Outside the test's own build of
// the library (MORVO_CT_TEST) both compile to nothing.
inline void declassify([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#ifdef MORVO_CT_TEST
    (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
#endif
}

inline void classify([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#ifdef MORVO_CT_TEST
    (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#endif
}

// v, declassified.
template <class T>
T declassified(T v) {
    declassify(&v, sizeof v);
    return v;
}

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
