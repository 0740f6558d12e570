// Tests of BLAKE3 hash mode: the reference vectors at block and chunk edges (with
// extended output), streaming against one-shot, and agreement with the b3sum tool.
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crypto/blake3.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using morvo::crypto::Blake3Hasher;

struct Blake3Case {
    std::size_t input_len;
    std::string hash_hex;  // 131 bytes of extended output
};

std::vector<Blake3Case> read_cases() {
    std::ifstream in(std::string(MORVO_VECTORS_DIR) + "/blake3.txt");
    EXPECT_TRUE(in);
    std::vector<Blake3Case> cases;
    std::string line;
    Blake3Case c{};
    while (std::getline(in, line)) {
        if (line.starts_with("input_len = ")) c.input_len = std::stoul(line.substr(12));
        if (line.starts_with("hash = ")) {
            c.hash_hex = line.substr(7);
            cases.push_back(c);
        }
    }
    return cases;
}

// The vectors' input: 0, 1, ..., 250, 0, 1, ... repeating.
Bytes pattern(std::size_t len) {
    Bytes b(len);
    for (std::size_t i = 0; i < len; ++i) b[i] = static_cast<std::uint8_t>(i % 251);
    return b;
}

std::string to_hex(const std::uint8_t* p, std::size_t n) {
    std::string s(2 * n + 1, '\0');
    sodium_bin2hex(s.data(), s.size(), p, n);
    s.pop_back();
    return s;
}

std::string hash_hex(const Bytes& input, std::size_t out_len) {
    Blake3Hasher h;
    h.update(input);
    Bytes out(out_len);
    h.finalize(out);
    return to_hex(out.data(), out.size());
}

TEST(Blake3, MatchesReferenceVectorsWithExtendedOutput) {
    const auto cases = read_cases();
    ASSERT_EQ(cases.size(), 22u);
    for (const auto& c : cases) {
        const Bytes input = pattern(c.input_len);
        EXPECT_EQ(hash_hex(input, 131), c.hash_hex) << "input_len " << c.input_len;
        const auto digest = morvo::crypto::blake3(input);
        EXPECT_EQ(to_hex(digest.data(), digest.size()), c.hash_hex.substr(0, 64)) << "input_len " << c.input_len;
    }
}

// Feeding the input in random pieces, and finalising in between, changes nothing.
TEST(Blake3, StreamingEqualsOneShot) {
    std::mt19937 rng(11);
    for (const auto& c : read_cases()) {
        const Bytes input = pattern(c.input_len);
        Blake3Hasher h;
        std::size_t at = 0;
        while (at < input.size()) {
            std::size_t n = std::min<std::size_t>(rng() % 1500, input.size() - at);
            h.update(std::span(input).subspan(at, n));
            at += n;
            std::uint8_t scratch[32];
            h.finalize(scratch, sizeof scratch);
        }
        Bytes out(131);
        h.finalize(out);
        EXPECT_EQ(to_hex(out.data(), out.size()), c.hash_hex) << "input_len " << c.input_len;
    }
}

std::string run_b3sum(const std::filesystem::path& file, std::size_t out_len) {
    const std::string cmd = "b3sum --no-names --length " + std::to_string(out_len) + " '" + file.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return "popen failed";
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Random inputs of random lengths up to a few hundred KB, plus lengths at chunk edges
// (1024 and its multiples, one either side), agree with the b3sum tool, also for
// extended output lengths.
TEST(Blake3, AgreesWithB3sumOnRandomInputs) {
    std::mt19937 rng(2024);
    std::vector<std::size_t> lengths = {0, 1, 63, 64, 65, 1023, 1024, 1025, 2047, 2048, 2049, 3072, 5 * 1024 + 1,
                                        16 * 1024, 16 * 1024 + 1, 31 * 1024, 64 * 1024 - 1, 128 * 1024};
    for (int i = 0; i < 12; ++i) lengths.push_back(rng() % (400 * 1024));
    for (int i = 0; i < 6; ++i) lengths.push_back((rng() % 300 + 1) * 1024 + (rng() % 3) - 1);

    const auto file = std::filesystem::temp_directory_path() /
                      ("blake3_test_" + std::to_string(::getpid()) + ".bin");
    for (std::size_t len : lengths) {
        Bytes input(len);
        for (auto& b : input) b = static_cast<std::uint8_t>(rng());
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        }
        const std::size_t out_len = (len % 3 == 0) ? 32 : 1 + rng() % 200;
        EXPECT_EQ(hash_hex(input, out_len), run_b3sum(file, out_len)) << "length " << len << " out " << out_len;
    }
    std::filesystem::remove(file);
}

}  // namespace
