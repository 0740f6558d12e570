// BLAKE3 in its plain hash mode (no key, no derive-key context), with extended output.
// An incremental Hasher and a one-shot function for the default 32-byte digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace morvo::crypto {

inline constexpr std::size_t BLAKE3_OUT_BYTES = 32;
inline constexpr std::size_t BLAKE3_BLOCK_BYTES = 64;
inline constexpr std::size_t BLAKE3_CHUNK_BYTES = 1024;

class Blake3Hasher {
public:
    Blake3Hasher();
    void update(std::span<const std::uint8_t> in);
    // Writes len bytes of output (any length: the extended output of the root node).
    // The hasher is not changed, so more input may follow.
    void finalize(std::uint8_t* out, std::size_t len) const;
    void finalize(std::span<std::uint8_t> out) const { finalize(out.data(), out.size()); }

private:
    // The chunk being filled: its chaining value, and its last block kept back because
    // it might be the chunk's final (or the root's) block.
    std::uint32_t chunk_cv_[8];
    std::uint64_t chunk_counter_ = 0;
    std::uint8_t block_[BLAKE3_BLOCK_BYTES] = {};
    std::size_t block_len_ = 0;
    std::size_t blocks_compressed_ = 0;
    // Chaining values of completed subtrees, one per set bit of the chunk count.
    // 54 levels suffice for 2^64 bytes.
    std::uint32_t cv_stack_[54][8];
    std::size_t cv_stack_len_ = 0;

    std::size_t chunk_len() const { return BLAKE3_BLOCK_BYTES * blocks_compressed_ + block_len_; }
    void start_chunk(std::uint64_t counter);
    void update_chunk(const std::uint8_t* in, std::size_t n);
    void push_chunk_cv(std::uint32_t cv[8], std::uint64_t total_chunks);
};

// The default 32-byte BLAKE3 digest of in.
std::array<std::uint8_t, BLAKE3_OUT_BYTES> blake3(std::span<const std::uint8_t> in);

}  // namespace morvo::crypto
