// Keccak-f[1600] and SHAKE (FIPS 202). The permutation is written out round by round
// on 25 named lanes so the compiler keeps them in registers.
// Secret values: whatever is absorbed (seeds, keys); the state is wiped on destruction.
#include "crypto/keccak.h"

#include <bit>
#include <cstring>

#include "crypto/ct.h"

// A second build of the permutation for processors with BMI1 uses and-not in chi,
// a quarter fewer instructions per round; the build is chosen at run time.
#include "crypto/cpu_variants.h"

namespace morvo::crypto {

// absorb copies input into lanes with memcpy, and absorb, finalize and squeeze also index the
// state as bytes, so byte i of the sponge is byte i % 8 of lane i / 8 only on a little-endian
// machine.
static_assert(std::endian::native == std::endian::little,
              "the sponge reads its lanes as little-endian bytes");

namespace {

// FIPS 202 Algorithm 6 (iota): the round constants RC[i], from the rc(t) LFSR.
constexpr std::uint64_t RC[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL,
    0x8000000080008000ULL, 0x000000000000808bULL, 0x0000000080000001ULL,
    0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008aULL,
    0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL,
    0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL,
    0x000000000000800aULL, 0x800000008000000aULL, 0x8000000080008081ULL,
    0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

inline std::uint64_t rotl(std::uint64_t v, int n) { return std::rotl(v, n); }

}  // namespace

// FIPS 202 Algorithm 7, Keccak-p[1600, 24]. Lane a<x><y> is A[x, y] (Section 3.1.2);
// each round is theta (c, d), rho and pi together (b[y, 2x+3y] = rotl(a[x, y] ^ d[x])),
// chi and iota. Rotation offsets are those of FIPS 202 Table 2.
[[gnu::always_inline]] static inline void keccak_f1600_body(std::uint64_t s[25]) {
    // Lane A[x, y] is s[5y + x], so a31, for example, is s[8]; the lanes are copied to locals for
    // all 24 rounds and written back only at the end.
    std::uint64_t a00 = s[0];
    std::uint64_t a10 = s[1];
    std::uint64_t a20 = s[2];
    std::uint64_t a30 = s[3];
    std::uint64_t a40 = s[4];
    std::uint64_t a01 = s[5];
    std::uint64_t a11 = s[6];
    std::uint64_t a21 = s[7];
    std::uint64_t a31 = s[8];
    std::uint64_t a41 = s[9];
    std::uint64_t a02 = s[10];
    std::uint64_t a12 = s[11];
    std::uint64_t a22 = s[12];
    std::uint64_t a32 = s[13];
    std::uint64_t a42 = s[14];
    std::uint64_t a03 = s[15];
    std::uint64_t a13 = s[16];
    std::uint64_t a23 = s[17];
    std::uint64_t a33 = s[18];
    std::uint64_t a43 = s[19];
    std::uint64_t a04 = s[20];
    std::uint64_t a14 = s[21];
    std::uint64_t a24 = s[22];
    std::uint64_t a34 = s[23];
    std::uint64_t a44 = s[24];
    for (int round = 0; round < 24; ++round) {
        // Theta: c<x> is the parity of column x, and d<x> mixes the two neighbouring columns,
        // c[x-1] with c[x+1] rotated by one.
        const std::uint64_t c0 = a00 ^ a01 ^ a02 ^ a03 ^ a04;
        const std::uint64_t c1 = a10 ^ a11 ^ a12 ^ a13 ^ a14;
        const std::uint64_t c2 = a20 ^ a21 ^ a22 ^ a23 ^ a24;
        const std::uint64_t c3 = a30 ^ a31 ^ a32 ^ a33 ^ a34;
        const std::uint64_t c4 = a40 ^ a41 ^ a42 ^ a43 ^ a44;
        const std::uint64_t d0 = c4 ^ rotl(c1, 1);
        const std::uint64_t d1 = c0 ^ rotl(c2, 1);
        const std::uint64_t d2 = c1 ^ rotl(c3, 1);
        const std::uint64_t d3 = c2 ^ rotl(c4, 1);
        const std::uint64_t d4 = c3 ^ rotl(c0, 1);
        // Rho and pi together: b<X><Y> comes from a<x><y> with y = X and 2x + 3y = Y mod 5, so b01
        // takes a30, rotated by 28.
        const std::uint64_t b00 = ((a00 ^ d0));
        const std::uint64_t b10 = rotl((a11 ^ d1), 44);
        const std::uint64_t b20 = rotl((a22 ^ d2), 43);
        const std::uint64_t b30 = rotl((a33 ^ d3), 21);
        const std::uint64_t b40 = rotl((a44 ^ d4), 14);
        const std::uint64_t b01 = rotl((a30 ^ d3), 28);
        const std::uint64_t b11 = rotl((a41 ^ d4), 20);
        const std::uint64_t b21 = rotl((a02 ^ d0), 3);
        const std::uint64_t b31 = rotl((a13 ^ d1), 45);
        const std::uint64_t b41 = rotl((a24 ^ d2), 61);
        const std::uint64_t b02 = rotl((a10 ^ d1), 1);
        const std::uint64_t b12 = rotl((a21 ^ d2), 6);
        const std::uint64_t b22 = rotl((a32 ^ d3), 25);
        const std::uint64_t b32 = rotl((a43 ^ d4), 8);
        const std::uint64_t b42 = rotl((a04 ^ d0), 18);
        const std::uint64_t b03 = rotl((a40 ^ d4), 27);
        const std::uint64_t b13 = rotl((a01 ^ d0), 36);
        const std::uint64_t b23 = rotl((a12 ^ d1), 10);
        const std::uint64_t b33 = rotl((a23 ^ d2), 15);
        const std::uint64_t b43 = rotl((a34 ^ d3), 56);
        const std::uint64_t b04 = rotl((a20 ^ d2), 62);
        const std::uint64_t b14 = rotl((a31 ^ d3), 55);
        const std::uint64_t b24 = rotl((a42 ^ d4), 39);
        const std::uint64_t b34 = rotl((a03 ^ d0), 41);
        const std::uint64_t b44 = rotl((a14 ^ d1), 2);
        // Chi works within each row of b lanes sharing y: a<x><y> = b<x> ^ (~b<x+1> & b<x+2>),
        // indices mod 5, so a30 uses b40 and b00.
        a00 = b00 ^ (~b10 & b20);
        a10 = b10 ^ (~b20 & b30);
        a20 = b20 ^ (~b30 & b40);
        a30 = b30 ^ (~b40 & b00);
        a40 = b40 ^ (~b00 & b10);
        a01 = b01 ^ (~b11 & b21);
        a11 = b11 ^ (~b21 & b31);
        a21 = b21 ^ (~b31 & b41);
        a31 = b31 ^ (~b41 & b01);
        a41 = b41 ^ (~b01 & b11);
        a02 = b02 ^ (~b12 & b22);
        a12 = b12 ^ (~b22 & b32);
        a22 = b22 ^ (~b32 & b42);
        a32 = b32 ^ (~b42 & b02);
        a42 = b42 ^ (~b02 & b12);
        a03 = b03 ^ (~b13 & b23);
        a13 = b13 ^ (~b23 & b33);
        a23 = b23 ^ (~b33 & b43);
        a33 = b33 ^ (~b43 & b03);
        a43 = b43 ^ (~b03 & b13);
        a04 = b04 ^ (~b14 & b24);
        a14 = b14 ^ (~b24 & b34);
        a24 = b24 ^ (~b34 & b44);
        a34 = b34 ^ (~b44 & b04);
        a44 = b44 ^ (~b04 & b14);
        // Iota touches lane A[0, 0] only, with this round's constant.
        a00 ^= RC[round];
    }
    s[0] = a00;
    s[1] = a10;
    s[2] = a20;
    s[3] = a30;
    s[4] = a40;
    s[5] = a01;
    s[6] = a11;
    s[7] = a21;
    s[8] = a31;
    s[9] = a41;
    s[10] = a02;
    s[11] = a12;
    s[12] = a22;
    s[13] = a32;
    s[14] = a42;
    s[15] = a03;
    s[16] = a13;
    s[17] = a23;
    s[18] = a33;
    s[19] = a43;
    s[20] = a04;
    s[21] = a14;
    s[22] = a24;
    s[23] = a34;
    s[24] = a44;
}

// Defines keccak_f1600 itself; with the BMI build compiled in, the first call picks that or the
// baseline build once, and each later call goes through the stored pointer.
MORVO_TUNED(keccak_f1600, "bmi", (std::uint64_t s[25]), (s))

template <std::size_t RATE>
Shake<RATE>::~Shake() {
    // Only the lanes are wiped; pos_ and squeezing_ hold no absorbed data.
    wipe(state_, sizeof state_);
}

template <std::size_t RATE>
void Shake<RATE>::absorb(const std::uint8_t* in, std::size_t n) {
    auto* bytes = reinterpret_cast<unsigned char*>(state_);
    while (n > 0) {
        // At a block boundary with a whole block left, input goes in eight bytes per lane, RATE /
        // 8 lanes: 21 for SHAKE128, 17 for SHAKE256.
        if (pos_ == 0 && n >= RATE) {
            for (std::size_t i = 0; i < RATE / 8; ++i) {
                std::uint64_t lane;
                std::memcpy(&lane, in + 8 * i, 8);
                state_[i] ^= lane;
            }
            keccak_f1600(state_);
            in += RATE;
            n -= RATE;
            continue;
        }
        // Otherwise bytes go in one at a time up to the end of the current block; a 200-byte input
        // to SHAKE256 takes one whole block of 136, then 64 bytes here, leaving pos_ at 64.
        std::size_t take = RATE - pos_ < n ? RATE - pos_ : n;
        for (std::size_t i = 0; i < take; ++i) bytes[pos_ + i] ^= in[i];
        pos_ += take;
        in += take;
        n -= take;
        // Permuting as soon as a block fills keeps pos_ below RATE between calls, which finalize
        // relies on to pad inside the block.
        if (pos_ == RATE) {
            keccak_f1600(state_);
            pos_ = 0;
        }
    }
}

template <std::size_t RATE>
void Shake<RATE>::finalize() {
    // A second call, including the one each squeeze makes, does nothing, so the padding is added
    // once.
    if (squeezing_) return;
    auto* bytes = reinterpret_cast<unsigned char*>(state_);
    // When pos_ is RATE - 1 both pad bytes land on the same byte, which ends as 0x1F ^ 0x80 =
    // 0x9F.
    bytes[pos_] ^= 0x1F;        // SHAKE suffix 1111, then the first bit of pad10*1
    bytes[RATE - 1] ^= 0x80;    // the last bit of pad10*1
    squeezing_ = true;
    pos_ = RATE;                // the first squeeze runs the permutation
}

template <std::size_t RATE>
void Shake<RATE>::squeeze(std::uint8_t* out, std::size_t n) {
    finalize();
    const auto* bytes = reinterpret_cast<const unsigned char*>(state_);
    while (n > 0) {
        // The permutation runs only when more output is needed, so a block that is exactly used up
        // is not permuted until the next squeeze.
        if (pos_ == RATE) {
            keccak_f1600(state_);
            pos_ = 0;
        }
        std::size_t take = RATE - pos_ < n ? RATE - pos_ : n;
        std::memcpy(out, bytes + pos_, take);
        pos_ += take;
        out += take;
        n -= take;
    }
}

template <std::size_t RATE>
void Shake<RATE>::squeeze_blocks(std::uint8_t* out, std::size_t nblocks) {
    // Output matches squeeze of nblocks * RATE bytes; the block count only sets the length.
    squeeze(out, nblocks * RATE);
}

// The two rates are built here only, matching the extern template declarations in the header.
template class Shake<168>;
template class Shake<136>;

// Absorbs all of in and squeezes out.size() bytes; an empty in still yields output, from the
// padding alone.
void shake128(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    Shake128 h;
    h.absorb(in);
    h.squeeze(out);
}

void shake256(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    Shake256 h;
    h.absorb(in);
    h.squeeze(out);
}

}  // namespace morvo::crypto
