// Polynomials of ML-DSA (in Z_q[X]/(X^256 + 1)): arithmetic, the norm check and the
// samplers RejNTTPoly, RejBoundedPoly, ExpandMask's rows and SampleInBall (FIPS 204
// Algorithms 29 to 31 and 34).
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/mldsa/params.h"

namespace morvo::mldsa {

struct Poly {
    alignas(32) std::int32_t c[N];
};

void poly_add(Poly& r, const Poly& a, const Poly& b);
void poly_sub(Poly& r, const Poly& a, const Poly& b);
void poly_shiftl(Poly& a);             // a * 2^d
void poly_reduce(Poly& a);             // reduce32 on each coefficient
void poly_caddq(Poly& a);              // caddq on each coefficient
void poly_freeze(Poly& a);             // into [0, q)
void poly_ntt(Poly& a);
void poly_invntt_tomont(Poly& a);
// Coefficient-wise product in the NTT domain, times 2^-32.
void poly_pointwise_montgomery(Poly& r, const Poly& a, const Poly& b);
// r += a * b * 2^-32, lazily: no reduction of the sum.
void poly_pointwise_acc_montgomery(Poly& r, const Poly& a, const Poly& b);

// 1 if some coefficient (reduced, centred) has |a_i| >= bound, else 0. Looks at every
// coefficient: no early exit, so the time does not depend on where a large one sits.
std::uint32_t poly_chknorm(const Poly& a, std::int32_t bound);

// FIPS 204 Algorithm 30, RejNTTPoly: a uniform polynomial in the NTT domain from the
// 34-byte seed rho || s || r (public).
void rej_ntt_poly(Poly& a, const std::uint8_t seed[SEED_BYTES + 2]);

// FIPS 204 Algorithm 31, RejBoundedPoly with eta = 4, from the 66-byte seed rho' || r.
void rej_bounded_poly(Poly& a, const std::uint8_t seed[CRH_BYTES + 2]);

// One row of FIPS 204 Algorithm 34, ExpandMask: y = gamma1 - BitUnpack of
// H(rho'' || nonce, 640), nonce being kappa + r as two little-endian bytes.
void poly_expand_mask(Poly& y, const std::uint8_t rhopp[CRH_BYTES], std::uint16_t nonce);

// FIPS 204 Algorithm 29, SampleInBall: tau coefficients of +-1 from c~.
void sample_in_ball(Poly& c, const std::uint8_t ctilde[CTILDE_BYTES]);

}  // namespace morvo::mldsa
