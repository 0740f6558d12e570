// Power2Round, Decompose, MakeHint and UseHint on whole polynomials (FIPS 204
// Algorithms 35, 36, 39 and 40). Secret values: the inputs of the first three in
// signing and key generation; hence no branch on coefficients there.
#include "crypto/mldsa/rounding.h"

#include "crypto/ct.h"

namespace morvo::mldsa {

void poly_power2round(Poly& a1, Poly& a0, const Poly& a) {
    for (int i = 0; i < N; ++i) a1.c[i] = power2round(&a0.c[i], a.c[i]);
}

void poly_decompose(Poly& a1, Poly& a0, const Poly& a) {
    for (int i = 0; i < N; ++i) a1.c[i] = decompose(&a0.c[i], a.c[i]);
}

std::uint32_t poly_make_hint(Poly& h, const Poly& a, const Poly& b) {
    std::uint32_t ones = 0;
    for (int i = 0; i < N; ++i) {
        const std::uint32_t bit = ct::nonzero(static_cast<std::uint32_t>(high_bits(a.c[i]) ^ high_bits(b.c[i])));
        h.c[i] = static_cast<std::int32_t>(bit);
        ones += bit;
    }
    return ones;
}

void poly_use_hint(Poly& out, const Poly& a, const Poly& h) {
    for (int i = 0; i < N; ++i) out.c[i] = use_hint(a.c[i], h.c[i]);
}

}  // namespace morvo::mldsa
