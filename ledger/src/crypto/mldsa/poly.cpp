// ML-DSA polynomial arithmetic and samplers (FIPS 204 Algorithms 29-31, 34).
// Secret values: s1, s2, t0, y, c and their NTT forms pass through here; the arithmetic
// and the norm check have no branch or memory index on coefficients. The rejection
// samplers for s1, s2 and c keep their candidate values secret but let which
// candidates were rejected show, in the store address and the loop's end; FIPS 204
// allows this, as a rejected candidate is independent of the accepted ones.
#include "crypto/mldsa/poly.h"

#include <cstring>

#include "crypto/ct.h"
#include "crypto/keccak.h"
#include "crypto/mldsa/ntt.h"
#include "crypto/mldsa/reduce.h"

namespace morvo::mldsa {

void poly_add(Poly& r, const Poly& a, const Poly& b) {
    for (int i = 0; i < N; ++i) r.c[i] = a.c[i] + b.c[i];
}

void poly_sub(Poly& r, const Poly& a, const Poly& b) {
    for (int i = 0; i < N; ++i) r.c[i] = a.c[i] - b.c[i];
}

void poly_shiftl(Poly& a) {
    for (int i = 0; i < N; ++i) a.c[i] <<= D;
}

void poly_reduce(Poly& a) {
    for (int i = 0; i < N; ++i) a.c[i] = reduce32(a.c[i]);
}

void poly_caddq(Poly& a) {
    for (int i = 0; i < N; ++i) a.c[i] = caddq(a.c[i]);
}

void poly_freeze(Poly& a) {
    for (int i = 0; i < N; ++i) a.c[i] = freeze(a.c[i]);
}

void poly_ntt(Poly& a) { ntt(a.c); }

void poly_invntt_tomont(Poly& a) { invntt_tomont(a.c); }

MLDSA_BODY void poly_pointwise_montgomery_body(Poly& r, const Poly& a, const Poly& b) {
    for (int i = 0; i < N; ++i) r.c[i] = montgomery_reduce(static_cast<std::int64_t>(a.c[i]) * b.c[i]);
}

MORVO_TUNED(poly_pointwise_montgomery, "avx2", (Poly& r, const Poly& a, const Poly& b), (r, a, b))

MLDSA_BODY void poly_pointwise_acc_montgomery_body(Poly& r, const Poly& a, const Poly& b) {
    for (int i = 0; i < N; ++i) r.c[i] += montgomery_reduce(static_cast<std::int64_t>(a.c[i]) * b.c[i]);
}

MORVO_TUNED(poly_pointwise_acc_montgomery, "avx2", (Poly& r, const Poly& a, const Poly& b), (r, a, b))

std::uint32_t poly_chknorm(const Poly& a, std::int32_t bound) {
    std::uint32_t bad = 0;
    for (int i = 0; i < N; ++i) {
        // |a_i| without a branch: a_i - 2 a_i when a_i is negative.
        std::int32_t t = a.c[i] >> 31;
        t = a.c[i] - (t & 2 * a.c[i]);
        bad |= static_cast<std::uint32_t>((bound - 1 - t) >> 31);  // all ones if t >= bound
    }
    return bad & 1u;
}

void rej_ntt_poly(Poly& a, const std::uint8_t seed[SEED_BYTES + 2]) {
    // Five blocks give 280 candidates of three bytes; 256 are needed and each is kept
    // with probability q / 2^23 > 0.999, so a sixth block is rarely squeezed.
    constexpr std::size_t FIRST_BLOCKS = 5;
    crypto::Shake128 g;
    g.absorb(seed, SEED_BYTES + 2);
    std::uint8_t buf[FIRST_BLOCKS * crypto::Shake128::BLOCK_BYTES];
    g.squeeze_blocks(buf, FIRST_BLOCKS);
    std::size_t len = sizeof buf;
    int j = 0;
    for (;;) {
        // FIPS 204 Algorithm 14, CoeffFromThreeBytes: 23 bits, rejected if >= q.
        for (std::size_t pos = 0; pos + 3 <= len && j < N; pos += 3) {
            const std::int32_t t = static_cast<std::int32_t>(
                buf[pos] | (static_cast<std::uint32_t>(buf[pos + 1]) << 8) |
                ((static_cast<std::uint32_t>(buf[pos + 2]) & 0x7F) << 16));
            if (t < Q) a.c[j++] = t;
        }
        if (j == N) return;
        // 168 is a multiple of 3, so no candidate straddles two blocks.
        g.squeeze_blocks(buf, 1);
        len = crypto::Shake128::BLOCK_BYTES;
    }
}

void rej_bounded_poly(Poly& a, const std::uint8_t seed[CRH_BYTES + 2]) {
    // Each byte gives two half-byte candidates, each kept (values 0..8, coefficient
    // eta - value) with probability 9/16. Every candidate is written at position j,
    // into a buffer with room for a whole block beyond N, and j advances by the
    // acceptance bit. Secret: the candidate values and so the coefficients. Public:
    // which candidates were rejected, which the store address j and the loop's end
    // reveal; FIPS 204 allows this, since a rejected candidate is independent of the
    // accepted ones. The constant-time test declassifies exactly that bit.
    constexpr std::size_t BLOCK = crypto::Shake256::BLOCK_BYTES;
    crypto::Shake256 h;
    h.absorb(seed, CRH_BYTES + 2);
    Wiped<std::uint8_t[BLOCK]> buf;
    Wiped<std::int32_t[N + 2 * BLOCK]> out;
    std::uint32_t j = 0;
    while (j < N) {
        h.squeeze_blocks(*buf, 1);
        for (std::size_t pos = 0; pos < BLOCK; ++pos) {
            // FIPS 204 Algorithm 15, CoeffFromHalfByte for eta = 4.
            const std::uint32_t z0 = (*buf)[pos] & 15u, z1 = (*buf)[pos] >> 4;
            (*out)[j] = ETA - static_cast<std::int32_t>(z0);
            j += ct::declassified((z0 - 9u) >> 31);  // 1 if z0 < 9
            (*out)[j] = ETA - static_cast<std::int32_t>(z1);
            j += ct::declassified((z1 - 9u) >> 31);
        }
    }
    std::memcpy(a.c, *out, sizeof a.c);
}

void poly_expand_mask(Poly& y, const std::uint8_t rhopp[CRH_BYTES], std::uint16_t nonce) {
    const std::uint8_t n[2] = {static_cast<std::uint8_t>(nonce), static_cast<std::uint8_t>(nonce >> 8)};
    crypto::Shake256 h;
    h.absorb(rhopp, CRH_BYTES);
    h.absorb(n, 2);
    Wiped<std::uint8_t[POLY_Z_BYTES]> v;
    h.squeeze(*v, POLY_Z_BYTES);
    // BitUnpack(v, gamma1 - 1, gamma1): 20-bit groups, two per five bytes.
    const std::uint8_t* p = *v;
    for (int i = 0; i < N; i += 2, p += 5) {
        const std::uint32_t lo = p[0] | (static_cast<std::uint32_t>(p[1]) << 8) |
                                 ((static_cast<std::uint32_t>(p[2]) & 0x0F) << 16);
        const std::uint32_t hi = (p[2] >> 4) | (static_cast<std::uint32_t>(p[3]) << 4) |
                                 (static_cast<std::uint32_t>(p[4]) << 12);
        y.c[i] = GAMMA1 - static_cast<std::int32_t>(lo);
        y.c[i + 1] = GAMMA1 - static_cast<std::int32_t>(hi);
    }
}

MLDSA_BODY void sample_in_ball_body(Poly& c, const std::uint8_t ctilde[CTILDE_BYTES]) {
    crypto::Shake256 h;
    h.absorb(ctilde, CTILDE_BYTES);
    constexpr std::size_t BLOCK = crypto::Shake256::BLOCK_BYTES;
    Wiped<std::uint8_t[BLOCK]> buf;
    h.squeeze_blocks(*buf, 1);
    std::uint64_t signs = 0;
    for (int i = 0; i < 8; ++i) signs |= static_cast<std::uint64_t>((*buf)[i]) << (8 * i);
    std::size_t pos = 8;
    std::memset(c.c, 0, sizeof c.c);
    for (int i = N - TAU; i < N; ++i) {
        std::uint32_t j;
        do {  // whether a byte is rejected (j > i) shows; the accepted j does not
            if (pos == BLOCK) {
                h.squeeze_blocks(*buf, 1);
                pos = 0;
            }
            j = (*buf)[pos++];
        } while (ct::declassified(j > static_cast<std::uint32_t>(i)));
        // c_i = c_j; c_j = (-1)^h[i + tau - 256], touching every position up to i so
        // the memory access does not depend on j.
        const std::int32_t sign = 1 - 2 * static_cast<std::int32_t>(signs & 1);
        signs >>= 1;
        std::int32_t cj = 0;
        for (int k = 0; k <= i; ++k) {
            const std::int32_t is_j = ct::equal_mask(static_cast<std::uint32_t>(k), j);
            cj |= c.c[k] & is_j;
        }
        c.c[i] = cj;
        for (int k = 0; k <= i; ++k) {
            const std::int32_t is_j = ct::equal_mask(static_cast<std::uint32_t>(k), j);
            c.c[k] = ct::select(is_j, sign, c.c[k]);
        }
    }
}

MORVO_TUNED(sample_in_ball, "avx2", (Poly& c, const std::uint8_t ctilde[CTILDE_BYTES]), (c, ctilde))

}  // namespace morvo::mldsa
