// ML-DSA-65 key and signature encodings, FIPS 204 Algorithms 16-28.
// Secret values: K, s1, s2 and t0 of the secret key and the candidate z before a
// signature is accepted; their packing has no branch or index on coefficient values.
#include "crypto/mldsa/packing.h"

#include <cstring>

namespace morvo::mldsa {

namespace {

// FIPS 204 Algorithms 16 and 17 (SimpleBitPack and BitPack) share this loop: the BITS
// low bits of value(i) for each coefficient, least significant bit first.
template <int BITS, class Value>
void pack_bits(std::uint8_t* out, Value value) {
    std::uint64_t acc = 0;
    int have = 0;
    for (int i = 0; i < N; ++i) {
        acc |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(value(i)) & ((1u << BITS) - 1)) << have;
        have += BITS;
        while (have >= 8) {
            *out++ = static_cast<std::uint8_t>(acc);
            acc >>= 8;
            have -= 8;
        }
    }
}

// FIPS 204 Algorithms 18 and 19 (SimpleBitUnpack and BitUnpack): store(i, group).
template <int BITS, class Store>
void unpack_bits(const std::uint8_t* in, Store store) {
    std::uint64_t acc = 0;
    int have = 0;
    for (int i = 0; i < N; ++i) {
        while (have < BITS) {
            acc |= static_cast<std::uint64_t>(*in++) << have;
            have += 8;
        }
        store(i, static_cast<std::uint32_t>(acc & ((1u << BITS) - 1)));
        acc >>= BITS;
        have -= BITS;
    }
}

constexpr std::int32_t T0_BOUND = 1 << (D - 1);  // t0 packed as 2^(d-1) - t0 in 13 bits

}  // namespace

void pk_encode(std::uint8_t pk[PUBLIC_KEY_BYTES], const std::uint8_t rho[SEED_BYTES], const PolyVecK& t1) {
    std::memcpy(pk, rho, SEED_BYTES);
    for (int i = 0; i < K; ++i)
        pack_bits<10>(pk + SEED_BYTES + i * POLY_T1_BYTES, [&](int j) { return t1[i].c[j]; });
}

void pk_decode(std::uint8_t rho[SEED_BYTES], PolyVecK& t1, const std::uint8_t pk[PUBLIC_KEY_BYTES]) {
    std::memcpy(rho, pk, SEED_BYTES);
    for (int i = 0; i < K; ++i)
        unpack_bits<10>(pk + SEED_BYTES + i * POLY_T1_BYTES,
                        [&](int j, std::uint32_t v) { t1[i].c[j] = static_cast<std::int32_t>(v); });
}

void sk_encode(std::uint8_t sk[SECRET_KEY_BYTES], const SecretKey& key) {
    std::uint8_t* p = sk;
    std::memcpy(p, key.rho, SEED_BYTES);
    p += SEED_BYTES;
    std::memcpy(p, key.key, SEED_BYTES);
    p += SEED_BYTES;
    std::memcpy(p, key.tr, CRH_BYTES);
    p += CRH_BYTES;
    for (int i = 0; i < L; ++i, p += POLY_ETA_BYTES)
        pack_bits<4>(p, [&](int j) { return ETA - key.s1[i].c[j]; });
    for (int i = 0; i < K; ++i, p += POLY_ETA_BYTES)
        pack_bits<4>(p, [&](int j) { return ETA - key.s2[i].c[j]; });
    for (int i = 0; i < K; ++i, p += POLY_T0_BYTES)
        pack_bits<13>(p, [&](int j) { return T0_BOUND - key.t0[i].c[j]; });
}

std::uint32_t sk_decode(SecretKey& key, const std::uint8_t sk[SECRET_KEY_BYTES]) {
    const std::uint8_t* p = sk;
    std::memcpy(key.rho, p, SEED_BYTES);
    p += SEED_BYTES;
    std::memcpy(key.key, p, SEED_BYTES);
    p += SEED_BYTES;
    std::memcpy(key.tr, p, CRH_BYTES);
    p += CRH_BYTES;
    // A group g gives eta - g; g > 2 eta = 8 makes (8 - g) negative, whose sign bit
    // is gathered into the flag.
    std::uint32_t out_of_range = 0;
    auto eta_store = [&](Poly& poly) {
        return [&](int j, std::uint32_t g) {
            poly.c[j] = ETA - static_cast<std::int32_t>(g);
            out_of_range |= (2u * ETA - g) >> 31;
        };
    };
    for (int i = 0; i < L; ++i, p += POLY_ETA_BYTES) unpack_bits<4>(p, eta_store(key.s1[i]));
    for (int i = 0; i < K; ++i, p += POLY_ETA_BYTES) unpack_bits<4>(p, eta_store(key.s2[i]));
    for (int i = 0; i < K; ++i, p += POLY_T0_BYTES)
        unpack_bits<13>(p, [&](int j, std::uint32_t g) { key.t0[i].c[j] = T0_BOUND - static_cast<std::int32_t>(g); });
    return out_of_range;
}

void sig_encode(std::uint8_t sig[SIGNATURE_BYTES], const std::uint8_t ctilde[CTILDE_BYTES],
                const PolyVecL& z, const PolyVecK& h) {
    std::uint8_t* p = sig;
    std::memcpy(p, ctilde, CTILDE_BYTES);
    p += CTILDE_BYTES;
    for (int i = 0; i < L; ++i, p += POLY_Z_BYTES)
        pack_bits<20>(p, [&](int j) { return GAMMA1 - z[i].c[j]; });
    // FIPS 204 Algorithm 20, HintBitPack. The signature is accepted by now, so h is public.
    std::memset(p, 0, OMEGA + K);
    int index = 0;
    for (int i = 0; i < K; ++i) {
        for (int j = 0; j < N; ++j)
            if (h[i].c[j] != 0) p[index++] = static_cast<std::uint8_t>(j);
        p[OMEGA + i] = static_cast<std::uint8_t>(index);
    }
}

bool sig_decode(std::uint8_t ctilde[CTILDE_BYTES], PolyVecL& z, PolyVecK& h,
                const std::uint8_t sig[SIGNATURE_BYTES]) {
    const std::uint8_t* p = sig;
    std::memcpy(ctilde, p, CTILDE_BYTES);
    p += CTILDE_BYTES;
    for (int i = 0; i < L; ++i, p += POLY_Z_BYTES)
        unpack_bits<20>(p, [&](int j, std::uint32_t g) { z[i].c[j] = GAMMA1 - static_cast<std::int32_t>(g); });
    // FIPS 204 Algorithm 21, HintBitUnpack: per row, a running count that never goes
    // down or past OMEGA, strictly increasing positions within a row, zero padding.
    for (auto& row : h) std::memset(row.c, 0, sizeof row.c);
    int index = 0;
    for (int i = 0; i < K; ++i) {
        const int end = p[OMEGA + i];
        if (end < index || end > OMEGA) return false;
        const int first = index;
        for (; index < end; ++index) {
            if (index > first && p[index - 1] >= p[index]) return false;
            h[i].c[p[index]] = 1;
        }
    }
    for (int i = index; i < OMEGA; ++i)
        if (p[i] != 0) return false;
    return true;
}

void w1_encode(std::uint8_t out[K * POLY_W1_BYTES], const PolyVecK& w1) {
    for (int i = 0; i < K; ++i)
        pack_bits<4>(out + i * POLY_W1_BYTES, [&](int j) { return w1[i].c[j]; });
}

}  // namespace morvo::mldsa

