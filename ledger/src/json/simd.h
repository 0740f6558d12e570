// Wide scanning and hexadecimal decoding kernels for the state document reader:
// SSE2 (the x86-64 baseline) with plain fallbacks for other targets.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hex.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MORVO_JSON_SSE2 1
#endif

namespace morvo::json {

constexpr bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

#ifdef MORVO_JSON_SSE2
// Bit i set where byte i of the 16 at q is JSON white space.
inline unsigned ws_mask16(const char* q) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i ws = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'))),
        _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\t'))));
    return static_cast<unsigned>(_mm_movemask_epi8(ws));
}
#endif

// Bit i set where byte i of the 64 at q equals c.
inline std::uint64_t byte_mask64(const char* q, char c) {
#ifdef MORVO_JSON_SSE2
    const __m128i v = _mm_set1_epi8(c);
    std::uint64_t m = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * i));
        m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v)))) << (16 * i);
    }
    return m;
#else
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= static_cast<std::uint64_t>(q[i] == c) << i;
    return m;
#endif
}

// Whether the first n (at most 16) of the 16 bytes at q and at pattern agree.
inline bool same_prefix16(const char* q, const char* pattern, std::size_t n) {
#ifdef MORVO_JSON_SSE2
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
    const unsigned want = (1u << n) - 1;
    return (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & want) == want;
#else
    return std::memcmp(q, pattern, n) == 0;
#endif
}

// First byte at or after q that is not white space, or end.
inline const char* skip_ws(const char* q, const char* end) {
    if (q < end && static_cast<unsigned char>(*q) > ' ') return q;
#ifdef MORVO_JSON_SSE2
    while (end - q >= 16) {
        const unsigned m = ~ws_mask16(q) & 0xffffu;
        if (m) return q + std::countr_zero(m);
        q += 16;
    }
#endif
    while (q < end && is_ws(static_cast<unsigned char>(*q))) ++q;
    return q;
}

// First byte at or after q that ends the plain run of a string: a quote, a
// backslash, a control character or a non-ASCII byte; end if none.
inline const char* find_string_special(const char* q, const char* end) {
#ifdef MORVO_JSON_SSE2
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - q >= 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        // Signed compare: bytes 0x80..0xff are negative, so they count as below 0x20.
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, quote), _mm_cmpeq_epi8(c, backslash)),
                                         _mm_cmplt_epi8(c, space));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (m) return q + std::countr_zero(m);
        q += 16;
    }
#endif
    while (q < end) {
        const unsigned char c = static_cast<unsigned char>(*q);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return q;
        ++q;
    }
    return end;
}

#ifdef MORVO_JSON_SSE2
// Nibble values of 16 hex digits in either case; `ok` gets a zero lane for each non-digit.
inline __m128i hex_nibbles16(const char* s, __m128i& ok) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i dv = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i is_dec = _mm_cmpeq_epi8(_mm_min_epu8(dv, _mm_set1_epi8(9)), dv);
    const __m128i av = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i is_alpha = _mm_cmpeq_epi8(_mm_min_epu8(av, _mm_set1_epi8(5)), av);
    ok = _mm_or_si128(is_dec, is_alpha);
    return _mm_or_si128(_mm_and_si128(is_dec, dv),
                        _mm_and_si128(is_alpha, _mm_add_epi8(av, _mm_set1_epi8(10))));
}

// Eight bytes from 16 nibbles, in the low 8 bits of each 16-bit lane.
inline __m128i hex_pairs(__m128i v) {
    const __m128i hi = _mm_and_si128(_mm_slli_epi16(v, 4), _mm_set1_epi16(0x00f0));
    return _mm_or_si128(hi, _mm_srli_epi16(v, 8));
}
#endif

// Decodes 2*n hex digits at s into n bytes. False if any digit is not hexadecimal
// (the caller then finds and names it); out is then unspecified.
inline bool hex_decode(const char* s, std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
#ifdef MORVO_JSON_SSE2
    __m128i bad = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i ok0, ok1;
        const __m128i a = hex_nibbles16(s + 2 * i, ok0);
        const __m128i b = hex_nibbles16(s + 2 * i + 16, ok1);
        bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_and_si128(ok0, ok1), _mm_set1_epi8(-1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(hex_pairs(a), hex_pairs(b)));
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
#endif
    for (; i < n; ++i) {
        const int h = hex_digit_value(static_cast<unsigned char>(s[2 * i]));
        const int l = hex_digit_value(static_cast<unsigned char>(s[2 * i + 1]));
        if ((h | l) < 0) return false;
        out[i] = static_cast<std::uint8_t>(h << 4 | l);
    }
    return true;
}

}  // namespace morvo::json
