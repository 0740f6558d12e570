// ML-DSA-65 (FIPS 204): the operations the wallet and the node tool need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ledger/result.h"

namespace morvo::mldsa65 {

inline constexpr std::size_t SEED_BYTES = 32;
inline constexpr std::size_t RND_BYTES = 32;
inline constexpr std::size_t PUBLIC_KEY_BYTES = 1952;
inline constexpr std::size_t SECRET_KEY_BYTES = 4032;
inline constexpr std::size_t SIGNATURE_BYTES = 3309;

// FIPS 204 Algorithm 6, ML-DSA.KeyGen_internal.
void keygen_internal(const std::uint8_t seed[SEED_BYTES], std::uint8_t pk[PUBLIC_KEY_BYTES],
                     std::uint8_t sk[SECRET_KEY_BYTES]);

// skDecode (Algorithm 25) as a validity check: "Alg 25: s1 or s2 out of range".
[[nodiscard]] Result<void> check_secret_key(const std::uint8_t sk[SECRET_KEY_BYTES]);

// The public key that KeyGen_internal gives for the rho, s1, s2 inside sk
// (expand A, t = A*s1 + s2, Power2Round, pkEncode). Fails as check_secret_key does.
[[nodiscard]] Result<void> public_key_from_secret(const std::uint8_t sk[SECRET_KEY_BYTES],
                                                  std::uint8_t pk[PUBLIC_KEY_BYTES]);

// Algorithm 7, ML-DSA.Sign_internal, on the already formatted message M'.
// Fails with "ML-DSA.Sign: too many attempts" after 814 rejections; sig is then zeroed.
[[nodiscard]] Result<void> sign_internal(const std::uint8_t sk[SECRET_KEY_BYTES],
                                         std::span<const std::uint8_t> mprime,
                                         const std::uint8_t rnd[RND_BYTES],
                                         std::uint8_t sig[SIGNATURE_BYTES]);

// Algorithm 2, ML-DSA.Sign (pure), with context and the given rnd (all zero for
// the deterministic variant). Contexts longer than 255 bytes are refused.
[[nodiscard]] Result<void> sign(const std::uint8_t sk[SECRET_KEY_BYTES],
                                std::span<const std::uint8_t> msg,
                                std::span<const std::uint8_t> ctx,
                                const std::uint8_t rnd[RND_BYTES],
                                std::uint8_t sig[SIGNATURE_BYTES]);

// Algorithm 8, ML-DSA.Verify_internal, on M'.
[[nodiscard]] bool verify_internal(const std::uint8_t pk[PUBLIC_KEY_BYTES],
                                   std::span<const std::uint8_t> mprime,
                                   std::span<const std::uint8_t> sig);

// Algorithm 3, ML-DSA.Verify (pure), with context.
[[nodiscard]] bool verify(const std::uint8_t pk[PUBLIC_KEY_BYTES],
                          std::span<const std::uint8_t> msg,
                          std::span<const std::uint8_t> ctx,
                          std::span<const std::uint8_t> sig);

}  // namespace morvo::mldsa65
