// Modular reduction for ML-DSA coefficients mod q by arithmetic only (Montgomery and
// Barrett-style), never by '%' or a branch, so it is safe on secret values.
#pragma once

#include <cstdint>

#include "crypto/mldsa/params.h"

// The hot loops (NTT, pointwise products) are built twice, plain x86-64 and AVX2
// (which the compiler vectorises), and chosen at run time: the library itself is
// built for baseline x86-64, so this is the only way AVX2 is used.
#include "crypto/cpu_variants.h"
#define MLDSA_BODY [[gnu::always_inline]] static inline

namespace morvo::mldsa {

inline constexpr std::int32_t MONT = -4186625;     // 2^32 mod q, centred
inline constexpr std::int32_t QINV = 58728449;     // q^-1 mod 2^32

static_assert(static_cast<std::uint32_t>(Q) * static_cast<std::uint32_t>(QINV) == 1u);
static_assert(((std::int64_t{1} << 32) - MONT) % Q == 0);

// Montgomery reduction: for |a| <= 2^31 q, returns r = a * 2^-32 mod q with |r| < q.
inline std::int32_t montgomery_reduce(std::int64_t a) {
    // t = a * q^-1 mod 2^32, as a signed value (unsigned arithmetic: it wraps by design)
    const std::int32_t t = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(QINV));
    return static_cast<std::int32_t>((a - static_cast<std::int64_t>(t) * Q) >> 32);
}

// For a <= 2^31 - 2^22 - 1, returns r = a mod q with -6283008 <= r <= 6283008:
// subtracts round(a / 2^23) * q, since q is just below 2^23.
inline std::int32_t reduce32(std::int32_t a) {
    const std::int32_t t = (a + (1 << 22)) >> 23;
    return a - t * Q;
}

// Adds q if a is negative.
inline std::int32_t caddq(std::int32_t a) { return a + ((a >> 31) & Q); }

// The standard representative in [0, q) of a reduced-range a.
inline std::int32_t freeze(std::int32_t a) { return caddq(reduce32(a)); }

}  // namespace morvo::mldsa
