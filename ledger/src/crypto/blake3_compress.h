// The BLAKE3 compression function, apart from the tree logic that calls it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvo::crypto::blake3_impl {

inline constexpr std::uint32_t IV[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                        0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// Domain flags of the BLAKE3 paper, Table 3.
inline constexpr std::uint8_t CHUNK_START = 1 << 0;
inline constexpr std::uint8_t CHUNK_END = 1 << 1;
inline constexpr std::uint8_t PARENT = 1 << 2;
inline constexpr std::uint8_t ROOT = 1 << 3;

// cv = first 8 words of compress(cv, block, counter, block_len, flags).
void compress_in_place(std::uint32_t cv[8], const std::uint8_t block[64], std::uint8_t block_len,
                       std::uint64_t counter, std::uint8_t flags);

// All 16 output words, the second half fed forward with cv (the extended output).
void compress_xof(const std::uint32_t cv[8], const std::uint8_t block[64], std::uint8_t block_len,
                  std::uint64_t counter, std::uint8_t flags, std::uint8_t out[64]);

}  // namespace morvo::crypto::blake3_impl
