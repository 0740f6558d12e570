// BLAKE3 in its plain hash mode (no key, no derive-key context), with extended output,
// computed by the BLAKE3 C library. An incremental Hasher and a one-shot function for
// the default 32-byte digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace morvo::crypto {

inline constexpr std::size_t BLAKE3_OUT_BYTES = 32;

class Blake3Hasher {
public:
    Blake3Hasher();
    void update(std::span<const std::uint8_t> in);
    // Writes len bytes of output (any length: the extended output of the root node).
    // The hasher is not changed, so more input may follow.
    void finalize(std::uint8_t* out, std::size_t len) const;
    void finalize(std::span<std::uint8_t> out) const { finalize(out.data(), out.size()); }

private:
    // The library's blake3_hasher, a plain C struct kept in place here so that users
    // of this header need not see the library's; blake3.cpp checks size and alignment.
    // 1912 bytes: the key (32), the chunk state (112), the stack length (1) and the
    // stack of 55 chaining values (1760), padded to the struct's 8-byte alignment.
    alignas(8) unsigned char state_[1912];
};

// The default 32-byte BLAKE3 digest of in.
std::array<std::uint8_t, BLAKE3_OUT_BYTES> blake3(std::span<const std::uint8_t> in);

}  // namespace morvo::crypto
