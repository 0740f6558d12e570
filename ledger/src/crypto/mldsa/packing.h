// Byte encodings of ML-DSA-65 keys and signatures (FIPS 204 Algorithms 16-28):
// pkEncode/pkDecode, skEncode/skDecode, sigEncode/sigDecode and w1Encode.
#pragma once

#include <cstdint>

#include "crypto/mldsa/params.h"
#include "crypto/mldsa/polyvec.h"

namespace morvo::mldsa {

// The decoded secret key. Everything in it but rho and tr is secret: hold it in
// Wiped so it is wiped on every way out.
struct SecretKey {
    std::uint8_t rho[SEED_BYTES];
    std::uint8_t key[SEED_BYTES];  // K
    std::uint8_t tr[CRH_BYTES];
    PolyVecL s1;
    PolyVecK s2;
    PolyVecK t0;
};

// FIPS 204 Algorithm 22, pkEncode(rho, t1).
void pk_encode(std::uint8_t pk[PUBLIC_KEY_BYTES], const std::uint8_t rho[SEED_BYTES], const PolyVecK& t1);
// FIPS 204 Algorithm 23, pkDecode.
void pk_decode(std::uint8_t rho[SEED_BYTES], PolyVecK& t1, const std::uint8_t pk[PUBLIC_KEY_BYTES]);

// FIPS 204 Algorithm 24, skEncode. s1 and s2 are centred in [-eta, eta], t0 in
// (-2^(d-1), 2^(d-1)].
void sk_encode(std::uint8_t sk[SECRET_KEY_BYTES], const SecretKey& key);
// FIPS 204 Algorithm 25, skDecode. Returns 1 if some 4-bit group of s1 or s2 is above
// 2 eta = 8 (a coefficient below -eta), else 0; every group is decoded either way and
// the flag is gathered without a branch.
std::uint32_t sk_decode(SecretKey& key, const std::uint8_t sk[SECRET_KEY_BYTES]);

// FIPS 204 Algorithm 26, sigEncode(c~, z, h); z centred, h of 0/1 with at most OMEGA ones.
void sig_encode(std::uint8_t sig[SIGNATURE_BYTES], const std::uint8_t ctilde[CTILDE_BYTES],
                const PolyVecL& z, const PolyVecK& h);
// FIPS 204 Algorithm 27, sigDecode, with HintBitUnpack (Algorithm 21). False if the
// hint encoding is malformed.
[[nodiscard]] bool sig_decode(std::uint8_t ctilde[CTILDE_BYTES], PolyVecL& z, PolyVecK& h,
                              const std::uint8_t sig[SIGNATURE_BYTES]);

// FIPS 204 Algorithm 28, w1Encode: w1 coefficients in [0, 15], four bits each.
void w1_encode(std::uint8_t out[K * POLY_W1_BYTES], const PolyVecK& w1);

}  // namespace morvo::mldsa
