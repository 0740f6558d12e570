// Hexadecimal text: the one lowercase encoder and the decoder with its error texts.
// Secret: the bytes hex_encode writes for the key file, and the digits
// decode_hex_into reads from it. Both work without branches or loads indexed by
// a digit; the decoder looks for a bad digit's position only after its pass has
// found one.
#include "hex.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "crypto/ct.h"
#include "ledger/amounts.h"

namespace morvo {

namespace {

// One lowercase digit for a nibble by arithmetic alone: (9 - v) >> 8 is all ones
// for v > 9, which adds the gap between '9' + 1 and 'a'.
char hex_digit_ct(unsigned v) { return static_cast<char>('0' + v + (((9u - v) >> 8) & ('a' - '0' - 10))); }

}  // namespace

void hex_encode(const std::uint8_t* in, std::size_t n, char* out) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i low4 = _mm_set1_epi8(0x0f);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero_char = _mm_set1_epi8('0');
    const __m128i letter_gap = _mm_set1_epi8('a' - '0' - 10);
    const auto ascii = [&](__m128i v) {
        return _mm_add_epi8(_mm_add_epi8(v, zero_char), _mm_and_si128(_mm_cmpgt_epi8(v, nine), letter_gap));
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), low4);
        const __m128i lo = _mm_and_si128(x, low4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), ascii(_mm_unpacklo_epi8(hi, lo)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), ascii(_mm_unpackhi_epi8(hi, lo)));
    }
#endif
    for (; i < n; ++i) {
        out[2 * i] = hex_digit_ct(in[i] >> 4);
        out[2 * i + 1] = hex_digit_ct(in[i] & 15u);
    }
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    std::string out(bytes.size() * 2, '\0');
    hex_encode(bytes.data(), bytes.size(), out.data());
    return out;
}

static std::string quoted_char(unsigned char c) {
    switch (c) {
        case '\'': return "'\\''";
        case '\\': return "'\\\\'";
        case '\t': return "'\\t'";
        case '\r': return "'\\r'";
        case '\n': return "'\\n'";
        case '\0': return "'\\0'";
        default: break;
    }
    static constexpr char digits[] = "0123456789abcdef";
    // Control codes, DEL, the C1 range, no-break space and soft hyphen get a
    // visible escape; every other code is written as that character in UTF-8.
    if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad) {
        std::string s = "'\\u{";
        if (c >= 16) s += digits[c >> 4];
        s += digits[c & 15];
        s += "}'";
        return s;
    }
    std::string s = "'";
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else {
        s += static_cast<char>(0xc0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3f));
    }
    s += '\'';
    return s;
}

std::string invalid_hex_character_text(unsigned char c, std::size_t position) {
    return "Invalid character " + quoted_char(c) + " at position " + std::to_string(position);
}

namespace {

// The value of hex digit c, and all ones in bad unless c is a digit, from arithmetic
// alone: no branch and no table indexed by c, since the key file's digits are secret.
inline std::uint32_t digit_value_ct(std::uint32_t c, std::uint32_t& bad) {
    const std::int32_t d = static_cast<std::int32_t>(c) - '0';         // '0'..'9' give 0..9
    const std::int32_t l = static_cast<std::int32_t>(c | 0x20) - 'a';  // 'a'..'f', 'A'..'F' give 0..5
    // All ones when 0 <= d <= 9 (neither d nor 9 - d is negative), else zero.
    const std::uint32_t is_digit = ~static_cast<std::uint32_t>((d | (9 - d)) >> 31);
    const std::uint32_t is_letter = ~static_cast<std::uint32_t>((l | (5 - l)) >> 31);
    bad |= ~(is_digit | is_letter);
    return (static_cast<std::uint32_t>(d) & is_digit) | (static_cast<std::uint32_t>(l + 10) & is_letter);
}

}  // namespace

std::string hex_digits_hidden(std::string_view text) {
    std::string shape(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t c = static_cast<unsigned char>(text[i]);
        std::uint32_t not_digit = 0;
        (void)digit_value_ct(c, not_digit);
        shape[i] = static_cast<char>('0' ^ (not_digit & (c ^ '0')));  // c if not a digit, else '0'
    }
    ct::declassify(shape.data(), shape.size());
    return shape;
}

namespace {

// Only for text known to hold a non-digit: the text naming the first one.
std::string first_bad_digit_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (hex_digit_value(c) < 0) return invalid_hex_character_text(c, i);
    }
    return invalid_hex_character_text(0, 0);  // not reached
}

}  // namespace

Result<void> decode_hex_into(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() % 2 != 0) return fail(ODD_NUMBER_OF_DIGITS);
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t hi = digit_value_ct(static_cast<unsigned char>(text[2 * i]), bad);
        const std::uint32_t lo = digit_value_ct(static_cast<unsigned char>(text[2 * i + 1]), bad);
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    // Whether the text is hex decides the result, so it is no secret; where the bad
    // character stands is looked for only now, in a second pass.
    if (ct::declassified(bad) != 0) {
        wipe(out.data(), out.size());
        return fail(first_bad_digit_text(text));
    }
    return {};
}

Result<Bytes> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0) return fail(ODD_NUMBER_OF_DIGITS);
    Bytes out(text.size() / 2);
    if (auto r = decode_hex_into(text, out); !r) return fail(std::move(r).error());
    return out;
}

}  // namespace morvo
