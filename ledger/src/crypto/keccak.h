// Keccak-f[1600] and the SHAKE128 / SHAKE256 extendable-output functions (FIPS 202).
// A Shake absorbs any number of pieces, then squeezes as many bytes as asked, in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvo::crypto {

// FIPS 202 Section 3.3, Keccak-p[1600, 24] on 25 little-endian 64-bit lanes.
void keccak_f1600(std::uint64_t state[25]);

// The sponge of FIPS 202 Section 4 with SHAKE's domain bits (1111 then pad10*1).
// RATE is the block size in bytes: 168 for SHAKE128, 136 for SHAKE256.
template <std::size_t RATE>
class Shake {
public:
    static constexpr std::size_t BLOCK_BYTES = RATE;

    Shake() = default;
    Shake(const Shake&) = default;
    Shake& operator=(const Shake&) = default;
    ~Shake();  // the state may hold secrets absorbed into it: it is wiped

    void absorb(std::span<const std::uint8_t> in) { absorb(in.data(), in.size()); }
    void absorb(const std::uint8_t* in, std::size_t n);
    // Pads the input. Squeezing finalises by itself if this was not called.
    void finalize();
    void squeeze(std::span<std::uint8_t> out) { squeeze(out.data(), out.size()); }
    void squeeze(std::uint8_t* out, std::size_t n);
    // Squeezes n whole blocks straight from the state; for the samplers, which
    // only ever take whole blocks, so the sponge is always at a block boundary.
    void squeeze_blocks(std::uint8_t* out, std::size_t nblocks);

private:
    std::uint64_t state_[25]{};
    std::size_t pos_ = 0;  // bytes absorbed into, or squeezed from, the current block
    bool squeezing_ = false;
};

using Shake128 = Shake<168>;
using Shake256 = Shake<136>;

extern template class Shake<168>;
extern template class Shake<136>;

// One-shot forms.
void shake128(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
void shake256(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

}  // namespace morvo::crypto
