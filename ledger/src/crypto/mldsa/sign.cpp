// ML-DSA-65 signing, FIPS 204 Algorithms 2 (ML-DSA.Sign) and 7 (Sign_internal).
// Secret values: K, s1, s2, t0 and their NTT forms, rho'', and per attempt y, w, w0,
// w1, c~, c, cs1, cs2, ct0, z and h until the attempt is accepted. They live in
// Wiped storage, wiped on every way out. Branches are taken only on the rejection
// decisions (which check turned an attempt down, which attempt was accepted): a
// rejected attempt is thrown away and the accepted one is published. Each check itself
// looks at every coefficient, with no early exit.
#include <cstring>

#include "crypto/ct.h"
#include "crypto/keccak.h"
#include "crypto/mldsa/mldsa.h"
#include "crypto/mldsa/rounding.h"
#include "ledger/mldsa65.h"

namespace morvo::mldsa {

void compute_mu(std::uint8_t mu[CRH_BYTES], const std::uint8_t tr[CRH_BYTES], MessagePieces mprime) {
    crypto::Shake256 h;
    h.absorb(tr, CRH_BYTES);
    for (auto piece : mprime) h.absorb(piece);
    h.squeeze(mu, CRH_BYTES);
}

namespace {

// The secret key in the NTT domain, computed once per signature.
struct NttKey {
    PolyVecL s1_hat;
    PolyVecK s2_hat;
    PolyVecK t0_hat;
};

// The working values of one attempt of the loop in Algorithm 7.
struct Attempt {
    PolyVecL y;
    PolyVecL z;
    PolyVecK w;
    PolyVecK w0;
    PolyVecK w1;
    PolyVecK cs2;
    PolyVecK r0;
    PolyVecK ct0;
    PolyVecK h;
    Poly r1;  // high bits of w - cs2, not needed beyond Decompose
    Poly c;
    std::uint8_t w1_packed[K * POLY_W1_BYTES];
    std::uint8_t ctilde[CTILDE_BYTES];
};

// One pass of the loop body of FIPS 204 Algorithm 7 (steps 11-31) with counter
// kappa. True if the attempt is accepted; the signature is then in sig.
bool attempt(Attempt& at, const NttKey& key, const Matrix& a, const std::uint8_t mu[CRH_BYTES],
             const std::uint8_t rhopp[CRH_BYTES], std::uint16_t kappa, std::uint8_t sig[SIGNATURE_BYTES]) {
    // y = ExpandMask(rho'', kappa); w = NTT^-1(A-hat o NTT(y)); w1 = HighBits(w)
    expand_mask(at.y, rhopp, kappa);
    at.z = at.y;
    vec_ntt(at.z);
    matrix_pointwise_montgomery(at.w, a, at.z);
    vec_invntt_tomont(at.w);
    vec_caddq(at.w);
    for (int i = 0; i < K; ++i) poly_decompose(at.w1[i], at.w0[i], at.w[i]);

    // c~ = H(mu || w1Encode(w1), lambda/4); c = SampleInBall(c~)
    w1_encode(at.w1_packed, at.w1);
    {
        crypto::Shake256 h;
        h.absorb(mu, CRH_BYTES);
        h.absorb(at.w1_packed, sizeof at.w1_packed);
        h.squeeze(at.ctilde, CTILDE_BYTES);
    }
    sample_in_ball(at.c, at.ctilde);
    poly_ntt(at.c);

    // z = y + <<c s1>>; reject if ||z|| >= gamma1 - beta
    vec_pointwise_poly_montgomery(at.z, at.c, key.s1_hat);
    vec_invntt_tomont(at.z);
    vec_reduce(at.z);
    vec_add(at.z, at.z, at.y);
    if (ct::declassified(vec_chknorm(at.z, GAMMA1 - BETA)) != 0) return false;

    // r0 = LowBits(w - <<c s2>>); reject if ||r0|| >= gamma2 - beta. From here on w
    // holds w - cs2, in [0, q).
    vec_pointwise_poly_montgomery(at.cs2, at.c, key.s2_hat);
    vec_invntt_tomont(at.cs2);
    vec_reduce(at.cs2);
    vec_sub(at.w, at.w, at.cs2);
    vec_freeze(at.w);
    for (int i = 0; i < K; ++i) poly_decompose(at.r1, at.r0[i], at.w[i]);
    if (ct::declassified(vec_chknorm(at.r0, GAMMA2 - BETA)) != 0) return false;

    // <<c t0>>; reject if ||ct0|| >= gamma2
    vec_pointwise_poly_montgomery(at.ct0, at.c, key.t0_hat);
    vec_invntt_tomont(at.ct0);
    vec_reduce(at.ct0);
    if (ct::declassified(vec_chknorm(at.ct0, GAMMA2)) != 0) return false;

    // h = MakeHint(-ct0, w - cs2 + ct0); reject if it has more than omega ones
    std::uint32_t ones = 0;
    for (int i = 0; i < K; ++i) {
        poly_add(at.ct0[i], at.w[i], at.ct0[i]);  // w - cs2 + ct0
        poly_freeze(at.ct0[i]);
        ones += poly_make_hint(at.h[i], at.ct0[i], at.w[i]);
    }
    if (ct::declassified(ones > static_cast<std::uint32_t>(OMEGA))) return false;

    // Accepted: c~, z and h are the signature, public from here on.
    ct::declassify(&at.h, sizeof at.h);
    sig_encode(sig, at.ctilde, at.z, at.h);
    return true;
}

}  // namespace

Result<void> sign_pieces(const std::uint8_t sk[SECRET_KEY_BYTES], MessagePieces mprime,
                         const std::uint8_t rnd[SEED_BYTES], std::uint8_t sig[SIGNATURE_BYTES], int max_attempts) {
    Wiped<SecretKey> key;
    if (ct::declassified(sk_decode(*key, sk)) != 0) {
        std::memset(sig, 0, SIGNATURE_BYTES);
        return fail(SECRET_KEY_RANGE_ERROR);
    }
    ct::declassify(key->rho, SEED_BYTES);  // part of the public key
    // mu = H(tr || M', 64); rho'' = H(K || rnd || mu, 64)
    std::uint8_t mu[CRH_BYTES];
    compute_mu(mu, key->tr, mprime);
    Wiped<std::uint8_t[CRH_BYTES]> rhopp;
    {
        crypto::Shake256 h;
        h.absorb(key->key, SEED_BYTES);
        h.absorb(rnd, SEED_BYTES);
        h.absorb(mu, CRH_BYTES);
        h.squeeze(*rhopp, CRH_BYTES);
    }
    Wiped<NttKey> ntt_key;
    ntt_key->s1_hat = key->s1;
    ntt_key->s2_hat = key->s2;
    ntt_key->t0_hat = key->t0;
    vec_ntt(ntt_key->s1_hat);
    vec_ntt(ntt_key->s2_hat);
    vec_ntt(ntt_key->t0_hat);
    Matrix a;  // public
    expand_a(a, key->rho);

    Wiped<Attempt> at;
    for (int n = 0; n < max_attempts; ++n) {
        if (attempt(*at, *ntt_key, a, mu, *rhopp, static_cast<std::uint16_t>(n * L), sig)) return {};
    }
    std::memset(sig, 0, SIGNATURE_BYTES);
    return fail("ML-DSA.Sign: too many attempts");
}

}  // namespace morvo::mldsa

namespace morvo::mldsa65 {

Result<void> sign_internal(const std::uint8_t sk[SECRET_KEY_BYTES], std::span<const std::uint8_t> mprime,
                           const std::uint8_t rnd[RND_BYTES], std::uint8_t sig[SIGNATURE_BYTES]) {
    const std::span<const std::uint8_t> pieces[] = {mprime};
    return mldsa::sign_pieces(sk, pieces, rnd, sig);
}

Result<void> sign(const std::uint8_t sk[SECRET_KEY_BYTES], std::span<const std::uint8_t> msg,
                  std::span<const std::uint8_t> ctx, const std::uint8_t rnd[RND_BYTES],
                  std::uint8_t sig[SIGNATURE_BYTES]) {
    if (ctx.size() > 255) {
        std::memset(sig, 0, SIGNATURE_BYTES);
        return fail("ML-DSA.Sign: context is longer than 255 bytes");
    }
    // M' = IntegerToBytes(0, 1) || IntegerToBytes(|ctx|, 1) || ctx || M
    const std::uint8_t head[2] = {0, static_cast<std::uint8_t>(ctx.size())};
    const std::span<const std::uint8_t> pieces[] = {head, ctx, msg};
    return mldsa::sign_pieces(sk, pieces, rnd, sig);
}

}  // namespace morvo::mldsa65
