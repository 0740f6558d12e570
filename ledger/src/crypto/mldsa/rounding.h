// Rounding of ML-DSA coefficients: Power2Round, Decompose, MakeHint and UseHint
// (FIPS 204 Algorithms 35, 36, 39 and 40) for gamma2 = (q-1)/32. The scalar forms are
// branch-free because power2round, decompose and make_hint run on secret values.
#pragma once

#include <cstdint>

#include "crypto/mldsa/params.h"
#include "crypto/mldsa/poly.h"

namespace morvo::mldsa {

static_assert(GAMMA2 == (Q - 1) / 32, "decompose below is written for gamma2 = (q-1)/32");

// FIPS 204 Algorithm 35, Power2Round: a = a1 * 2^d + a0 with -2^(d-1) < a0 <= 2^(d-1).
// Takes a in [0, q); returns a1 and stores a0.
inline std::int32_t power2round(std::int32_t* a0, std::int32_t a) {
    const std::int32_t a1 = (a + (1 << (D - 1)) - 1) >> D;
    *a0 = a - (a1 << D);
    return a1;
}

// FIPS 204 Algorithm 36, Decompose: a = a1 * 2 gamma2 + a0 with -gamma2 < a0 <= gamma2,
// except that a1 = 16 wraps to 0 with a0 lowered by one (the q-1 case). Takes a in [0, q).
// a1 = round(a / 2 gamma2) is computed as round(ceil(a / 128) * 1025 / 2^22), since
// 2 gamma2 = 128 * 4092 and 2^22 / 1025 is 4092 to within 0.004; the tests check every a.
inline std::int32_t decompose(std::int32_t* a0, std::int32_t a) {
    std::int32_t a1 = (a + 127) >> 7;
    a1 = (a1 * 1025 + (1 << 21)) >> 22;
    a1 &= 15;
    std::int32_t r0 = a - a1 * 2 * GAMMA2;
    r0 -= (((Q - 1) / 2 - r0) >> 31) & Q;  // the wrap: a0 = a - q when a1 became 0
    *a0 = r0;
    return a1;
}

// FIPS 204 Algorithm 37, HighBits.
inline std::int32_t high_bits(std::int32_t a) {
    std::int32_t a0;
    return decompose(&a0, a);
}

// FIPS 204 Algorithm 40, UseHint (public values only: used in verification).
inline std::int32_t use_hint(std::int32_t a, std::int32_t hint) {
    std::int32_t a0;
    const std::int32_t a1 = decompose(&a0, a);
    if (hint == 0) return a1;
    return a0 > 0 ? (a1 + 1) & 15 : (a1 - 1) & 15;
}

// Polynomial forms. Inputs are standard representatives in [0, q).
// Power2Round on each coefficient: a becomes a1, a0 receives the low parts.
void poly_power2round(Poly& a1, Poly& a0, const Poly& a);
// Decompose on each coefficient.
void poly_decompose(Poly& a1, Poly& a0, const Poly& a);
// FIPS 204 Algorithm 39, MakeHint(z, r) with r = a and r + z = b, as
// h = [HighBits(a) != HighBits(b)]. Returns the number of ones, without a branch.
std::uint32_t poly_make_hint(Poly& h, const Poly& a, const Poly& b);
void poly_use_hint(Poly& out, const Poly& a, const Poly& h);

}  // namespace morvo::mldsa
