// The BLAKE3 compression function (BLAKE3 paper, Section 2.2): seven rounds of the
// ChaCha-style G mixing on a 16-word state, permuting the message words between rounds.
#include "crypto/blake3_compress.h"

#include <array>
#include <bit>
#include <cstring>

namespace morvo::crypto::blake3_impl {

namespace {

// Message word order for each of the seven rounds: round 0 takes words in order, each
// later round applies the paper's permutation to the previous order, so no permuted
// copy of the block is made at run time.
constexpr std::array<std::array<std::uint8_t, 16>, 7> make_schedule() {
    constexpr std::uint8_t PERMUTATION[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};
    std::array<std::array<std::uint8_t, 16>, 7> s{};
    for (std::uint8_t i = 0; i < 16; ++i) s[0][i] = i;
    for (int r = 1; r < 7; ++r)
        for (int i = 0; i < 16; ++i) s[r][i] = s[r - 1][PERMUTATION[i]];
    return s;
}

constexpr auto SCHEDULE = make_schedule();

inline void g(std::uint32_t v[16], int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = std::rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = std::rotr(v[b] ^ v[c], 12);
    v[a] = v[a] + v[b] + y;
    v[d] = std::rotr(v[d] ^ v[a], 8);
    v[c] = v[c] + v[d];
    v[b] = std::rotr(v[b] ^ v[c], 7);
}

inline std::uint32_t load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void store32(std::uint8_t* p, std::uint32_t w) {
    p[0] = static_cast<std::uint8_t>(w);
    p[1] = static_cast<std::uint8_t>(w >> 8);
    p[2] = static_cast<std::uint8_t>(w >> 16);
    p[3] = static_cast<std::uint8_t>(w >> 24);
}

void compress(std::uint32_t v[16], const std::uint32_t cv[8], const std::uint8_t block[64],
              std::uint8_t block_len, std::uint64_t counter, std::uint8_t flags) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = load32(block + 4 * i);
    for (int i = 0; i < 8; ++i) v[i] = cv[i];
    v[8] = IV[0];
    v[9] = IV[1];
    v[10] = IV[2];
    v[11] = IV[3];
    v[12] = static_cast<std::uint32_t>(counter);
    v[13] = static_cast<std::uint32_t>(counter >> 32);
    v[14] = block_len;
    v[15] = flags;
    for (const auto& s : SCHEDULE) {
        // Columns, then diagonals.
        g(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
        g(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
        g(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
        g(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
        g(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
        g(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
        g(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
        g(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
}

}  // namespace

void compress_in_place(std::uint32_t cv[8], const std::uint8_t block[64], std::uint8_t block_len,
                       std::uint64_t counter, std::uint8_t flags) {
    std::uint32_t v[16];
    compress(v, cv, block, block_len, counter, flags);
    for (int i = 0; i < 8; ++i) cv[i] = v[i] ^ v[i + 8];
}

void compress_xof(const std::uint32_t cv[8], const std::uint8_t block[64], std::uint8_t block_len,
                  std::uint64_t counter, std::uint8_t flags, std::uint8_t out[64]) {
    std::uint32_t v[16];
    compress(v, cv, block, block_len, counter, flags);
    for (int i = 0; i < 8; ++i) {
        store32(out + 4 * i, v[i] ^ v[i + 8]);
        store32(out + 32 + 4 * i, v[i + 8] ^ cv[i]);
    }
}

}  // namespace morvo::crypto::blake3_impl
