// ML-DSA NTT and inverse NTT, FIPS 204 Algorithms 41 and 42, in Montgomery form.
// The transforms run on secret polynomials (s1, s2, t0, y, c): they have no branch
// and no memory index that depends on the coefficients.
#include "crypto/mldsa/ntt.h"

#include <array>

#include "crypto/mldsa/reduce.h"

namespace morvo::mldsa {

namespace {

constexpr std::int64_t pow_mod(std::int64_t b, std::int64_t e) {
    std::int64_t r = 1;
    b %= Q;
    while (e > 0) {
        if (e & 1) r = r * b % Q;
        b = b * b % Q;
        e >>= 1;
    }
    return r;
}

constexpr int bitrev8(int k) {
    int r = 0;
    for (int i = 0; i < 8; ++i) r |= ((k >> i) & 1) << (7 - i);
    return r;
}

constexpr std::int32_t centred(std::int64_t a) {
    a %= Q;
    if (a < 0) a += Q;
    return static_cast<std::int32_t>(a > Q / 2 ? a - Q : a);
}

constexpr std::int64_t ZETA = 1753;
constexpr std::int64_t R_MOD_Q = (std::int64_t{1} << 32) % Q;

constexpr std::array<std::int32_t, N> make_zetas() {
    std::array<std::int32_t, N> z{};
    for (int k = 0; k < N; ++k) z[k] = centred(pow_mod(ZETA, bitrev8(k)) * R_MOD_Q);
    return z;
}

// zetas[k] = 2^32 * zeta^BitRev8(k) mod q, centred, with zeta = 1753 the 512th root of
// unity of FIPS 204 (Appendix B); in Montgomery form so montgomery_reduce cancels 2^32.
constexpr std::array<std::int32_t, N> ZETA_TABLE = make_zetas();
static_assert(pow_mod(ZETA, 256) == Q - 1, "1753 is a primitive 512th root of unity mod q");

// 2^64 / 256 mod q: the final scaling by 256^-1 of Algorithm 42, kept in Montgomery
// form (one factor 2^32 cancels the reduction, the other is the "tomont" factor).
constexpr std::int32_t INV_N_MONT =
    centred(pow_mod(256, Q - 2) * R_MOD_Q % Q * R_MOD_Q);

}  // namespace

// One layer of Cooley-Tukey butterflies (Algorithm 41 steps 4-11) with the distance
// len fixed at compile time, so the compiler sees that a[j] and a[j + len] never
// overlap and vectorises every layer it can.
template <int LEN>
inline void ntt_layer(std::int32_t a[N], int& m) {
    for (int start = 0; start < N; start += 2 * LEN) {
        const std::int64_t zeta = ZETA_TABLE[++m];
        for (int j = start; j < start + LEN; ++j) {
            const std::int32_t t = montgomery_reduce(zeta * a[j + LEN]);
            a[j + LEN] = a[j] - t;
            a[j] = a[j] + t;
        }
    }
}

// One layer of Gentleman-Sande butterflies (Algorithm 42 steps 4-11).
template <int LEN>
inline void invntt_layer(std::int32_t a[N], int& m) {
    for (int start = 0; start < N; start += 2 * LEN) {
        const std::int64_t zeta = -ZETA_TABLE[--m];
        for (int j = start; j < start + LEN; ++j) {
            // Sums double at each layer: from |a| < q they stay below 256 q < 2^31.
            const std::int32_t t = a[j];
            const std::int32_t u = a[j + LEN];
            a[j] = t + u;
            a[j + LEN] = montgomery_reduce(zeta * (t - u));
        }
    }
}

MLDSA_BODY void ntt_body(std::int32_t a[N]) {
    int m = 0;
    ntt_layer<128>(a, m);
    ntt_layer<64>(a, m);
    ntt_layer<32>(a, m);
    ntt_layer<16>(a, m);
    ntt_layer<8>(a, m);
    ntt_layer<4>(a, m);
    ntt_layer<2>(a, m);
    ntt_layer<1>(a, m);
}

MLDSA_BODY void invntt_tomont_body(std::int32_t a[N]) {
    int m = N;
    invntt_layer<1>(a, m);
    invntt_layer<2>(a, m);
    invntt_layer<4>(a, m);
    invntt_layer<8>(a, m);
    invntt_layer<16>(a, m);
    invntt_layer<32>(a, m);
    invntt_layer<64>(a, m);
    invntt_layer<128>(a, m);
    for (int j = 0; j < N; ++j) a[j] = montgomery_reduce(static_cast<std::int64_t>(INV_N_MONT) * a[j]);
}

MORVO_TUNED(ntt, "avx2", (std::int32_t a[N]), (a))
MORVO_TUNED(invntt_tomont, "avx2", (std::int32_t a[N]), (a))

}  // namespace morvo::mldsa
