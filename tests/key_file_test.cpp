// The key file dane/klucz.kopacz: every failure in its order, the line rules
// (CR LF, blank lines, Unicode white space), lines and tails longer than any
// buffer, reading in pieces, and wiping of the loaded key.
#include "ledger/keys.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <string>
#include <vector>

#include "key_lines.h"
#include "ledger/amounts.h"
#include "ledger/secret_memory.h"
#include "platform.h"
#include "test_dirs.h"

namespace morvo {
namespace {

constexpr const char* NO_KEY = "no key yet. Run: morvo init";
constexpr const char* TEST_CHAIN =
    "this key is from the Ed25519 test chain. Delete dane and run morvo init";
constexpr const char* INCOMPLETE = "miner key is incomplete";
constexpr const char* BAD_SEED = "miner key must start with 32 Ed25519 bytes";
constexpr const char* BAD_PQ = "post-quantum key has the wrong length";
constexpr const char* OUT_OF_RANGE = "Alg 25: s1 or s2 out of range";

// A real key pair from fixed seeds, and its lines as the node tool writes them.
struct KeyMaterial {
    std::array<std::uint8_t, 32> ed_seed{};
    std::array<std::uint8_t, 32> ed_pub{};
    std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES> pq_sk{};
    std::string seed_hex, pq_hex;

    KeyMaterial() {
        for (std::size_t i = 0; i < 32; ++i) ed_seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
        std::array<std::uint8_t, 64> ed_sk;
        crypto_sign_ed25519_seed_keypair(ed_pub.data(), ed_sk.data(), ed_seed.data());
        std::uint8_t pq_seed[mldsa65::SEED_BYTES];
        std::fill(std::begin(pq_seed), std::end(pq_seed), 0x42);
        std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pq_pk;
        mldsa65::keygen_internal(pq_seed, pq_pk.data(), pq_sk.data());
        seed_hex = to_hex(ed_seed);
        pq_hex = to_hex(pq_sk);
    }
};

const KeyMaterial& key_material() {
    static const KeyMaterial k;
    return k;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// The ML-DSA line with byte `at` of the secret key replaced.
std::string pq_hex_with(std::size_t at, std::uint8_t value) {
    auto sk = key_material().pq_sk;
    sk[at] = value;
    return to_hex(sk);
}

// skEncode offsets: rho 32, K 32, tr 64, then s1 (5 x 128 bytes), s2 (6 x 128), t0.
constexpr std::size_t S1_OFFSET = 128;
constexpr std::size_t S2_OFFSET = S1_OFFSET + 640;
constexpr std::size_t T0_OFFSET = S2_OFFSET + 768;

TEST(KeyFile, LoadsInTheLayoutsTheNodeToolMayWrite) {
    const auto& k = key_material();
    const std::string s = k.seed_hex, q = k.pq_hex;
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "v3\n" + s + "\n" + q + "\n"},
        {"no final line break", "v3\n" + s + "\n" + q},
        {"CR LF", "v3\r\n" + s + "\r\n" + q + "\r\n"},
        {"blank lines anywhere", "\n  \n\t\nv3\n\n\r\n" + s + "\n \n\n" + q + "\n\n"},
        {"spaces around values", "  v3 \n\t" + s + "  \n \x0b\x0c" + q + " \r\n"},
        {"Unicode white space around values",
         "\xe3\x80\x80v3\xc2\xa0\n\xe2\x80\x83" + s + "\xc2\x85\n\xe1\x9a\x80" + q + "\xe2\x80\xa9\n"},
        {"upper-case hex", "v3\n" + upper(s) + "\n" + upper(q) + "\n"},
        {"further lines ignored", "v3\n" + s + "\n" + q + "\nv2\nzz\n\xc5\xbc\xc3\xb3\xc5\x82w \x01\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = parse_wallet_key(c.text);
        ASSERT_TRUE(key.has_value()) << key.error();
        EXPECT_EQ(key->ed_seed(), k.ed_seed);
        EXPECT_EQ(key->ed_pub(), k.ed_pub);
        EXPECT_EQ(key->mldsa_sk(), k.pq_sk);
    }
}

TEST(KeyFile, FailuresComeInTheirOrder) {
    const auto& k = key_material();
    const std::string s = k.seed_hex, q = k.pq_hex;
    const std::string s62 = s.substr(0, 62), q_short = q.substr(0, q.size() - 2);
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"not UTF-8", "v3\n" + s + "\n" + q + "\n\xff", NO_KEY},
        {"overlong UTF-8", "v3\n\xc0\xaf", NO_KEY},
        {"empty", "", TEST_CHAIN},
        {"only blank lines", "\n \r\n\t\n", TEST_CHAIN},
        {"marker in capitals", "V3\n" + s + "\n" + q, TEST_CHAIN},
        {"marker with more", "v3.0\n" + s + "\n" + q, TEST_CHAIN},
        {"marker split by a lone CR", "v3\r" + s + "\n" + q, TEST_CHAIN},
        {"old test-chain key without marker", s + "\n", TEST_CHAIN},
        {"only the marker", "v3", INCOMPLETE},
        {"marker and blank lines", "v3\n\n  \n", INCOMPLETE},
        {"no ML-DSA line", "v3\n" + s + "\n", INCOMPLETE},
        // Presence of the lines is checked before the seed's length.
        {"short seed and no ML-DSA line", "v3\n" + s62 + "\n", INCOMPLETE},
        {"short seed", "v3\n" + s62 + "\n" + q, BAD_SEED},
        {"long seed", "v3\n" + s + "00\n" + q, BAD_SEED},
        {"one-byte seed", "v3\n00\n" + q, BAD_SEED},
        {"short seed and short ML-DSA key", "v3\n" + s62 + "\n" + q_short, BAD_SEED},
        {"short ML-DSA key", "v3\n" + s + "\n" + q_short, BAD_PQ},
        {"long ML-DSA key", "v3\n" + s + "\n" + q + "ab", BAD_PQ},
        // Hex errors of the seed come before the ML-DSA line is looked for.
        {"63 digits with a bad one", "v3\n" + s.substr(0, 62) + "x\n" + q, "Odd number of digits"},
        {"odd seed and no ML-DSA line", "v3\n" + s.substr(0, 63) + "\n", "Odd number of digits"},
        {"0g", "v3\n0g" + s.substr(2) + "\n" + q, "Invalid character 'g' at position 1"},
        {"0g before a missing line", "v3\n0g" + s.substr(2) + "\n",
         "Invalid character 'g' at position 1"},
        {"position in the trimmed line", "v3\n   \t0g" + s.substr(2) + "\n" + q,
         "Invalid character 'g' at position 1"},
        {"first of a pair first", "v3\n" + s.substr(0, 10) + "zy" + s.substr(12) + "\n" + q,
         "Invalid character 'z' at position 10"},
        {"inner space", "v3\n" + s.substr(0, 4) + " 0" + s.substr(6) + "\n" + q,
         "Invalid character ' ' at position 4"},
        {"inner tab", "v3\n" + s.substr(0, 5) + "\t" + s.substr(6) + "\n" + q,
         "Invalid character '\\t' at position 5"},
        {"quote", "v3\n'0" + s.substr(2) + "\n" + q, "Invalid character '\\'' at position 0"},
        {"backslash", "v3\n0\\" + s.substr(2) + "\n" + q, "Invalid character '\\\\' at position 1"},
        {"NUL", std::string("v3\n0\0", 5) + s.substr(2) + "\n" + q,
         "Invalid character '\\0' at position 1"},
        {"non-ASCII: its first byte", "v3\n00\xc3\xa9" + s.substr(4) + "\n" + q,
         "Invalid character '\xc3\x83' at position 2"},
        {"odd seed in bytes, not characters", "v3\n\xc3\xa9" + s.substr(0, 61) + "\n" + q,
         "Odd number of digits"},
        // The seed is fine in form; the ML-DSA line's hex errors come before any length check.
        {"short seed, bad ML-DSA hex", "v3\n" + s62 + "\n0g" + q.substr(2), "Invalid character 'g' at position 1"},
        {"odd ML-DSA line", "v3\n" + s + "\n" + q.substr(1), "Odd number of digits"},
        {"s1 out of range", "v3\n" + s + "\n" + pq_hex_with(S1_OFFSET, 0x9f), OUT_OF_RANGE},
        {"last of s2 out of range", "v3\n" + s + "\n" + pq_hex_with(T0_OFFSET - 1, 0xf0), OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = parse_wallet_key(c.text);
        ASSERT_FALSE(key.has_value());
        EXPECT_EQ(key.error(), c.expected);
    }
}

// Groups 0..8 give coefficients 4..-4 and are fine; t0 takes any bits.
TEST(KeyFile, AcceptsEveryInRangeCoefficientAndAnyT0) {
    const auto& k = key_material();
    for (std::uint8_t value : {0x00, 0x88, 0x08, 0x80}) {
        SCOPED_TRACE(static_cast<int>(value));
        EXPECT_TRUE(parse_wallet_key("v3\n" + k.seed_hex + "\n" + pq_hex_with(S2_OFFSET, value)));
    }
    EXPECT_TRUE(parse_wallet_key("v3\n" + k.seed_hex + "\n" + pq_hex_with(T0_OFFSET, 0xff)));
    EXPECT_TRUE(parse_wallet_key("v3\n" + k.seed_hex + "\n" + pq_hex_with(0, 0xff)));
}

class KeyFileOnDisk : public test::InTempDir {};

TEST_F(KeyFileOnDisk, ReadsDaneKluczKopacz) {
    EXPECT_EQ(load_wallet_key(dane()).error(), NO_KEY);  // no directory
    std::filesystem::create_directory("dane");
    EXPECT_EQ(load_wallet_key(dane()).error(), NO_KEY);  // no file
    std::filesystem::create_directory("dane/klucz.kopacz");
    EXPECT_EQ(load_wallet_key(dane()).error(), NO_KEY);  // not a file
    std::filesystem::remove("dane/klucz.kopacz");

    const auto& k = key_material();
    test::write_file("dane/klucz.kopacz", "v3\r\n" + k.seed_hex + "\r\n" + k.pq_hex + "\r\n");
    auto key = load_wallet_key(dane());
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_EQ(key->ed_pub(), k.ed_pub);
    EXPECT_EQ(key->mldsa_sk(), k.pq_sk);

    test::write_file("dane/klucz.kopacz", "V3\n");
    EXPECT_EQ(load_wallet_key(dane()).error(), TEST_CHAIN);

    // A read that fails for any other reason reads the same; the cause is dropped.
    test::write_file("dane/klucz.kopacz", "v3\n" + k.seed_hex + "\n" + k.pq_hex + "\n");
    platform::fault_injection.read = EACCES;
    auto refused = load_wallet_key(dane());
    platform::fault_injection = {};
    EXPECT_EQ(refused.error(), NO_KEY);
}

// Text of exactly `size` bytes: lines of ASCII and of two-, three- and four-byte
// characters, so that pieces of any size end inside characters.
std::string long_tail(std::size_t size) {
    const std::string line = "\xc5\xbc\xc3\xb3\xc5\x82w \xe2\x82\xac\xf0\x9d\x84\x9e zz\r\n";
    std::string tail;
    tail.reserve(size);
    while (tail.size() + line.size() <= size) tail += line;
    tail.append(size - tail.size(), '.');
    return tail;
}

// A long tail is read through, checked and dropped: the key alone stays in secret
// memory, the load asks for no larger block than it does without the tail, and
// none goes to the heap.
TEST_F(KeyFileOnDisk, ALongTailIsCheckedAndNotKept) {
    const auto& k = key_material();
    const std::string key_text = "v3\n" + k.seed_hex + "\n" + k.pq_hex + "\n";
    const std::string tail = long_tail(std::size_t{64} << 20);
    std::filesystem::create_directory("dane");
    test::write_file("dane/klucz.kopacz", key_text);
    ASSERT_TRUE(load_wallet_key(dane()).has_value());
    const auto before = secret_memory::use();
    test::write_file("dane/klucz.kopacz", key_text + tail);
    {
        auto key = load_wallet_key(dane());
        ASSERT_TRUE(key.has_value()) << key.error();
        EXPECT_EQ(key->mldsa_sk(), k.pq_sk);
        const auto after = secret_memory::use();
        EXPECT_EQ(after.in_use - before.in_use, 32 + 32 + mldsa65::SECRET_KEY_BYTES) << "more than the key is held";
        EXPECT_EQ(after.from_heap, before.from_heap) << "the key file spilled to the heap";
        EXPECT_EQ(after.largest, before.largest) << "the tail made the load ask for a larger block";
        EXPECT_EQ(after.peak, before.peak);
    }
    EXPECT_EQ(secret_memory::use().in_use, before.in_use);

    // Refused as before when the tail is not UTF-8: at its very end, cut short, or
    // a bad byte among good ones.
    const std::string short_tail = tail.substr(0, std::size_t{1} << 20);
    for (const std::string& bad :
         {tail + "\xff", short_tail + "\xe2\x82", "\xc0\xaf" + short_tail, short_tail + "\xed\xa0\x80" + short_tail}) {
        test::write_file("dane/klucz.kopacz", key_text + bad);
        EXPECT_EQ(load_wallet_key(dane()).error(), NO_KEY);
    }
}

// Lines longer than any buffer the loader keeps give the texts a short line of
// the same kind gives: only their length and first non-digit count.
TEST_F(KeyFileOnDisk, LinesLongerThanTheirBuffersGiveTheSameTexts) {
    const auto& k = key_material();
    const std::string s = k.seed_hex, q = k.pq_hex;
    const std::size_t n = std::size_t{1} << 20;
    const std::string digits(n, 'a'), spaces(n, ' ');
    std::string with_g = digits;
    with_g[700001] = 'g';
    struct Case {
        const char* name;
        std::string text;
        std::string expected;  // empty: loads
    };
    const Case cases[] = {
        {"long marker line", "v3" + digits + "\n" + s + "\n" + q, TEST_CHAIN},
        {"marker then a long run of spaces", "v3" + spaces + "x\n" + s + "\n" + q, TEST_CHAIN},
        {"long seed", "v3\n" + digits + "\n" + q, BAD_SEED},
        {"long seed, odd", "v3\n" + digits + "a\n" + q, "Odd number of digits"},
        {"long seed with a bad digit", "v3\n" + with_g + "\n" + q, "Invalid character 'g' at position 700001"},
        {"long seed and no ML-DSA line", "v3\n" + digits + "\n", INCOMPLETE},
        {"seed, a long inner space, more", "v3\n" + s + spaces + "ab\n" + q, "Invalid character ' ' at position 64"},
        {"long ML-DSA line", "v3\n" + s + "\n" + q + digits, BAD_PQ},
        {"long ML-DSA line with a bad digit", "v3\n" + s + "\n" + q + with_g,
         "Invalid character 'g' at position " + std::to_string(q.size() + 700001)},
        {"long white space around the lines", spaces + "\n" + spaces + "v3" + spaces + "\r\n" + spaces + s + spaces +
                                                   "\n\n" + q + spaces + "\r\n",
         ""},
    };
    std::filesystem::create_directory("dane");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file("dane/klucz.kopacz", c.text);
        const auto before = secret_memory::use();
        for (const bool from_file : {true, false}) {
            SCOPED_TRACE(from_file ? "from the file" : "from the text");
            const auto key = from_file ? load_wallet_key(dane()) : parse_wallet_key(c.text);
            if (c.expected.empty()) {
                ASSERT_TRUE(key.has_value()) << key.error();
                EXPECT_EQ(key->mldsa_sk(), k.pq_sk);
            } else {
                ASSERT_FALSE(key.has_value());
                EXPECT_EQ(key.error(), c.expected);
            }
        }
        EXPECT_EQ(secret_memory::use().from_heap, before.from_heap);
    }
}

// Pieces of the file, and reads that come back short, end at every place in the
// lines: inside a character of white space, between CR and LF, inside the marker
// and the digits.
TEST_F(KeyFileOnDisk, PiecesEndAnywhereInTheLines) {
    const auto& k = key_material();
    const std::string key_text = "\xe3\x80\x80v3\xc2\xa0\r\n\n\xe2\x80\xa9" + k.seed_hex + "\r\n" + k.pq_hex;
    std::filesystem::create_directory("dane");
    for (std::size_t shift = 0; shift < 90; ++shift) {
        SCOPED_TRACE(shift);
        test::write_file("dane/klucz.kopacz", std::string(KEY_FILE_PIECE_BYTES - shift, '\n') + key_text);
        platform::fault_injection.during_read = [] {};
        platform::fault_injection.during_read_after = 1 + shift;
        auto key = load_wallet_key(dane());
        platform::fault_injection = {};
        ASSERT_TRUE(key.has_value()) << key.error();
        EXPECT_EQ(key->ed_seed(), k.ed_seed);
        EXPECT_EQ(key->mldsa_sk(), k.pq_sk);
    }
    // A character cut by the end of a piece and left unfinished is not UTF-8.
    test::write_file("dane/klucz.kopacz", std::string(KEY_FILE_PIECE_BYTES - 1, '\n') + "\xe3\x80" + key_text);
    EXPECT_EQ(load_wallet_key(dane()).error(), NO_KEY);
}

TEST(WalletKey, MovingLeavesNoSecretBehind) {
    auto loaded = parse_wallet_key("v3\n" + key_material().seed_hex + "\n" + key_material().pq_hex);
    ASSERT_TRUE(loaded.has_value());
    WalletKey& source = *loaded;
    WalletKey moved(std::move(source));
    EXPECT_EQ(moved.ed_seed(), key_material().ed_seed);
    const auto zero = [](const auto& bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
    };
    EXPECT_TRUE(zero(source.ed_seed()));
    EXPECT_TRUE(zero(source.mldsa_sk()));

    source = std::move(moved);
    EXPECT_EQ(source.mldsa_sk(), key_material().pq_sk);
    EXPECT_TRUE(zero(moved.ed_seed()));
    EXPECT_TRUE(zero(moved.mldsa_sk()));
}

}  // namespace
}  // namespace morvo
