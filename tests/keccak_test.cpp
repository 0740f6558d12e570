// Tests of Keccak-f[1600] with SHAKE128 and SHAKE256 against the NIST vectors in
// shake128.txt and shake256.txt, and of squeezing in pieces.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crypto/keccak.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ShakeCase {
    Bytes message;
    Bytes output;
};

Bytes from_hex(const std::string& hex) {
    if (hex == "-" || hex.empty()) return {};
    Bytes out(hex.size() / 2);
    std::size_t len = 0;
    EXPECT_EQ(sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &len, nullptr), 0);
    out.resize(len);
    return out;
}

// "message = hex" and "output = hex" records separated by blank lines.
std::vector<ShakeCase> read_cases(const std::string& name) {
    std::ifstream in(std::string(MORVO_VECTORS_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::vector<ShakeCase> cases;
    std::string line;
    ShakeCase c;
    while (std::getline(in, line)) {
        if (line.starts_with("message = ")) c.message = from_hex(line.substr(10));
        if (line.starts_with("output = ")) {
            c.output = from_hex(line.substr(9));
            cases.push_back(std::move(c));
            c = {};
        }
    }
    return cases;
}

template <class H>
Bytes one_shot(const Bytes& msg, std::size_t len) {
    H h;
    h.absorb(msg);
    Bytes out(len);
    h.squeeze(out);
    return out;
}

template <class H>
void check_file(const std::string& name, std::size_t expected_cases) {
    auto cases = read_cases(name);
    ASSERT_EQ(cases.size(), expected_cases);
    for (const auto& c : cases) {
        EXPECT_EQ(one_shot<H>(c.message, c.output.size()), c.output)
            << name << " message of " << c.message.size() << " bytes";
    }
}

TEST(Shake, Shake128MatchesNistVectors) { check_file<morvo::crypto::Shake128>("shake128.txt", 90); }

TEST(Shake, Shake256MatchesNistVectors) { check_file<morvo::crypto::Shake256>("shake256.txt", 41); }

// Absorbing in random pieces and squeezing in random pieces (across block edges)
// gives the same bytes as doing each at once.
template <class H>
void check_pieces(const std::string& name) {
    std::mt19937 rng(7);
    for (const auto& c : read_cases(name)) {
        const std::size_t total = 3 * H::BLOCK_BYTES + 17;
        Bytes whole = one_shot<H>(c.message, total);
        const std::size_t common = std::min(total, c.output.size());
        ASSERT_TRUE(std::equal(whole.begin(), whole.begin() + common, c.output.begin()));
        H h;
        std::size_t at = 0;
        while (at < c.message.size()) {
            std::size_t n = std::min<std::size_t>(rng() % 200, c.message.size() - at);
            h.absorb(std::span(c.message).subspan(at, n));
            at += n;
        }
        Bytes pieces(total);
        at = 0;
        while (at < total) {
            std::size_t n = std::min<std::size_t>(rng() % 150 + 1, total - at);
            h.squeeze(std::span(pieces).subspan(at, n));
            at += n;
        }
        EXPECT_EQ(pieces, whole);
    }
}

TEST(Shake, PiecesEqualOneShot128) { check_pieces<morvo::crypto::Shake128>("shake128.txt"); }
TEST(Shake, PiecesEqualOneShot256) { check_pieces<morvo::crypto::Shake256>("shake256.txt"); }

// Whole-block squeezing, as the samplers use it, continues the same stream.
TEST(Shake, BlockSqueezeContinuesStream) {
    Bytes msg = {1, 2, 3};
    Bytes expect = one_shot<morvo::crypto::Shake128>(msg, 5 * 168);
    morvo::crypto::Shake128 h;
    h.absorb(msg);
    Bytes got(5 * 168);
    h.squeeze_blocks(got.data(), 2);
    h.squeeze_blocks(got.data() + 2 * 168, 3);
    EXPECT_EQ(got, expect);
}

// Keccak-f[1600] on the all-zero state: the first lanes of the known result
// (the Keccak team's KeccakF-1600 intermediate values).
TEST(Keccak, PermutationOfZeroState) {
    std::uint64_t s[25] = {};
    morvo::crypto::keccak_f1600(s);
    EXPECT_EQ(s[0], 0xF1258F7940E1DDE7ULL);
    EXPECT_EQ(s[1], 0x84D5CCF933C0478AULL);
    EXPECT_EQ(s[24], 0xEAF1FF7B5CECA249ULL);
}

}  // namespace
