// ML-DSA-65 parameters (FIPS 204 Table 1) and the byte sizes of its encodings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvo::mldsa {

inline constexpr int N = 256;                     // coefficients per polynomial
inline constexpr std::int32_t Q = 8380417;        // 2^23 - 2^13 + 1
inline constexpr int D = 13;                      // bits dropped from t
inline constexpr int TAU = 49;                    // nonzero coefficients of c
inline constexpr int LAMBDA = 192;                // collision strength of c~
inline constexpr std::int32_t GAMMA1 = 1 << 19;   // range of the mask y
inline constexpr std::int32_t GAMMA2 = (Q - 1) / 32;  // 261888, low-order rounding range
inline constexpr int K = 6;                       // rows of A
inline constexpr int L = 5;                       // columns of A
inline constexpr std::int32_t ETA = 4;            // range of s1, s2
inline constexpr std::int32_t BETA = TAU * ETA;   // 196
inline constexpr int OMEGA = 55;                  // most ones in the hint

inline constexpr std::size_t SEED_BYTES = 32;     // xi, rho, K, rnd
inline constexpr std::size_t CRH_BYTES = 64;      // rho', tr, mu
inline constexpr std::size_t CTILDE_BYTES = LAMBDA / 4;  // 48

// Packed polynomials: t1 in 10 bits, t0 in 13, s1/s2 in 4 (eta = 4),
// z in 20 (gamma1 = 2^19), w1 in 4 ((q-1)/(2 gamma2) = 16 values).
inline constexpr std::size_t POLY_T1_BYTES = N * 10 / 8;   // 320
inline constexpr std::size_t POLY_T0_BYTES = N * 13 / 8;   // 416
inline constexpr std::size_t POLY_ETA_BYTES = N * 4 / 8;   // 128
inline constexpr std::size_t POLY_Z_BYTES = N * 20 / 8;    // 640
inline constexpr std::size_t POLY_W1_BYTES = N * 4 / 8;    // 128

inline constexpr std::size_t PUBLIC_KEY_BYTES = SEED_BYTES + K * POLY_T1_BYTES;
inline constexpr std::size_t SECRET_KEY_BYTES =
    2 * SEED_BYTES + CRH_BYTES + (L + K) * POLY_ETA_BYTES + K * POLY_T0_BYTES;
inline constexpr std::size_t SIGNATURE_BYTES = CTILDE_BYTES + L * POLY_Z_BYTES + OMEGA + K;

static_assert(PUBLIC_KEY_BYTES == 1952);
static_assert(SECRET_KEY_BYTES == 4032);
static_assert(SIGNATURE_BYTES == 3309);

// FIPS 204 allows an unbounded rejection loop; ours gives up after this many
// attempts. ML-DSA-65 expects 5.1 attempts per signature (FIPS 204 Table 1), so
// each is rejected with probability 1 - 1/5.1 and k of them in a row with
// (1 - 1/5.1)^k: 2^-255.99 for k = 813, 2^-256.31 for k = 814, the first k that
// makes giving up less likely than 2^-256.
inline constexpr int MAX_SIGN_ATTEMPTS = 814;

}  // namespace morvo::mldsa
