// Vectors of ML-DSA polynomials (length L or K), the matrix A and the expansions
// ExpandA, ExpandS and ExpandMask (FIPS 204 Algorithms 32 to 34).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "crypto/mldsa/params.h"
#include "crypto/mldsa/poly.h"

namespace morvo::mldsa {

template <std::size_t LEN>
using PolyVec = std::array<Poly, LEN>;
using PolyVecL = PolyVec<L>;
using PolyVecK = PolyVec<K>;
using Matrix = std::array<PolyVecL, K>;  // A-hat, in the NTT domain

// FIPS 204 Algorithm 32, ExpandA: A-hat[r][s] = RejNTTPoly(rho || s || r).
void expand_a(Matrix& a, const std::uint8_t rho[SEED_BYTES]);

// FIPS 204 Algorithm 33, ExpandS: s1[r] from nonce r, s2[r] from nonce r + L.
void expand_s(PolyVecL& s1, PolyVecK& s2, const std::uint8_t rhop[CRH_BYTES]);

// FIPS 204 Algorithm 34, ExpandMask: y[r] from nonce kappa + r.
void expand_mask(PolyVecL& y, const std::uint8_t rhopp[CRH_BYTES], std::uint16_t kappa);

// t = A-hat * v in the NTT domain (Montgomery products, lazily summed, then reduced).
void matrix_pointwise_montgomery(PolyVecK& t, const Matrix& a, const PolyVecL& v);

template <std::size_t LEN>
void vec_ntt(PolyVec<LEN>& v) {
    for (auto& p : v) poly_ntt(p);
}
template <std::size_t LEN>
void vec_invntt_tomont(PolyVec<LEN>& v) {
    for (auto& p : v) poly_invntt_tomont(p);
}
template <std::size_t LEN>
void vec_reduce(PolyVec<LEN>& v) {
    for (auto& p : v) poly_reduce(p);
}
template <std::size_t LEN>
void vec_caddq(PolyVec<LEN>& v) {
    for (auto& p : v) poly_caddq(p);
}
template <std::size_t LEN>
void vec_freeze(PolyVec<LEN>& v) {
    for (auto& p : v) poly_freeze(p);
}
template <std::size_t LEN>
void vec_add(PolyVec<LEN>& r, const PolyVec<LEN>& a, const PolyVec<LEN>& b) {
    for (std::size_t i = 0; i < LEN; ++i) poly_add(r[i], a[i], b[i]);
}
template <std::size_t LEN>
void vec_sub(PolyVec<LEN>& r, const PolyVec<LEN>& a, const PolyVec<LEN>& b) {
    for (std::size_t i = 0; i < LEN; ++i) poly_sub(r[i], a[i], b[i]);
}
// r[i] = c * v[i] in the NTT domain.
template <std::size_t LEN>
void vec_pointwise_poly_montgomery(PolyVec<LEN>& r, const Poly& c, const PolyVec<LEN>& v) {
    for (std::size_t i = 0; i < LEN; ++i) poly_pointwise_montgomery(r[i], c, v[i]);
}
// 1 if any coefficient has |a| >= bound; every coefficient is examined.
template <std::size_t LEN>
std::uint32_t vec_chknorm(const PolyVec<LEN>& v, std::int32_t bound) {
    std::uint32_t bad = 0;
    for (const auto& p : v) bad |= poly_chknorm(p, bound);
    return bad;
}

}  // namespace morvo::mldsa
