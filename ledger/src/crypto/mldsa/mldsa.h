// Internals shared by ML-DSA-65 key generation, signing and verification: the
// formatted message M' passed in pieces (so a long message is never copied) and the
// computation of t from rho, s1 and s2.
#pragma once

#include <cstdint>
#include <span>

#include "crypto/mldsa/packing.h"
#include "crypto/mldsa/params.h"
#include "crypto/mldsa/polyvec.h"
#include "ledger/result.h"

namespace morvo::mldsa {

// M' as consecutive pieces: for ML-DSA.Sign, 0 || |ctx| || ctx || M; for the
// internal interface, M' alone.
using MessagePieces = std::span<const std::span<const std::uint8_t>>;

// mu = H(tr || M', 64) (FIPS 204 Algorithm 7 step 6, Algorithm 8 step 7).
void compute_mu(std::uint8_t mu[CRH_BYTES], const std::uint8_t tr[CRH_BYTES], MessagePieces mprime);

// t = NTT^-1(A-hat o NTT(s1)) + s2, then (t1, t0) = Power2Round(t) (FIPS 204
// Algorithm 6 steps 5-6). t0 may be null when only the public key is wanted.
void compute_t1_t0(PolyVecK& t1, PolyVecK* t0, const std::uint8_t rho[SEED_BYTES], const PolyVecL& s1,
                   const PolyVecK& s2);

// ML-DSA.Sign_internal and ML-DSA.Verify_internal on M' in pieces. max_attempts is
// lowered only by the tests, to reach the give-up path.
[[nodiscard]] Result<void> sign_pieces(const std::uint8_t sk[SECRET_KEY_BYTES], MessagePieces mprime,
                                       const std::uint8_t rnd[SEED_BYTES], std::uint8_t sig[SIGNATURE_BYTES],
                                       int max_attempts = MAX_SIGN_ATTEMPTS);
[[nodiscard]] bool verify_pieces(const std::uint8_t pk[PUBLIC_KEY_BYTES], MessagePieces mprime,
                                 std::span<const std::uint8_t> sig);

inline constexpr const char* SECRET_KEY_RANGE_ERROR = "Alg 25: s1 or s2 out of range";

}  // namespace morvo::mldsa
