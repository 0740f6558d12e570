// UTF-8 validation, for the state document's strings and the text files of the
// data directory.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvo {

// Length of the well-formed UTF-8 sequence that begins with the byte at q, a byte
// of 0x80 or above: 0 when it is malformed (an overlong form, a surrogate,
// something above U+10FFFF, a byte that cannot begin or continue it), -1 when
// `end` comes before its last byte.
inline int utf8_sequence_length(const unsigned char* q, const unsigned char* end) noexcept {
    const unsigned lead = q[0];
    int length;
    unsigned low = 0x80, high = 0xbf;  // the allowed range of the second byte
    if (lead < 0xc2) return 0;
    if (lead < 0xe0) {
        length = 2;
    } else if (lead < 0xf0) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong forms
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead < 0xf5) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // no overlong forms
        if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (q + i >= end) return -1;
        if (q[i] < low || q[i] > high) return 0;
        low = 0x80;
        high = 0xbf;
    }
    return length;
}

// True when bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

// The length of bytes without a sequence that its last bytes begin but do not
// finish, so that text read in pieces can be checked piece by piece.
[[nodiscard]] std::size_t complete_utf8_prefix(std::string_view bytes) noexcept;

// The length in bytes of the first `characters` characters of well-formed UTF-8
// text, or of all of it when it has no more.
[[nodiscard]] std::size_t utf8_characters_prefix(std::string_view text, std::size_t characters) noexcept;

}  // namespace morvo
