// The usual shape of a bytes32 array in the state document, read in one go: a
// portable kernel, an AVX2 one and an AVX-512 one, chosen once at run time.
#include "json/bytes32.h"

#include <bit>
#include <cstring>

#include "json/simd.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MORVO_JSON_AVX2 1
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

#ifdef MORVO_JSON_AVX2
// Every byte up to the last entry's digits is classified 32 at a time (white
// space, digit, comma, other); the entries' digits are then fetched with gathers
// and converted eight entries at a time. The shape holds when nothing else is
// in that span, it has exactly 31 commas, and each entry's 1 to 3 digits start
// `gap` bytes after the comma before it and account for all digits of the span.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) const char* usual_bytes32_avx2(const char* base, const char* end,
                                                                               std::uint8_t* out) {
    if (end - base < NEEDED) return nullptr;
    const std::size_t gap = leading_gap(base);
    if (gap == 16) return nullptr;

    constexpr int BLOCKS = LONGEST / 32 + 2;  // 22 blocks of 32: the span fits, with its ending
    std::uint32_t comma_bits[BLOCKS], digit_bits[BLOCKS], other_bits[BLOCKS];
    const __m256i c_comma = _mm256_set1_epi8(','), c_space = _mm256_set1_epi8(' ');
    const __m256i c_nl = _mm256_set1_epi8('\n'), c_cr = _mm256_set1_epi8('\r'), c_tab = _mm256_set1_epi8('\t');
    const __m256i c_zero = _mm256_set1_epi8('0'), c_nine = _mm256_set1_epi8(9);
    std::uint32_t comma[32];
    int found = 0;
    int blocks = 0;
    for (; blocks < BLOCKS && found < 31; ++blocks) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32 * blocks));
        const __m256i dv = _mm256_sub_epi8(x, c_zero);
        const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(dv, c_nine), dv);
        const __m256i cm = _mm256_cmpeq_epi8(x, c_comma);
        const __m256i ws = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, c_space), _mm256_cmpeq_epi8(x, c_nl)),
                                           _mm256_or_si256(_mm256_cmpeq_epi8(x, c_cr), _mm256_cmpeq_epi8(x, c_tab)));
        const auto cbits = static_cast<std::uint32_t>(_mm256_movemask_epi8(cm));
        comma_bits[blocks] = cbits;
        digit_bits[blocks] = static_cast<std::uint32_t>(_mm256_movemask_epi8(digit));
        other_bits[blocks] = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(digit, cm), ws)));
        for (std::uint32_t m = cbits; m != 0 && found < 31; m &= m - 1)
            comma[found++] = static_cast<std::uint32_t>(32 * blocks + std::countr_zero(m));
    }
    if (found < 31) return nullptr;

    // Where each entry's digits start, and how many there are; the last entry's
    // count comes from its own bytes.
    alignas(32) std::int32_t at[32], count[32];
    at[0] = static_cast<std::int32_t>(gap);
    for (int i = 1; i < 32; ++i) at[i] = static_cast<std::int32_t>(comma[i - 1] + 1 + gap);
    for (int i = 0; i < 31; ++i) count[i] = static_cast<std::int32_t>(comma[i]) - at[i];
    {
        std::uint32_t x;
        std::memcpy(&x, base + at[31], 4);
        const std::uint32_t t = x ^ 0x30303030u;
        const std::uint32_t non_digit = (t | ((t & 0x0f0f0f0fu) + 0x06060606u)) & 0xf0f0f0f0u;
        count[31] = std::countr_zero(non_digit | 0x80000000u) / 8;
    }
    const std::size_t span = static_cast<std::size_t>(at[31] + count[31]);  // bytes up to the last digit

    // The span holds white space, digits and exactly 31 commas, nothing else.
    int digits_in_span = 0, commas_in_span = 0;
    std::uint32_t other = 0;
    for (int b = 0; 32 * static_cast<std::size_t>(b) < span; ++b) {
        const std::size_t left = span - 32 * static_cast<std::size_t>(b);
        const std::uint32_t in = left >= 32 ? ~0u : (1u << left) - 1;
        if (b >= BLOCKS) return nullptr;
        if (b >= blocks) {  // the last entry may reach past the blocks read for the commas
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32 * b));
            const __m256i dv = _mm256_sub_epi8(x, c_zero);
            const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(dv, c_nine), dv);
            const __m256i cm = _mm256_cmpeq_epi8(x, c_comma);
            const __m256i ws = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpeq_epi8(x, c_space), _mm256_cmpeq_epi8(x, c_nl)),
                _mm256_or_si256(_mm256_cmpeq_epi8(x, c_cr), _mm256_cmpeq_epi8(x, c_tab)));
            comma_bits[b] = static_cast<std::uint32_t>(_mm256_movemask_epi8(cm));
            digit_bits[b] = static_cast<std::uint32_t>(_mm256_movemask_epi8(digit));
            other_bits[b] =
                ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(digit, cm), ws)));
            blocks = b + 1;
        }
        other |= other_bits[b] & in;
        digits_in_span += std::popcount(digit_bits[b] & in);
        commas_in_span += std::popcount(comma_bits[b] & in);
    }

    // Eight entries at a time: their first four bytes, kept to their digits.
    const __m256i ascii_zero = _mm256_set1_epi32(0x30303030);
    const __m256i low_nibbles = _mm256_set1_epi32(0x0f0f0f0f);
    const __m256i six = _mm256_set1_epi32(0x06060606);
    const __m256i high_nibbles = _mm256_set1_epi32(static_cast<int>(0xf0f0f0f0u));
    const __m256i one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2), three = _mm256_set1_epi32(3);
    const __m256i eight = _mm256_set1_epi32(8), fifteen = _mm256_set1_epi32(15);
    __m256i bad = _mm256_setzero_si256();
    __m256i total = _mm256_setzero_si256();
    __m256i values[4];
    for (int g = 0; g < 4; ++g) {
        const __m256i offsets = _mm256_load_si256(reinterpret_cast<const __m256i*>(at + 8 * g));
        const __m256i n = _mm256_load_si256(reinterpret_cast<const __m256i*>(count + 8 * g));
        const __m256i x = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offsets, 1);
        const __m256i t = _mm256_xor_si256(x, ascii_zero);
        const __m256i non_digit = _mm256_and_si256(
            _mm256_or_si256(t, _mm256_add_epi32(_mm256_and_si256(t, low_nibbles), six)), high_nibbles);
        // 1 <= n <= 3, taken as unsigned: n - 1 <= 2.
        const __m256i nm1 = _mm256_sub_epi32(n, one);
        bad = _mm256_or_si256(bad, _mm256_xor_si256(_mm256_max_epu32(nm1, two), two));
        const __m256i n3 = _mm256_and_si256(n, three);
        const __m256i keep = _mm256_sub_epi32(_mm256_sllv_epi32(one, _mm256_mullo_epi32(n3, eight)), one);
        bad = _mm256_or_si256(bad, _mm256_and_si256(non_digit, keep));
        const __m256i u = _mm256_sllv_epi32(_mm256_and_si256(t, keep), _mm256_mullo_epi32(_mm256_sub_epi32(three, n3), eight));
        const __m256i hundreds = _mm256_and_si256(u, fifteen);
        const __m256i tens = _mm256_and_si256(_mm256_srli_epi32(u, 8), fifteen);
        const __m256i ones = _mm256_and_si256(_mm256_srli_epi32(u, 16), fifteen);
        const __m256i v = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(hundreds, _mm256_set1_epi32(100)),
                                                            _mm256_mullo_epi32(tens, _mm256_set1_epi32(10))),
                                           ones);
        bad = _mm256_or_si256(bad, _mm256_cmpgt_epi32(v, _mm256_set1_epi32(255)));
        // A leading zero: more than one digit and the first is 0.
        const __m256i first_zero = _mm256_cmpeq_epi32(_mm256_and_si256(t, fifteen), _mm256_setzero_si256());
        bad = _mm256_or_si256(bad, _mm256_and_si256(first_zero, _mm256_cmpgt_epi32(n, one)));
        total = _mm256_add_epi32(total, n3);
        values[g] = v;
    }
    // 32 values of 32 bits to 32 bytes, in order.
    const __m256i w01 = _mm256_packus_epi32(values[0], values[1]);
    const __m256i w23 = _mm256_packus_epi32(values[2], values[3]);
    const __m256i b = _mm256_packus_epi16(w01, w23);
    const __m256i ordered = _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ordered);

    alignas(32) std::int32_t sums[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), total);
    int digits = 0;
    for (int s : sums) digits += s;
    if (!_mm256_testz_si256(bad, bad) || other != 0 || commas_in_span != 31 || digits != digits_in_span)
        return nullptr;
    return closing(base + span, end);
}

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
#ifdef MORVO_JSON_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2"))
        return usual_bytes32_avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return usual_bytes32_avx2;
#endif
    return usual_bytes32_portable;
}

}  // namespace

const Bytes32Kernel bytes32_fast_path = choose();

}  // namespace morvo::json
