// ML-DSA-65 key generation (FIPS 204 Algorithm 6, KeyGen_internal), the public key of
// a secret key, and the secret key's validity check (skDecode, Algorithm 25).
// Secret values: the seed xi, rho', K, s1, s2, t0 and everything derived from them
// but t1; all are held in Wiped and wiped on every way out.
#include <cstring>

#include "crypto/ct.h"
#include "crypto/keccak.h"
#include "crypto/mldsa/mldsa.h"
#include "crypto/mldsa/rounding.h"
#include "ledger/mldsa65.h"

namespace morvo::mldsa {

void compute_t1_t0(PolyVecK& t1, PolyVecK* t0, const std::uint8_t rho[SEED_BYTES], const PolyVecL& s1,
                   const PolyVecK& s2) {
    Matrix a;  // public
    expand_a(a, rho);
    Wiped<PolyVecL> s1_hat;
    *s1_hat = s1;
    vec_ntt(*s1_hat);
    Wiped<PolyVecK> t;
    matrix_pointwise_montgomery(*t, a, *s1_hat);
    vec_invntt_tomont(*t);
    vec_add(*t, *t, s2);
    vec_freeze(*t);
    Wiped<Poly> low;
    for (int i = 0; i < K; ++i) {
        poly_power2round(t1[i], *low, (*t)[i]);
        if (t0 != nullptr) (*t0)[i] = *low;
    }
}

}  // namespace morvo::mldsa

namespace morvo::mldsa65 {

using namespace morvo::mldsa;

static_assert(mldsa65::PUBLIC_KEY_BYTES == mldsa::PUBLIC_KEY_BYTES);
static_assert(mldsa65::SECRET_KEY_BYTES == mldsa::SECRET_KEY_BYTES);
static_assert(mldsa65::SIGNATURE_BYTES == mldsa::SIGNATURE_BYTES);
static_assert(mldsa65::SEED_BYTES == mldsa::SEED_BYTES && mldsa65::RND_BYTES == mldsa::SEED_BYTES);

void keygen_internal(const std::uint8_t seed[SEED_BYTES], std::uint8_t pk[PUBLIC_KEY_BYTES],
                     std::uint8_t sk[SECRET_KEY_BYTES]) {
    // (rho, rho', K) = H(xi || k || l, 128)
    Wiped<std::uint8_t[2 * SEED_BYTES + CRH_BYTES]> expanded;
    {
        crypto::Shake256 h;
        h.absorb(seed, SEED_BYTES);
        const std::uint8_t kl[2] = {K, L};
        h.absorb(kl, 2);
        h.squeeze(*expanded, sizeof *expanded);
    }
    const std::uint8_t* rho = *expanded;
    ct::declassify(rho, SEED_BYTES);  // part of the public key
    const std::uint8_t* rhop = *expanded + SEED_BYTES;
    const std::uint8_t* key = *expanded + SEED_BYTES + CRH_BYTES;

    Wiped<SecretKey> sk_parts;
    std::memcpy(sk_parts->rho, rho, SEED_BYTES);
    std::memcpy(sk_parts->key, key, SEED_BYTES);
    expand_s(sk_parts->s1, sk_parts->s2, rhop);
    PolyVecK t1;
    compute_t1_t0(t1, &sk_parts->t0, rho, sk_parts->s1, sk_parts->s2);
    pk_encode(pk, rho, t1);
    crypto::shake256({pk, PUBLIC_KEY_BYTES}, {sk_parts->tr, CRH_BYTES});
    sk_encode(sk, *sk_parts);
}

Result<void> check_secret_key(const std::uint8_t sk[SECRET_KEY_BYTES]) {
    Wiped<SecretKey> parts;
    // Whether the key is valid is the public outcome of loading it.
    if (ct::declassified(sk_decode(*parts, sk)) != 0) return fail(SECRET_KEY_RANGE_ERROR);
    return {};
}

Result<void> public_key_from_secret(const std::uint8_t sk[SECRET_KEY_BYTES], std::uint8_t pk[PUBLIC_KEY_BYTES]) {
    Wiped<SecretKey> parts;
    if (ct::declassified(sk_decode(*parts, sk)) != 0) {
        std::memset(pk, 0, PUBLIC_KEY_BYTES);
        return fail(SECRET_KEY_RANGE_ERROR);
    }
    ct::declassify(parts->rho, SEED_BYTES);  // part of the public key
    PolyVecK t1;
    compute_t1_t0(t1, nullptr, parts->rho, parts->s1, parts->s2);
    pk_encode(pk, parts->rho, t1);
    return {};
}

}  // namespace morvo::mldsa65
