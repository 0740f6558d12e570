// ExpandA, ExpandS, ExpandMask and the matrix-vector product of ML-DSA
// (FIPS 204 Algorithms 32-34). Secret values: rho', rho'' and everything sampled from
// them (s1, s2, y); A-hat and rho are public.
#include "crypto/mldsa/polyvec.h"

#include <cstring>

#include "crypto/ct.h"

namespace morvo::mldsa {

void expand_a(Matrix& a, const std::uint8_t rho[SEED_BYTES]) {
    std::uint8_t seed[SEED_BYTES + 2];
    std::memcpy(seed, rho, SEED_BYTES);
    for (int r = 0; r < K; ++r) {
        for (int s = 0; s < L; ++s) {
            seed[SEED_BYTES] = static_cast<std::uint8_t>(s);
            seed[SEED_BYTES + 1] = static_cast<std::uint8_t>(r);
            rej_ntt_poly(a[r][s], seed);
        }
    }
}

void expand_s(PolyVecL& s1, PolyVecK& s2, const std::uint8_t rhop[CRH_BYTES]) {
    Wiped<std::uint8_t[CRH_BYTES + 2]> seed;
    std::memcpy(*seed, rhop, CRH_BYTES);
    for (int r = 0; r < L + K; ++r) {
        (*seed)[CRH_BYTES] = static_cast<std::uint8_t>(r);  // r < 256: high byte stays 0
        (*seed)[CRH_BYTES + 1] = 0;
        rej_bounded_poly(r < L ? s1[r] : s2[r - L], *seed);
    }
}

void expand_mask(PolyVecL& y, const std::uint8_t rhopp[CRH_BYTES], std::uint16_t kappa) {
    for (int r = 0; r < L; ++r) poly_expand_mask(y[r], rhopp, static_cast<std::uint16_t>(kappa + r));
}

void matrix_pointwise_montgomery(PolyVecK& t, const Matrix& a, const PolyVecL& v) {
    for (int i = 0; i < K; ++i) {
        poly_pointwise_montgomery(t[i], a[i][0], v[0]);
        for (int j = 1; j < L; ++j) poly_pointwise_acc_montgomery(t[i], a[i][j], v[j]);
        poly_reduce(t[i]);
    }
}

}  // namespace morvo::mldsa
