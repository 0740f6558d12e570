// Hexadecimal text: the one lowercase encoder and the decoder with its error texts.
#include "hex.h"

#include "ledger/amounts.h"

namespace morvo {

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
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

Result<void> decode_hex_into(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() % 2 != 0) return fail("Odd number of digits");
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char hi = static_cast<unsigned char>(text[2 * i]);
        unsigned char lo = static_cast<unsigned char>(text[2 * i + 1]);
        int h = hex_digit_value(hi);
        if (h < 0) return fail(invalid_hex_character_text(hi, 2 * i));
        int l = hex_digit_value(lo);
        if (l < 0) return fail(invalid_hex_character_text(lo, 2 * i + 1));
        out[i] = static_cast<std::uint8_t>(h << 4 | l);
    }
    return {};
}

Result<Bytes> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0) return fail("Odd number of digits");
    Bytes out(text.size() / 2);
    if (auto r = decode_hex_into(text, out); !r) return fail(std::move(r).error());
    return out;
}

}  // namespace morvo
