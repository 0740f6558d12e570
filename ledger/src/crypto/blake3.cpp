// BLAKE3 hash mode on the BLAKE3 C library's blake3_hasher, which picks its SIMD code
// for the CPU at run time.
#include "crypto/blake3.h"

#include <blake3.h>

#include <new>

namespace morvo::crypto {

static_assert(BLAKE3_OUT_BYTES == BLAKE3_OUT_LEN);
static_assert(sizeof(Blake3Hasher) == sizeof(blake3_hasher), "Blake3Hasher::state_ must be a blake3_hasher");
static_assert(alignof(Blake3Hasher) >= alignof(blake3_hasher));

namespace {

// std::launder is needed because the blake3_hasher lives in state_ through placement new, and a
// plain cast of the byte array's address would not reach that object.
blake3_hasher* as_hasher(unsigned char* state) {
    return std::launder(reinterpret_cast<blake3_hasher*>(state));
}

const blake3_hasher* as_hasher(const unsigned char* state) {
    return std::launder(reinterpret_cast<const blake3_hasher*>(state));
}

}  // namespace

Blake3Hasher::Blake3Hasher() {
    // Placement new begins the struct's lifetime in state_ before the library initialises it.
    blake3_hasher_init(new (state_) blake3_hasher);
}

void Blake3Hasher::update(std::span<const std::uint8_t> in) {
    blake3_hasher_update(as_hasher(state_), in.data(), in.size());
}

void Blake3Hasher::finalize(std::uint8_t* out, std::size_t len) const {
    blake3_hasher_finalize(as_hasher(state_), out, len);
}

std::array<std::uint8_t, BLAKE3_OUT_BYTES> blake3(std::span<const std::uint8_t> in) {
    Blake3Hasher hasher;
    hasher.update(in);
    std::array<std::uint8_t, BLAKE3_OUT_BYTES> digest;
    // The array overload passes the whole 32-byte buffer as the output length.
    hasher.finalize(digest);
    return digest;
}

}  // namespace morvo::crypto
