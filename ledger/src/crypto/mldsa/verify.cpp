// ML-DSA-65 verification, FIPS 204 Algorithms 3 (ML-DSA.Verify) and 8 (Verify_internal).
// Everything here is public (key, message, signature), so it may branch freely.
#include <sodium.h>

#include <cstring>

#include "crypto/keccak.h"
#include "crypto/mldsa/mldsa.h"
#include "crypto/mldsa/rounding.h"
#include "ledger/mldsa65.h"

namespace morvo::mldsa {

// Checks run cheapest first: length, decoding and the z bound each return false before any hashing
// or NTT work, and the final challenge hash comparison alone decides acceptance.
bool verify_pieces(const std::uint8_t pk[PUBLIC_KEY_BYTES], MessagePieces mprime,
                   std::span<const std::uint8_t> sig) {
    // sig_decode reads sig.data() as a full signature, so the length must be checked first.
    if (sig.size() != SIGNATURE_BYTES) return false;
    std::uint8_t rho[SEED_BYTES];
    PolyVecK t1;
    pk_decode(rho, t1, pk);
    std::uint8_t ctilde[CTILDE_BYTES];
    PolyVecL z;
    PolyVecK h;
    if (!sig_decode(ctilde, z, h, sig.data())) return false;
    // This is the same gamma1 - beta bound the signer enforces before publishing z.
    if (vec_chknorm(z, GAMMA1 - BETA) != 0) return false;

    // tr = H(pk, 64); mu = H(tr || M', 64)
    std::uint8_t tr[CRH_BYTES];
    // tr is recomputed from pk here rather than taken from the caller.
    crypto::shake256({pk, PUBLIC_KEY_BYTES}, {tr, CRH_BYTES});
    std::uint8_t mu[CRH_BYTES];
    compute_mu(mu, tr, mprime);

    // w'approx = NTT^-1(A-hat o NTT(z) - NTT(c) o NTT(t1 * 2^d))
    Matrix a;
    expand_a(a, rho);
    Poly c;
    sample_in_ball(c, ctilde);
    poly_ntt(c);
    vec_ntt(z);
    PolyVecK w;
    matrix_pointwise_montgomery(w, a, z);
    // For each row, t1 * 2^d enters the NTT domain, is multiplied by c and subtracted from A z.
    // caddq then brings the result into [0, q), the range decompose in use_hint requires.
    for (int i = 0; i < K; ++i) {
        poly_shiftl(t1[i]);
        poly_ntt(t1[i]);
        poly_pointwise_montgomery(t1[i], c, t1[i]);
        poly_sub(w[i], w[i], t1[i]);
        poly_reduce(w[i]);
        poly_invntt_tomont(w[i]);
        poly_caddq(w[i]);
        // w1' = UseHint(h, w'approx)
        poly_use_hint(w[i], w[i], h[i]);
    }

    // c~' = H(mu || w1Encode(w1'), lambda/4), compared with c~
    std::uint8_t w1_packed[K * POLY_W1_BYTES];
    w1_encode(w1_packed, w);
    std::uint8_t ctilde2[CTILDE_BYTES];
    crypto::Shake256 hash;
    hash.absorb(mu, CRH_BYTES);
    hash.absorb(w1_packed, sizeof w1_packed);
    hash.squeeze(ctilde2, CTILDE_BYTES);
    // sodium_memcmp compares in time independent of where the bytes differ.
    return sodium_memcmp(ctilde, ctilde2, CTILDE_BYTES) == 0;
}

}  // namespace morvo::mldsa

namespace morvo::mldsa65 {

bool verify_internal(const std::uint8_t pk[PUBLIC_KEY_BYTES], std::span<const std::uint8_t> mprime,
                     std::span<const std::uint8_t> sig) {
    const std::span<const std::uint8_t> pieces[] = {mprime};
    return mldsa::verify_pieces(pk, pieces, sig);
}

bool verify(const std::uint8_t pk[PUBLIC_KEY_BYTES], std::span<const std::uint8_t> msg,
            std::span<const std::uint8_t> ctx, std::span<const std::uint8_t> sig) {
    // The context length must fit the single length byte of M'.
    if (ctx.size() > 255) return false;
    // The bytes {0, |ctx|} match the head that sign prepends, so a signature from sign verifies
    // here.
    const std::uint8_t head[2] = {0, static_cast<std::uint8_t>(ctx.size())};
    const std::span<const std::uint8_t> pieces[] = {head, ctx, msg};
    return mldsa::verify_pieces(pk, pieces, sig);
}

}  // namespace morvo::mldsa65
