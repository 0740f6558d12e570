// The usual shape of a bytes32 array in the state document, read in one go: a
// portable kernel and an AVX-512 one, chosen once at run time.
#include "json/bytes32.h"

#include <bit>
#include <cstring>

#include "json/simd.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MORVO_JSON_X86 1
#endif

namespace morvo::json {

namespace {

constexpr std::size_t LONGEST = 32 * 20;  // 16 of white space, 3 digits and "," per entry
// Bytes that must be in hand: the commas are sought in LONGEST + 64 bytes, and the
// last entry's white space pattern (16 bytes) or digits (4) may start just after.
constexpr std::ptrdiff_t NEEDED = LONGEST + 64 + 32;

// The white space before the first entry: at most 15 bytes, then a non-space.
std::size_t leading_gap(const char* base) {
    std::size_t gap = 0;
    while (gap < 16 && is_ws(static_cast<unsigned char>(base[gap]))) ++gap;
    return gap;
}

// After the last entry's digits: white space, then "]". The byte after it, or nullptr.
const char* closing(const char* q, const char* end) {
    q = skip_ws(q, end);
    return q < end && *q == ']' ? q + 1 : nullptr;
}

}  // namespace

const char* usual_bytes32_portable(const char* base, const char* end, std::uint8_t* out) {
    if (end - base < NEEDED) return nullptr;
    const std::size_t gap = leading_gap(base);
    if (gap == 16) return nullptr;

    std::uint32_t comma[31];
    int found = 0;
    for (std::size_t off = 0; found < 31; off += 64) {
        if (off >= LONGEST) return nullptr;
        std::uint64_t m = byte_mask64(base + off, ',');
        for (; m != 0 && found < 31; m &= m - 1) comma[found++] = static_cast<std::uint32_t>(off + std::countr_zero(m));
    }

    char pattern[16];
    std::memcpy(pattern, base, 16);
    unsigned bad = 0;
    std::size_t start = 0;  // where entry i's white space begins
    std::size_t last_length = 0;
    for (int i = 0; i < 32; ++i) {
        bad |= !same_prefix16(base + start, pattern, gap);
        const char* d = base + start + gap;
        std::uint32_t x;
        std::memcpy(&x, d, 4);
        const std::uint32_t t = x ^ 0x30303030u;
        // Digits become 0..9 with a zero high nibble; any other byte keeps a
        // high bit or carries into bit 4 when 6 is added to its low nibble.
        const std::uint32_t non_digit = (t | ((t & 0x0f0f0f0fu) + 0x06060606u)) & 0xf0f0f0f0u;
        const std::size_t n = i < 31 ? comma[i] - (start + gap)
                                     : static_cast<std::size_t>(std::countr_zero(non_digit | 0x80000000u) / 8);
        bad |= static_cast<unsigned>(n - 1 >= 3);
        // Keep the n digits and move them to the top of three bytes, so that
        // one formula reads 1, 2 or 3 digits without a branch.
        static constexpr std::uint32_t keep[4] = {0, 0xff, 0xffff, 0xffffff};
        const std::uint32_t digits = t & keep[n & 3];
        bad |= static_cast<unsigned>((non_digit & keep[n & 3]) != 0);
        const std::uint32_t u = digits << (8 * (3 - (n & 3)));
        const unsigned v = (u & 15) * 100 + (u >> 8 & 15) * 10 + (u >> 16 & 15);
        bad |= static_cast<unsigned>(v > 255) | static_cast<unsigned>((n > 1) & ((t & 15) == 0));
        out[i] = static_cast<std::uint8_t>(v);
        if (i < 31) start = comma[i] + 1;
        last_length = n;
    }
    if (bad) return nullptr;
    return closing(base + start + gap + last_length, end);
}

#ifdef MORVO_JSON_X86
#define MORVO_JSON_AVX512 "avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"

// White space is dropped 64 bytes at a time up to the first "]", each byte kept
// after white space marked in its top bit. What is left must read d,d,...,d: 32
// runs of 1 to 3 digits, 31 commas, no run of two or more starting with 0, and no
// white space inside a run. Each digit then gets the value of its run so far (its
// own, ten times the one before, a hundred times the one before that), and the
// values at the runs' ends are packed in order.
__attribute__((target(MORVO_JSON_AVX512))) const char* usual_bytes32_avx512(const char* base, const char* end,
                                                                           std::uint8_t* out) {
    constexpr int BLOCKS = LONGEST / 64 + 1;  // the longest array and its "]"
    constexpr int KEPT = 32 * 3 + 31;         // the most that may be left before "]"
    if (end - base < 64 * BLOCKS) return nullptr;

    // The white space byte with each low nibble (a space for 0, and 0xff, which
    // no byte below 128 equals, where there is none): a byte is white space when
    // the entry for its low nibble is the byte itself.
    const __m512i white = _mm512_maskz_broadcast_i32x4(
        0xffff, _mm_setr_epi8(' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', -1, -1, '\r', -1, -1));
    alignas(64) std::uint8_t kept[KEPT + 1 + 64] = {};
    int length = 0;
    std::uint64_t ws_before = 0, high = 0;
    const char* after = nullptr;
    for (int b = 0; b < BLOCKS && after == nullptr; ++b) {
        const __m512i x = _mm512_loadu_si512(base + 64 * b);
        const std::uint64_t ws = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(white, x), x);
        const std::uint64_t close = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(']'));
        std::uint64_t keep = ~ws;
        if (close != 0) {
            keep &= (close & -close) - 1;
            after = base + 64 * b + std::countr_zero(close) + 1;
        }
        const std::uint64_t follows_ws = keep & (ws << 1 | ws_before);
        ws_before = ws >> 63;
        high |= _mm512_movepi8_mask(x) & keep;  // no byte above 127 belongs to an entry
        const __m512i marked = _mm512_mask_add_epi8(x, follows_ws, x, _mm512_set1_epi8(static_cast<char>(0x80)));
        if (length + std::popcount(keep) > KEPT) return nullptr;
        _mm512_storeu_si512(kept + length, _mm512_maskz_compress_epi8(keep, marked));
        length += std::popcount(keep);
    }
    if (after == nullptr || high != 0 || length < 32 + 31) return nullptr;

    using Mask = unsigned __int128;
    std::uint64_t digit[2], zero[2], spaced[2];
    Mask comma = 0;
    for (int h = 0; h < 2; ++h) {
        const int left = length - 64 * h;
        const std::uint64_t in = left >= 64 ? ~std::uint64_t{0} : left > 0 ? (std::uint64_t{1} << left) - 1 : 0;
        const __m512i y = _mm512_load_si512(kept + 64 * h);
        const __m512i c = _mm512_and_si512(y, _mm512_set1_epi8(0x7f));
        digit[h] = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(c, _mm512_set1_epi8('0')), _mm512_set1_epi8(10)) & in;
        zero[h] = _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('0')) & in;
        spaced[h] = _mm512_movepi8_mask(y) & in;
        const std::uint64_t commas = _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8(',')) & in;
        if ((digit[h] | commas) != in) return nullptr;
        comma |= static_cast<Mask>(commas) << (64 * h);
    }
    const Mask d = digit[0] | static_cast<Mask>(digit[1]) << 64;
    const Mask z = zero[0] | static_cast<Mask>(zero[1]) << 64;
    const Mask w = spaced[0] | static_cast<Mask>(spaced[1]) << 64;
    const Mask last = static_cast<Mask>(1) << (length - 1);
    const Mask bad = (comma & 1) | (comma & last) | (comma & comma << 1)  // an empty entry
                     | (d & d << 1 & d << 2 & d << 3)                    // four digits or more
                     | (z & ~(d << 1) & d >> 1)                          // a leading zero
                     | (w & d & d << 1);                                 // white space inside an entry
    if (bad != 0 || std::popcount(static_cast<std::uint64_t>(comma)) +
                            std::popcount(static_cast<std::uint64_t>(comma >> 64)) != 31)
        return nullptr;

    const __m512i shift1 = _mm512_add_epi8(_mm512_set1_epi8(63), _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36,
        35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8,
        7, 6, 5, 4, 3, 2, 1, 0));
    const __m512i shift2 = _mm512_sub_epi8(shift1, _mm512_set1_epi8(1));
    // 100 times 0..9, modulo 256: a value above 255 is caught by comparing the
    // wrapping sum with the saturating one.
    const __m512i hundreds_of = _mm512_maskz_broadcast_i32x4(0xffff,
        _mm_setr_epi8(0, 100, -56, 44, -112, -12, 88, -68, 32, -124, 0, 0, 0, 0, 0, 0));
    const Mask ends = d & ~(d >> 1);
    const Mask two_before = d << 1 & d << 2;
    std::uint8_t packed[32 + 64];
    int filled = 0;
    __m512i digits_before = _mm512_setzero_si512();
    std::uint64_t too_big = 0;
    for (int h = 0; h < 2; ++h) {
        const auto end_bits = static_cast<std::uint64_t>(ends >> (64 * h));
        const __m512i x = _mm512_load_si512(kept + 64 * h);
        const __m512i digits = _mm512_maskz_sub_epi8(digit[h], _mm512_and_si512(x, _mm512_set1_epi8(0x7f)),
                                                     _mm512_set1_epi8('0'));
        const __m512i tens_digit = _mm512_permutex2var_epi8(digits_before, shift1, digits);
        const __m512i hundreds_digit = _mm512_maskz_permutex2var_epi8(
            static_cast<std::uint64_t>(two_before >> (64 * h)), digits_before, shift2, digits);
        const __m512i t2 = _mm512_add_epi8(tens_digit, tens_digit);
        const __m512i t8 = _mm512_add_epi8(_mm512_add_epi8(t2, t2), _mm512_add_epi8(t2, t2));
        const __m512i low = _mm512_add_epi8(digits, _mm512_add_epi8(t8, t2));
        const __m512i hundreds = _mm512_shuffle_epi8(hundreds_of, hundreds_digit);
        const __m512i value = _mm512_add_epi8(low, hundreds);
        too_big |= (_mm512_cmpgt_epu8_mask(hundreds_digit, _mm512_set1_epi8(2)) |
                    _mm512_cmpneq_epi8_mask(value, _mm512_adds_epu8(low, hundreds))) &
                   end_bits;
        _mm512_storeu_si512(packed + filled, _mm512_maskz_compress_epi8(end_bits, value));
        filled += std::popcount(end_bits);
        digits_before = digits;
    }
    if (too_big != 0) return nullptr;
    std::memcpy(out, packed, 32);
    return after;
}
#endif

namespace {

Bytes32Kernel choose() {
#ifdef MORVO_JSON_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2"))
        return usual_bytes32_avx512;
#endif
    return usual_bytes32_portable;
}

}  // namespace

const Bytes32Kernel bytes32_fast_path = choose();

}  // namespace morvo::json
