// Tests of ML-DSA-65: key generation, signing and verification against the NIST ACVP
// vectors, the secret key check, the NTT and the rounding functions.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/mldsa/mldsa.h"
#include "crypto/mldsa/ntt.h"
#include "crypto/mldsa/params.h"
#include "crypto/mldsa/poly.h"
#include "crypto/mldsa/reduce.h"
#include "crypto/mldsa/rounding.h"
#include "ledger/mldsa65.h"

namespace {

namespace m65 = morvo::mldsa65;
using Bytes = std::vector<std::uint8_t>;
using Record = std::map<std::string, std::string>;

// Records of "name = value" lines separated by blank lines; '#' lines are comments.
std::vector<Record> read_records(const std::string& name) {
    // The whole file is copied into a string stream first, so the parsing loop below never touches
    // the file stream again.
    std::ifstream in(std::string(MORVO_VECTORS_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::stringstream all;
    all << in.rdbuf();
    std::vector<Record> records;
    Record r;
    std::string line;
    while (std::getline(all, line)) {
        // Comment lines are skipped without closing the current record, so a '#' line inside a
        // record does not split it.
        if (line.starts_with('#')) continue;
        const auto eq = line.find(" =");
        // Any line without " =" ends the record, blank lines included; the emptiness check keeps
        // runs of blank lines from adding empty records.
        if (eq == std::string::npos) {
            if (!r.empty()) records.push_back(std::move(r));
            r.clear();
            continue;
        }
        // The value starts after " = ". The min keeps a line that ends right after " =" from
        // asking substr for a start past the end, which would throw; such a line gets an empty
        // value.
        const auto value_at = std::min(line.size(), eq + 3);
        r[line.substr(0, eq)] = line.substr(value_at);
    }
    // The last record is kept even when the file has no blank line after it.
    if (!r.empty()) records.push_back(std::move(r));
    return records;
}

// An empty value gives no bytes. Otherwise the buffer holds half the digit count (64 digits give
// 32 bytes), and the resize keeps only what sodium_hex2bin reports as written.
Bytes from_hex(const std::string& hex) {
    if (hex.empty()) return {};
    Bytes out(hex.size() / 2);
    std::size_t len = 0;
    EXPECT_EQ(sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &len, nullptr), 0);
    out.resize(len);
    return out;
}

// Both vectors are sized to the ML-DSA-65 lengths up front, so keygen can write through data()
// directly.
struct KeyPair {
    Bytes pk = Bytes(m65::PUBLIC_KEY_BYTES);
    Bytes sk = Bytes(m65::SECRET_KEY_BYTES);
};

// The seed is one byte repeated, so each seed_byte always gives the same key pair and the tests
// below are repeatable.
KeyPair keypair_from(std::uint8_t seed_byte) {
    std::uint8_t seed[m65::SEED_BYTES];
    std::fill(std::begin(seed), std::end(seed), seed_byte);
    KeyPair kp;
    m65::keygen_internal(seed, kp.pk.data(), kp.sk.data());
    return kp;
}

// Every external sign and verify call below uses this context, except where a test changes the
// context on purpose.
const Bytes CTX = {'m', 'o', 'r', 'v', 'o', '-', 'v', '3'};

TEST(MlDsa65Vectors, KeyGenMatchesAndPublicKeyComesBackFromSecret) {
    const auto records = read_records("mldsa65-keygen.txt");
    ASSERT_EQ(records.size(), 25u);
    for (const auto& r : records) {
        const Bytes seed = from_hex(r.at("seed"));
        KeyPair kp;
        m65::keygen_internal(seed.data(), kp.pk.data(), kp.sk.data());
        EXPECT_EQ(kp.pk, from_hex(r.at("pk"))) << r.at("seed");
        EXPECT_EQ(kp.sk, from_hex(r.at("sk"))) << r.at("seed");

        // For each vector key, the secret key must also pass the range check, and the public key
        // rebuilt from the secret alone must equal the generated one.
        EXPECT_TRUE(m65::check_secret_key(kp.sk.data()));
        Bytes derived(m65::PUBLIC_KEY_BYTES);
        ASSERT_TRUE(m65::public_key_from_secret(kp.sk.data(), derived.data()));
        EXPECT_EQ(derived, kp.pk);
    }
}

TEST(MlDsa65Vectors, SignMatchesEveryCaseByteForByte) {
    const auto records = read_records("mldsa65-sign.txt");
    ASSERT_EQ(records.size(), 60u);
    int hedged = 0;
    for (const auto& r : records) {
        const Bytes sk = from_hex(r.at("sk"));
        const Bytes msg = from_hex(r.at("message"));
        const Bytes rnd = from_hex(r.at("rnd"));
        const Bytes expected = from_hex(r.at("signature"));
        ASSERT_EQ(sk.size(), m65::SECRET_KEY_BYTES);
        ASSERT_EQ(rnd.size(), m65::RND_BYTES);
        // The bool adds 0 or 1. The expected 30 of 60 means half the records are hedged and half
        // use an all-zero rnd.
        hedged += rnd != Bytes(32, 0);
        Bytes sig(m65::SIGNATURE_BYTES);
        Bytes pk(m65::PUBLIC_KEY_BYTES);
        // The sign records supply only sk, so the public key needed to verify the fresh signature
        // is derived from it.
        ASSERT_TRUE(m65::public_key_from_secret(sk.data(), pk.data()));
        // External records carry a context and go through the context-taking API. Internal records
        // sign and verify the bare message.
        if (r.at("interface") == "external") {
            const Bytes ctx = from_hex(r.at("context"));
            ASSERT_TRUE(m65::sign(sk.data(), msg, ctx, rnd.data(), sig.data()));
            EXPECT_TRUE(m65::verify(pk.data(), msg, ctx, sig));
        } else {
            ASSERT_EQ(r.at("interface"), "internal");
            ASSERT_TRUE(m65::sign_internal(sk.data(), msg, rnd.data(), sig.data()));
            EXPECT_TRUE(m65::verify_internal(pk.data(), msg, sig));
        }
        EXPECT_EQ(sig, expected) << r.at("interface") << " rnd " << r.at("rnd");
    }
    EXPECT_EQ(hedged, 30);
}

TEST(MlDsa65Vectors, VerifyAcceptsAndRejectsAsListed) {
    const auto records = read_records("mldsa65-verify.txt");
    ASSERT_EQ(records.size(), 30u);
    for (const auto& r : records) {
        const Bytes pk = from_hex(r.at("pk"));
        const Bytes msg = from_hex(r.at("message"));
        const Bytes sig = from_hex(r.at("signature"));
        // Any text other than "true" counts as an expected rejection.
        const bool valid = r.at("valid") == "true";
        bool got;
        if (r.at("interface") == "external") {
            got = m65::verify(pk.data(), msg, from_hex(r.at("context")), sig);
        } else {
            got = m65::verify_internal(pk.data(), msg, sig);
        }
        EXPECT_EQ(got, valid) << r.at("interface") << ": " << r.at("reason");
    }
}

// Changing one byte anywhere in the message or the signature (c~, z, hint positions,
// hint counts) or using another context makes verification fail.
TEST(MlDsa65, AnyChangedByteFailsVerification) {
    const KeyPair kp = keypair_from(0x42);
    Bytes msg(2074);
    // The message bytes are i*7 truncated to 8 bits, so neighbouring bytes differ and a flipped
    // bit cannot go unnoticed.
    for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint8_t rnd[32] = {1, 2, 3};
    Bytes sig(m65::SIGNATURE_BYTES);
    ASSERT_TRUE(m65::sign(kp.sk.data(), msg, CTX, rnd, sig.data()));
    ASSERT_TRUE(m65::verify(kp.pk.data(), msg, CTX, sig));

    for (std::size_t at : {std::size_t{0}, std::size_t{73}, msg.size() - 1}) {
        Bytes changed = msg;
        changed[at] ^= 0x01;
        EXPECT_FALSE(m65::verify(kp.pk.data(), changed, CTX, sig)) << "message byte " << at;
    }
    // The last 61 bytes are the hint field: 55 position bytes, then 6 per-polynomial counts.
    // hint_at is the first position byte, and the 48 bytes before z are c~.
    const std::size_t hint_at = m65::SIGNATURE_BYTES - 55 - 6;
    // Each offset is at a section edge or inside a section: the first and last c~ byte, the first
    // z byte, a middle z byte, the last z byte, the first hint position, the first hint count and
    // the last byte.
    for (std::size_t at : {std::size_t{0}, std::size_t{47}, std::size_t{48}, std::size_t{1500}, hint_at - 1,
                           hint_at, m65::SIGNATURE_BYTES - 6, m65::SIGNATURE_BYTES - 1}) {
        Bytes changed = sig;
        changed[at] ^= 0x01;
        EXPECT_FALSE(m65::verify(kp.pk.data(), msg, CTX, changed)) << "signature byte " << at;
    }
    Bytes pk = kp.pk;
    pk[100] ^= 0x01;
    EXPECT_FALSE(m65::verify(pk.data(), msg, CTX, sig));
    // An empty context changes the prefixed message, so the signature made with CTX must not
    // verify.
    EXPECT_FALSE(m65::verify(kp.pk.data(), msg, {}, sig));
    EXPECT_FALSE(m65::verify(kp.pk.data(), msg, CTX, std::span(sig).first(sig.size() - 1)));
    // The internal interface hashes the message without the context prefix that the external sign
    // added, so it must reject the same signature.
    EXPECT_FALSE(m65::verify_internal(kp.pk.data(), msg, sig));
}

TEST(MlDsa65, HedgedSignaturesDifferAndBothVerify) {
    const KeyPair kp = keypair_from(7);
    const Bytes msg = {1, 2, 3};
    std::uint8_t rnd1[32] = {1}, rnd2[32] = {2};
    Bytes a(m65::SIGNATURE_BYTES), b(m65::SIGNATURE_BYTES);
    ASSERT_TRUE(m65::sign(kp.sk.data(), msg, CTX, rnd1, a.data()));
    ASSERT_TRUE(m65::sign(kp.sk.data(), msg, CTX, rnd2, b.data()));
    EXPECT_NE(a, b);
    EXPECT_TRUE(m65::verify(kp.pk.data(), msg, CTX, a));
    EXPECT_TRUE(m65::verify(kp.pk.data(), msg, CTX, b));
}

// Contexts of up to 255 bytes work; a longer one is refused by sign (with a zeroed
// signature) and by verify.
TEST(MlDsa65, ContextLongerThan255BytesIsRefused) {
    const KeyPair kp = keypair_from(9);
    const Bytes msg = {5};
    const std::uint8_t rnd[32] = {};
    // The buffer is pre-filled with 0xAA so that the zeroing after a refused sign is visible.
    Bytes sig(m65::SIGNATURE_BYTES, 0xAA);
    const Bytes ctx255(255, 'c');
    ASSERT_TRUE(m65::sign(kp.sk.data(), msg, ctx255, rnd, sig.data()));
    EXPECT_TRUE(m65::verify(kp.pk.data(), msg, ctx255, sig));

    const Bytes ctx256(256, 'c');
    EXPECT_FALSE(m65::verify(kp.pk.data(), msg, ctx256, sig));
    auto r = m65::sign(kp.sk.data(), msg, ctx256, rnd, sig.data());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "ML-DSA.Sign: context is longer than 255 bytes");
    EXPECT_EQ(sig, Bytes(m65::SIGNATURE_BYTES, 0));
}

// A 4-bit group of 9..15 anywhere in s1 or s2 is a coefficient below -eta: the key is
// refused by every operation that decodes it, with the same text. 8 (coefficient -4)
// is fine, and t0 takes any bits.
TEST(MlDsa65, SecretKeyWithOutOfRangeGroupIsRefused) {
    const KeyPair kp = keypair_from(3);
    // s1 starts after rho, K and tr (32 + 32 + 64). Each secret polynomial takes 128 bytes at 4
    // bits a coefficient, with 5 in s1 and 6 in s2, then t0.
    constexpr std::size_t S1_AT = 128, S2_AT = S1_AT + 5 * 128, T0_AT = S2_AT + 6 * 128;
    struct Edit {
        std::size_t byte;
        bool high_nibble;
        std::uint8_t group;
        bool valid;
    };
    // The invalid edits hit the first and last bytes of s1 and s2 in both nibbles. The valid ones
    // use group 8 (coefficient -4), group 0 (coefficient 4) and arbitrary bits in t0 up to the
    // key's last byte.
    const Edit edits[] = {
        {S1_AT, false, 9, false},      {S1_AT + 77, true, 15, false}, {S2_AT - 1, true, 12, false},
        {S2_AT, false, 10, false},     {T0_AT - 1, true, 9, false},   {S1_AT + 5, false, 8, true},
        {S2_AT + 300, true, 0, true},  {T0_AT, false, 15, true},      {m65::SECRET_KEY_BYTES - 1, true, 15, true},
    };
    for (const Edit& e : edits) {
        Bytes sk = kp.sk;
        const int shift = e.high_nibble ? 4 : 0;
        // Only the chosen nibble is cleared and replaced. For example, high_nibble with group 15
        // keeps the low 4 bits and puts 0xF0 in the top.
        sk[e.byte] = static_cast<std::uint8_t>((sk[e.byte] & ~(0x0F << shift)) | (e.group << shift));
        SCOPED_TRACE("byte " + std::to_string(e.byte) + " group " + std::to_string(e.group));
        auto check = m65::check_secret_key(sk.data());
        Bytes pk(m65::PUBLIC_KEY_BYTES);
        auto derive = m65::public_key_from_secret(sk.data(), pk.data());
        Bytes sig(m65::SIGNATURE_BYTES, 0xAA);
        const std::uint8_t rnd[32] = {};
        // All three operations run on every edited key before any result is checked, so each one
        // is tested on each edit.
        auto signed_ = m65::sign(sk.data(), Bytes{1}, CTX, rnd, sig.data());
        if (e.valid) {
            EXPECT_TRUE(check);
            EXPECT_TRUE(derive);
            EXPECT_TRUE(signed_);
            continue;
        }
        ASSERT_FALSE(check);
        EXPECT_EQ(check.error(), "Alg 25: s1 or s2 out of range");
        ASSERT_FALSE(derive);
        EXPECT_EQ(derive.error(), "Alg 25: s1 or s2 out of range");
        ASSERT_FALSE(signed_);
        EXPECT_EQ(signed_.error(), "Alg 25: s1 or s2 out of range");
        // A refused key leaves the pre-filled 0xAA buffer all zero.
        EXPECT_EQ(sig, Bytes(m65::SIGNATURE_BYTES, 0));
    }
}

namespace md = morvo::mldsa;

// When every allowed attempt is rejected, signing fails with the fixed text and leaves
// an all-zero signature; an attempt that is accepted gives the same signature as an
// unlimited run. With a single attempt allowed, both outcomes occur across rnd values.
TEST(MlDsa65, GivingUpAfterTheAttemptLimitZeroesTheSignature) {
    const KeyPair kp = keypair_from(21);
    const Bytes msg = {'h', 'i'};
    // sign_pieces takes the message as a list of spans. A single piece holds the whole message,
    // matching the unlimited reference run.
    const std::span<const std::uint8_t> pieces[] = {msg};
    int gave_up = 0, accepted = 0;
    for (std::uint8_t i = 0; i < 24; ++i) {
        const std::uint8_t rnd[32] = {i};
        Bytes full(m65::SIGNATURE_BYTES);
        // No limit argument here: this reference signature is compared with every accepted limited
        // run.
        ASSERT_TRUE(md::sign_pieces(kp.sk.data(), pieces, rnd, full.data()));
        for (int limit : {0, 1}) {
            Bytes sig(m65::SIGNATURE_BYTES, 0xAA);
            auto r = md::sign_pieces(kp.sk.data(), pieces, rnd, sig.data(), limit);
            if (r) {
                ++accepted;
                EXPECT_EQ(sig, full);
            } else {
                ++gave_up;
                EXPECT_EQ(r.error(), "ML-DSA.Sign: too many attempts");
                EXPECT_EQ(sig, Bytes(m65::SIGNATURE_BYTES, 0));
            }
        }
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(gave_up, 24);  // every limit-0 run, and some limit-1 runs
}

// C++ % keeps the sign of the dividend, so adding Q and reducing again maps into [0, Q). For
// example, -5 becomes Q - 5.
std::int64_t mod_q(std::int64_t a) { return ((a % md::Q) + md::Q) % md::Q; }

// NTT then inverse NTT gives back the input (times the Montgomery factor 2^32 that
// invntt_tomont adds), and NTT-domain products equal schoolbook products mod X^256 + 1.
TEST(MlDsaNtt, InverseUndoesForwardAndProductsMatchSchoolbook) {
    std::mt19937 rng(1);
    // Coefficients cover the whole open range (-Q, Q), so negative inputs reach the transforms
    // too.
    std::uniform_int_distribution<std::int32_t> coeff(-md::Q + 1, md::Q - 1);
    const std::int64_t r_mod_q = (std::int64_t{1} << 32) % md::Q;
    for (int round = 0; round < 20; ++round) {
        md::Poly a, b;
        for (int i = 0; i < md::N; ++i) a.c[i] = coeff(rng), b.c[i] = coeff(rng);
        md::Poly t = a;
        md::ntt(t.c);
        md::invntt_tomont(t.c);
        for (int i = 0; i < md::N; ++i) ASSERT_EQ(mod_q(t.c[i]), mod_q(a.c[i] * r_mod_q)) << i;

        // The schoolbook product works mod X^256 + 1, where X^256 = -1. A term with i + j >= N
        // wraps and is subtracted: i = 200, j = 100 lands at index 44 with its sign flipped.
        std::vector<std::int64_t> school(md::N, 0);
        for (int i = 0; i < md::N; ++i)
            for (int j = 0; j < md::N; ++j) {
                const std::int64_t p = mod_q(std::int64_t{a.c[i]} * b.c[j]);
                if (i + j < md::N) school[i + j] = mod_q(school[i + j] + p);
                else school[i + j - md::N] = mod_q(school[i + j - md::N] - p);
            }
        md::Poly ah = a, bh = b, prod;
        md::poly_ntt(ah);
        md::poly_ntt(bh);
        md::poly_pointwise_montgomery(prod, ah, bh);
        // The pointwise product carries a factor of 2^-32 and invntt_tomont adds 2^32. They
        // cancel, which is why this comparison has no Montgomery factor, unlike the round trip
        // above.
        md::poly_invntt_tomont(prod);
        for (int i = 0; i < md::N; ++i) ASSERT_EQ(mod_q(prod.c[i]), school[i]) << i;
    }
}

// The branch-free power2round and decompose agree with FIPS 204's definitions for
// every a in [0, q).
TEST(MlDsaRounding, Power2RoundAndDecomposeMatchDefinitionsEverywhere) {
    constexpr std::int32_t two_gamma2 = 2 * md::GAMMA2;
    for (std::int32_t a = 0; a < md::Q; ++a) {
        // The reference r0 is a mod 2^D, moved into (-2^(D-1), 2^(D-1)]. For example, with D = 13,
        // a = 4097 gives r0 = -4095 and r1 = 1.
        std::int32_t r0 = a % (1 << md::D);
        if (r0 > (1 << (md::D - 1))) r0 -= 1 << md::D;
        std::int32_t got0;
        const std::int32_t got1 = md::power2round(&got0, a);
        ASSERT_EQ(got0, r0) << a;
        ASSERT_EQ(got1, (a - r0) >> md::D) << a;

        std::int32_t d0 = a % two_gamma2;
        if (d0 > md::GAMMA2) d0 -= two_gamma2;
        std::int32_t d1;
        // At the top of the range, the high part would wrap to a value equal to zero mod q. FIPS
        // 204 sets d1 to 0 and lowers d0 by one. For example, a = Q - 1 gives d0 = -1 and d1 = 0.
        if (a - d0 == md::Q - 1) {
            d1 = 0;
            d0 -= 1;
        } else {
            d1 = (a - d0) / two_gamma2;
        }
        const std::int32_t dec1 = md::decompose(&got0, a);
        ASSERT_EQ(got0, d0) << a;
        ASSERT_EQ(dec1, d1) << a;
    }
}

TEST(MlDsaReduce, MontgomeryAndReduce32) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 100000; ++i) {
        // Inputs cover [-2^53, 2^53), so the reduction is checked on negative values as well as
        // positive ones.
        const std::int64_t a = static_cast<std::int64_t>(rng() % (std::uint64_t{1} << 54)) - (std::int64_t{1} << 53);
        const std::int32_t r = md::montgomery_reduce(a);
        ASSERT_LT(std::abs(r), md::Q);
        // montgomery_reduce divides by 2^32 mod q, so shifting the result back left by 32 must
        // match the input mod q.
        ASSERT_EQ(mod_q(std::int64_t{r} << 32), mod_q(a));
        // The modulus and offset spread b evenly over [-0x3FDFFFFF, 0x3FDFFFFF].
        const std::int32_t b = static_cast<std::int32_t>(rng() % 0x7FBFFFFF) - 0x3FDFFFFF;
        ASSERT_EQ(mod_q(md::reduce32(b)), mod_q(b));
        ASSERT_LE(std::abs(md::reduce32(b)), 6283008);
        // freeze must return the canonical representative in [0, Q), not just any value that
        // agrees with b mod q.
        ASSERT_EQ(md::freeze(b), mod_q(b));
    }
}

}  // namespace
