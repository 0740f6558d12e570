// Tests of BLAKE3 hash mode: the reference vectors at block and chunk edges (with
// extended output), streaming against one-shot, agreement with the b3sum tool, and the
// BLAKE3 library's SIMD kernels against its portable code.
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crypto/blake3.h"

// The library's internal header declares each instruction set's kernels.
extern "C" {
#include <blake3_impl.h>
}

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
    // Double quotes: the one quoting both sh and cmd.exe understand (the path holds no quotes).
    const std::string cmd = "b3sum --no-names --length " + std::to_string(out_len) + " \"" + file.string() + "\"";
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

#if defined(__x86_64__)

// One instruction set's kernels. AVX2 has no single-block kernels: the library's
// dispatch falls back to SSE4.1 for those.
struct Kernels {
    const char* name;
    bool supported;
    decltype(&blake3_hash_many_portable) hash_many;
    decltype(&blake3_compress_in_place_portable) compress_in_place;
    decltype(&blake3_compress_xof_portable) compress_xof;
};

std::vector<Kernels> simd_kernels() {
    __builtin_cpu_init();
    return {
        {"sse2", __builtin_cpu_supports("sse2") != 0, blake3_hash_many_sse2, blake3_compress_in_place_sse2,
         blake3_compress_xof_sse2},
        {"sse41", __builtin_cpu_supports("sse4.1") != 0, blake3_hash_many_sse41, blake3_compress_in_place_sse41,
         blake3_compress_xof_sse41},
        {"avx2", __builtin_cpu_supports("avx2") != 0, blake3_hash_many_avx2, nullptr, nullptr},
        {"avx512", __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"), blake3_hash_many_avx512,
         blake3_compress_in_place_avx512, blake3_compress_xof_avx512},
        // What the library's run-time dispatch picks on this CPU.
        {"dispatch", true, blake3_hash_many, blake3_compress_in_place, blake3_compress_xof},
    };
}

// The dispatch really uses the widest kernel the CPU has: 16 inputs at once with
// AVX-512, 8 with AVX2, 4 with SSE.
TEST(Blake3Kernels, DispatchPicksTheWidestSupportedSet) {
    const auto k = simd_kernels();
    const std::size_t expected = k[3].supported ? 16 : k[2].supported ? 8 : (k[1].supported || k[0].supported) ? 4 : 1;
    EXPECT_EQ(blake3_simd_degree(), expected);
}

// Every SIMD kernel hashes many inputs exactly as the portable code does: counts
// around each kernel's width (the rest goes one at a time), whole chunks and single
// blocks, chunk and parent flags, and counters that carry into their high word.
TEST(Blake3Kernels, HashManyMatchesPortable) {
    std::mt19937 rng(77);
    struct Mode {
        std::size_t blocks;
        std::uint8_t flags, flags_start, flags_end;
        bool increment_counter;
    };
    const Mode modes[] = {
        {BLAKE3_CHUNK_LEN / BLAKE3_BLOCK_LEN, 0, CHUNK_START, CHUNK_END, true},  // chunks
        {3, KEYED_HASH, CHUNK_START, 0, true},                                  // part of a chunk
        {1, PARENT, 0, 0, false},                                               // parent nodes
    };
    const std::uint64_t counters[] = {0, 5, 0xFFFFFFFEull, 0x1234567890ull};
    for (const auto& k : simd_kernels()) {
        if (!k.supported) continue;
        for (std::size_t num_inputs : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 33u}) {
            for (const Mode& m : modes) {
                for (std::uint64_t counter : counters) {
                    Bytes data(num_inputs * m.blocks * BLAKE3_BLOCK_LEN);
                    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
                    std::vector<const std::uint8_t*> inputs;
                    for (std::size_t i = 0; i < num_inputs; ++i)
                        inputs.push_back(data.data() + i * m.blocks * BLAKE3_BLOCK_LEN);
                    std::uint32_t key[8];
                    for (auto& w : key) w = rng();
                    Bytes want(num_inputs * BLAKE3_OUT_LEN), got(want.size());
                    blake3_hash_many_portable(inputs.data(), num_inputs, m.blocks, key, counter, m.increment_counter,
                                              m.flags, m.flags_start, m.flags_end, want.data());
                    k.hash_many(inputs.data(), num_inputs, m.blocks, key, counter, m.increment_counter, m.flags,
                                m.flags_start, m.flags_end, got.data());
                    EXPECT_EQ(got, want) << k.name << ": " << num_inputs << " inputs of " << m.blocks
                                         << " blocks, flags " << int(m.flags) << ", counter " << counter;
                }
            }
        }
    }
}

// The single-block kernels, in place and with the full 64-byte output, on random
// chaining values, blocks, lengths, counters and flags.
TEST(Blake3Kernels, CompressMatchesPortable) {
    std::mt19937_64 rng(78);
    for (const auto& k : simd_kernels()) {
        if (!k.supported || k.compress_in_place == nullptr) continue;
        for (int i = 0; i < 500; ++i) {
            std::uint32_t cv[8];
            for (auto& w : cv) w = static_cast<std::uint32_t>(rng());
            std::uint8_t block[BLAKE3_BLOCK_LEN];
            for (auto& b : block) b = static_cast<std::uint8_t>(rng());
            const auto block_len = static_cast<std::uint8_t>(rng() % (BLAKE3_BLOCK_LEN + 1));
            const std::uint64_t counter = rng() >> (rng() % 64);
            const auto flags = static_cast<std::uint8_t>(rng() % 128);

            std::array<std::uint32_t, 8> want, got;
            std::copy(cv, cv + 8, want.begin());
            std::copy(cv, cv + 8, got.begin());
            blake3_compress_in_place_portable(want.data(), block, block_len, counter, flags);
            k.compress_in_place(got.data(), block, block_len, counter, flags);
            EXPECT_EQ(got, want) << k.name << " in place, case " << i;

            std::array<std::uint8_t, 64> want_xof, got_xof;
            blake3_compress_xof_portable(cv, block, block_len, counter, flags, want_xof.data());
            k.compress_xof(cv, block, block_len, counter, flags, got_xof.data());
            EXPECT_EQ(got_xof, want_xof) << k.name << " xof, case " << i;
        }
    }
}

#endif  // __x86_64__

}  // namespace
