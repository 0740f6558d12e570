// Unicode White_Space trimming on UTF-8, without decoding: each character of the
// set has a fixed byte pattern, and in valid UTF-8 a lead byte cannot be mistaken
// for a continuation byte, so matching the patterns from either end is exact.
#include "ledger/unicode_space.h"

namespace morvo {

namespace {

constexpr bool ascii_space(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0d);
}

// U+0085 and U+00A0: C2 85, C2 A0.
constexpr bool two_byte_space(unsigned char a, unsigned char b) {
    return a == 0xc2 && (b == 0x85 || b == 0xa0);
}

// U+1680: E1 9A 80. U+2000..U+200A: E2 80 80..8A. U+2028, U+2029, U+202F:
// E2 80 A8, A9, AF. U+205F: E2 81 9F. U+3000: E3 80 80.
constexpr bool three_byte_space(unsigned char a, unsigned char b, unsigned char c) {
    switch (a) {
        case 0xe1: return b == 0x9a && c == 0x80;
        case 0xe2:
            if (b == 0x80) return (c >= 0x80 && c <= 0x8a) || c == 0xa8 || c == 0xa9 || c == 0xaf;
            return b == 0x81 && c == 0x9f;
        case 0xe3: return b == 0x80 && c == 0x80;
        default: return false;
    }
}

unsigned char byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

std::size_t unicode_space_at(std::string_view text, std::size_t i) noexcept {
    const std::size_t left = text.size() - i;
    if (left == 0) return 0;
    if (ascii_space(byte(text, i))) return 1;
    if (left >= 2 && two_byte_space(byte(text, i), byte(text, i + 1))) return 2;
    if (left >= 3 && three_byte_space(byte(text, i), byte(text, i + 1), byte(text, i + 2))) return 3;
    return 0;
}

std::size_t unicode_space_before(std::string_view text, std::size_t end) noexcept {
    if (end == 0) return 0;
    if (ascii_space(byte(text, end - 1))) return 1;
    if (end >= 2 && two_byte_space(byte(text, end - 2), byte(text, end - 1))) return 2;
    if (end >= 3 && three_byte_space(byte(text, end - 3), byte(text, end - 2), byte(text, end - 1)))
        return 3;
    return 0;
}

std::string_view trim_unicode_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (std::size_t n = unicode_space_at(text, begin)) begin += n;
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t n = unicode_space_before(text, end);
        if (n == 0 || end - n < begin) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

}  // namespace morvo
