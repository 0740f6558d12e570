// Addresses, the transfer message and its two signatures, checked against
// byte layouts built by hand, libsodium, ML-DSA verification and b3sum.
#include "ledger/signatures.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "crypto/blake3.h"
#include "ledger/amounts.h"
#include "ledger/random.h"
#include "platform.h"
#include "test_dirs.h"

namespace morvo {
namespace {

// Fixed seeds give the same key pairs on every run. The Ed25519 seed is the bytes 200 down to 169,
// and the ML-DSA seed is 0, 1, 2 and so on.
struct TestKey {
    std::array<std::uint8_t, 32> ed_seed{}, ed_pub{};
    std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pq_pk{};
    std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES> pq_sk{};

    TestKey() {
        for (std::size_t i = 0; i < 32; ++i) ed_seed[i] = static_cast<std::uint8_t>(200 - i);
        std::array<std::uint8_t, 64> ed_sk;
        // The 64-byte Ed25519 secret key is dropped; the wallet key is built from the seed alone.
        crypto_sign_ed25519_seed_keypair(ed_pub.data(), ed_sk.data(), ed_seed.data());
        std::uint8_t pq_seed[mldsa65::SEED_BYTES];
        for (std::size_t i = 0; i < sizeof pq_seed; ++i) pq_seed[i] = static_cast<std::uint8_t>(i);
        mldsa65::keygen_internal(pq_seed, pq_pk.data(), pq_sk.data());
    }
    WalletKey wallet_key() const {
        // The key text is "v3", then the Ed25519 seed in hex, then the ML-DSA secret key in hex,
        // one per line with a final line feed.
        auto key = parse_wallet_key("v3\n" + to_hex(ed_seed) + "\n" + to_hex(pq_sk) + "\n");
        EXPECT_TRUE(key.has_value());
        return std::move(*key);
    }
};

const TestKey& test_key() {
    // Built once, on first use, and shared by every test in the file.
    static const TestKey k;
    return k;
}

// The string's bytes without its terminating zero.
std::span<const std::uint8_t> ascii(const char* s) {
    return {reinterpret_cast<const std::uint8_t*>(s), std::strlen(s)};
}

Przelew sample_transfer() {
    Przelew p;
    // Sender and recipient are filled with 0x11 and 0x22 so that their places in the message can
    // be checked. Amount 1 puts 0x01 at offset 74.
    p.nadawca.fill(0x11);
    p.odbiorca.fill(0x22);
    p.kwota = 1;
    p.numer = 0;
    p.ed_pub = test_key().ed_pub;
    p.pq_pub.assign(test_key().pq_pk.begin(), test_key().pq_pk.end());
    return p;
}

class Signatures : public ::testing::Test {
protected:
    // Resets injected faults after each test, so that a failing random source set by one test does
    // not reach the next.
    void TearDown() override { platform::fault_injection = {}; }
};

TEST_F(Signatures, PublicKeysMatchTheKeyPairs) {
    const WalletKey key = test_key().wallet_key();
    const PublicKeys keys = public_keys(key);
    EXPECT_EQ(keys.ed_pub, test_key().ed_pub);
    // Derived from the secret key alone, it equals what key generation gave.
    EXPECT_EQ(keys.pq_pub, test_key().pq_pk);
}

TEST_F(Signatures, AddressIsBlake3OfTagAndBothKeys) {
    const WalletKey key = test_key().wallet_key();
    std::vector<std::uint8_t> input;
    const auto tag = ascii("morvo-adres-v3");
    input.insert(input.end(), tag.begin(), tag.end());
    input.insert(input.end(), test_key().ed_pub.begin(), test_key().ed_pub.end());
    input.insert(input.end(), test_key().pq_pk.begin(), test_key().pq_pk.end());
    // 14 bytes of tag, 32 of Ed25519 public key and 1952 of ML-DSA public key.
    ASSERT_EQ(input.size(), 1998u);

    const Address address = own_address(key);
    EXPECT_EQ(address, crypto::blake3(input));
    EXPECT_EQ(own_address(key), address);
    // The address from the two public keys alone agrees with the one from the wallet key.
    EXPECT_EQ(address_from_keys(test_key().ed_pub, test_key().pq_pk), address);

    // The same digest from the BLAKE3 team's own tool.
    test::TempWorkDir dir;
    test::write_file("input", std::string(input.begin(), input.end()));
    // Needs b3sum on the PATH. Its output starts with the 64 hex digits of the digest.
    FILE* b3sum = ::popen("b3sum --no-names input", "r");
    ASSERT_NE(b3sum, nullptr);
    char line[128] = "";
    ASSERT_NE(std::fgets(line, sizeof line, b3sum), nullptr);
    ::pclose(b3sum);
    EXPECT_EQ(std::string(line).substr(0, 64), to_hex(address));
}

TEST_F(Signatures, MessageLaysOutEveryFieldAtItsOffset) {
    Przelew p = sample_transfer();
    const auto m = transfer_message(p);
    // 10 bytes of tag, 32 of sender, 32 of recipient, 8 of amount, 8 of number, 32 of Ed25519 key
    // and 1952 of ML-DSA key, at offsets 0, 10, 42, 74, 82, 90 and 122.
    ASSERT_EQ(m.size(), 2074u);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 10), "przelew-v3");
    EXPECT_TRUE(std::equal(p.nadawca.begin(), p.nadawca.end(), m.begin() + 10));
    EXPECT_TRUE(std::equal(p.odbiorca.begin(), p.odbiorca.end(), m.begin() + 42));
    EXPECT_EQ(m[74], 0x01);
    EXPECT_TRUE(std::all_of(m.begin() + 75, m.begin() + 90, [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::equal(p.ed_pub.begin(), p.ed_pub.end(), m.begin() + 90));
    EXPECT_TRUE(std::equal(p.pq_pub.begin(), p.pq_pub.end(), m.begin() + 122));

    p.kwota = 0x0102030405060708;
    p.numer = 0xa1a2a3a4a5a6a7a8;
    const auto le = transfer_message(p);
    // Amount then number, each little-endian, so their lowest bytes come first at offsets 74 and
    // 82.
    const std::uint8_t expected[16] = {8, 7, 6, 5, 4, 3, 2, 1, 0xa8, 0xa7, 0xa6, 0xa5, 0xa4, 0xa3, 0xa2, 0xa1};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), le.begin() + 74));

    // 122 bytes of fixed fields plus 5 give 127.
    p.pq_pub.assign(5, 0xee);  // the key is taken as long as it is
    EXPECT_EQ(transfer_message(p).size(), 127u);
}

TEST_F(Signatures, MessageCoversExactlyTheSignedFields) {
    const auto base = transfer_message(sample_transfer());
    struct Change {
        const char* field;
        std::function<void(Przelew&)> apply;
        bool changes_message;
    };
    // Each change touches one field. Adding 1 << 56 to the amount changes only its highest byte,
    // at offset 81. Only the two signatures are left out of the message, so changing them must
    // leave it equal to base.
    const Change changes[] = {
        {"nadawca", [](Przelew& p) { p.nadawca[31] ^= 1; }, true},
        {"odbiorca", [](Przelew& p) { p.odbiorca[0] ^= 1; }, true},
        {"kwota", [](Przelew& p) { p.kwota += 1ull << 56; }, true},
        {"numer", [](Przelew& p) { p.numer = 1; }, true},
        {"ed_pub", [](Przelew& p) { p.ed_pub[5] ^= 0x80; }, true},
        {"pq_pub", [](Przelew& p) { p.pq_pub.back() ^= 1; }, true},
        {"ed_podpis", [](Przelew& p) { p.ed_podpis.assign(64, 7); }, false},
        {"pq_podpis", [](Przelew& p) { p.pq_podpis.assign(3309, 9); }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.field);
        Przelew p = sample_transfer();
        c.apply(p);
        EXPECT_EQ(transfer_message(p) != base, c.changes_message);
    }
}

TEST_F(Signatures, SignsWithBothKeysHedged) {
    const WalletKey key = test_key().wallet_key();
    const auto message = transfer_message(sample_transfer());
    auto first = sign_transfer(key, message);
    auto second = sign_transfer(key, message);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();

    EXPECT_EQ(first->ed_podpis, second->ed_podpis);  // Ed25519 is deterministic
    EXPECT_NE(first->pq_podpis, second->pq_podpis);  // ML-DSA draws fresh rnd
    // The ML-DSA signature is bound to this context. The same signature fails with an empty
    // context or with "morvo-v2".
    const auto ctx = ascii("morvo-v3");
    for (const auto* sig : {&*first, &*second}) {
        EXPECT_EQ(crypto_sign_ed25519_verify_detached(sig->ed_podpis.data(), message.data(),
                                                      message.size(), test_key().ed_pub.data()),
                  0);
        EXPECT_TRUE(mldsa65::verify(test_key().pq_pk.data(), message, ctx, sig->pq_podpis));
        EXPECT_FALSE(mldsa65::verify(test_key().pq_pk.data(), message, {}, sig->pq_podpis));
        EXPECT_FALSE(mldsa65::verify(test_key().pq_pk.data(), message, ascii("morvo-v2"),
                                     sig->pq_podpis));
    }

    auto tampered = message;
    // Flips the lowest bit of the amount; both signatures must then fail.
    tampered[74] ^= 1;
    EXPECT_NE(crypto_sign_ed25519_verify_detached(first->ed_podpis.data(), tampered.data(),
                                                  tampered.size(), test_key().ed_pub.data()),
              0);
    EXPECT_FALSE(mldsa65::verify(test_key().pq_pk.data(), tampered, ctx, first->pq_podpis));
}

// A transfer verifies exactly as it was signed: a change to any signed field or
// to either signature, or a sender that is not the keys' address, is refused.
TEST_F(Signatures, VerifiesATransferOnlyAsSigned) {
    const WalletKey key = test_key().wallet_key();
    Przelew p = sample_transfer();
    // verify_transfer also checks that the sender is the address of the two public keys, so the
    // sender is set to the key's own address before signing.
    p.nadawca = own_address(key);
    auto signatures = sign_transfer(key, transfer_message(p));
    ASSERT_TRUE(signatures.has_value()) << signatures.error();
    // Copied into the transfer's own fields, which verify_transfer reads.
    p.ed_podpis.assign(signatures->ed_podpis.begin(), signatures->ed_podpis.end());
    p.pq_podpis.assign(signatures->pq_podpis.begin(), signatures->pq_podpis.end());
    ASSERT_TRUE(verify_transfer(p).has_value()) << verify_transfer(p).error();

    struct Case {
        const char* name;
        std::function<void(Przelew&)> change;
        const char* error;
    };
    // The expected texts show the order of the checks: the sender's address first, then the
    // Ed25519 signature, then the ML-DSA one. A change to a signed field is therefore caught by
    // Ed25519, and only a damaged ML-DSA signature reaches the last check.
    const Case cases[] = {
        {"sender", [](Przelew& t) { t.nadawca[0] ^= 1; }, "nadawca is not the address of ed_pub and pq_pub"},
        {"recipient", [](Przelew& t) { t.odbiorca[31] ^= 1; }, "ed_podpis does not verify"},
        {"amount", [](Przelew& t) { ++t.kwota; }, "ed_podpis does not verify"},
        {"number", [](Przelew& t) { ++t.numer; }, "ed_podpis does not verify"},
        {"Ed25519 signature", [](Przelew& t) { t.ed_podpis[5] ^= 1; }, "ed_podpis does not verify"},
        {"short Ed25519 signature", [](Przelew& t) { t.ed_podpis.pop_back(); }, "ed_podpis does not verify"},
        {"ML-DSA signature", [](Przelew& t) { t.pq_podpis[100] ^= 1; }, "pq_podpis does not verify"},
        {"short ML-DSA signature", [](Przelew& t) { t.pq_podpis.pop_back(); }, "pq_podpis does not verify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the correctly signed transfer, so only its one change is tested.
        Przelew changed = p;
        c.change(changed);
        const auto verified = verify_transfer(changed);
        ASSERT_FALSE(verified.has_value());
        EXPECT_EQ(verified.error(), c.error);
    }

    // Signed without the context, the ML-DSA signature does not verify.
    std::array<std::uint8_t, mldsa65::RND_BYTES> rnd{};
    std::array<std::uint8_t, mldsa65::SIGNATURE_BYTES> no_context{};
    ASSERT_TRUE(mldsa65::sign(test_key().pq_sk.data(), transfer_message(p), {}, rnd.data(), no_context.data()));
    Przelew other_context = p;
    other_context.pq_podpis.assign(no_context.begin(), no_context.end());
    EXPECT_EQ(verify_transfer(other_context).error(), "pq_podpis does not verify");
}

TEST_F(Signatures, FailingRandomSourceGivesNoSignature) {
    const WalletKey key = test_key().wallet_key();
    // Every draw from the system's random source now fails with EIO, and ML-DSA signing needs a
    // fresh rnd from it.
    platform::fault_injection.random = EIO;
    auto signed_ = sign_transfer(key, transfer_message(sample_transfer()));
    ASSERT_FALSE(signed_.has_value());
    EXPECT_EQ(signed_.error(), "ML-DSA.Sign: random number generator failed");
}

TEST_F(Signatures, RandomSourceFillsOrZeroes) {
    // Two successful 300-byte draws differ. After a failed draw, the buffer holds zeroes, not the
    // random bytes it held before.
    std::array<std::uint8_t, 300> a{}, b{};
    ASSERT_TRUE(os_random_bytes(a).has_value());
    ASSERT_TRUE(os_random_bytes(b).has_value());
    EXPECT_NE(a, b);
    platform::fault_injection.random = EAGAIN;
    auto failed = os_random_bytes(a);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Resource temporarily unavailable (os error 11)");
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](auto x) { return x == 0; }));
}

// A program that only loads a key or only signs gets libsodium set up by the library:
// each case runs in a fresh process (the threadsafe death-test style re-runs the
// test program), where sodium_init() gives 1 only if it has run before.
TEST(LibsodiumSetUp, TheFirstLibraryCallSetsItUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Builds an ML-DSA secret key from a seed whose first byte is 7 and the rest zero; the public
    // key is discarded.
    const auto key_parts = [](std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES>& sk) {
        std::uint8_t pq_seed[mldsa65::SEED_BYTES] = {7};
        std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pk;
        mldsa65::keygen_internal(pq_seed, pk.data(), sk.data());
    };
    struct Case {
        const char* name;
        std::function<bool()> first_call;
    };
    const Case cases[] = {
        {"sign_transfer",
         [&] {
             std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES> sk;
             key_parts(sk);
             // The Ed25519 public key is left zero. The case needs only that signing succeeds and
             // leaves libsodium set up.
             const std::array<std::uint8_t, 32> ed_seed{1}, ed_pub{};
             const WalletKey key(ed_seed.data(), ed_pub.data(), sk.data());
             return sign_transfer(key, ascii("message")).has_value();
         }},
        {"parse_wallet_key",
         [&] {
             std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES> sk;
             key_parts(sk);
             const std::array<std::uint8_t, 32> ed_seed{1};
             return parse_wallet_key("v3\n" + to_hex(ed_seed) + "\n" + to_hex(sk) + "\n").has_value();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The child exits 0 only if the library call succeeded and sodium_init then returns 1,
        // showing libsodium was already set up. Any other outcome exits 3.
        EXPECT_EXIT(std::_Exit(c.first_call() && sodium_init() == 1 ? 0 : 3), testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace morvo
