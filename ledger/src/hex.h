// Hexadecimal text: the one encoder, and decoding with the error texts the key
// file and the state file share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ledger/records.h"
#include "ledger/result.h"

namespace morvo {

// Value of one hex digit in either case, or -1. Branches on the digit: for public
// text and for naming a bad digit only.
constexpr int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes 2*n lowercase hex digits, high nibble first, for the n bytes at in.
// Neither a branch nor a memory address depends on the bytes, so secret bytes
// (the key file's) may pass through it.
void hex_encode(const std::uint8_t* in, std::size_t n, char* out) noexcept;

// "Invalid character 'g' at position 3": the byte as a character code 0..255 in
// single quotes, with \' \\ \t \r \n \0 and \u{..} for other non-printing codes.
[[nodiscard]] std::string invalid_hex_character_text(unsigned char c, std::size_t position);

// The text with every hex digit replaced by '0', built without branching on the
// digits: it shows where the digits, lines, white space and other characters are,
// and nothing of the digits' values, so code may branch on it freely.
[[nodiscard]] std::string hex_digits_hidden(std::string_view text);

inline constexpr const char* ODD_NUMBER_OF_DIGITS = "Odd number of digits";

// Two digits per byte, high nibble first. "Odd number of digits" is checked before
// any character; then the first bad character in reading order is reported.
[[nodiscard]] Result<Bytes> decode_hex(std::string_view text);

// Decodes exactly out.size()*2 digits into out. Same error texts as decode_hex.
// Takes the same time for every digit value, so secret text may pass through it;
// on failure out is zeroed.
[[nodiscard]] Result<void> decode_hex_into(std::string_view text, std::span<std::uint8_t> out);

}  // namespace morvo
