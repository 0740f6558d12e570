// The wallet screen's pure rules: number and text forms, size rules and colour rules.
#include "screen_rules.h"

#include <algorithm>
#include <cmath>

#include "ledger/unicode_space.h"
#include "theme.h"

namespace morvo {

// Text with no digits stays empty. A comma goes before each digit whose count from the right end
// is a multiple of three: for "1234567" (7 digits) commas come before the digits at 6 and 3 from
// the right, giving 1,234,567.
std::string group_digits(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t from_right = digits.size() - i;
        if (i > 0 && from_right % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

AmountParts split_amount(std::string_view text) {
    const auto point = text.find('.');
    // An amount written with no decimal point gets a fraction of "00".
    if (point == std::string_view::npos) return {std::string(text), "00"};
    return {std::string(text.substr(0, point)), std::string(text.substr(point + 1))};
}

std::string display_amount(std::string_view amount_text) {
    auto [whole, fraction] = split_amount(amount_text);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (fraction.size() < 2) fraction.append(2 - fraction.size(), '0');
    return group_digits(whole) + "." + fraction;
}

std::string short_address(std::string_view text) {
    // Counted in characters, not bytes; the addresses shown are ASCII hex anyway.
    std::size_t chars = 0;
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted, so each character
    // counts once.
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    if (chars < 20) return std::string(text);
    auto char_start = [&](std::size_t index) {  // byte offset of the index-th character
        std::size_t seen = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
            if (seen++ == index) return i;
        }
        return text.size();
    };
    // A 64-character hex address keeps characters 0 to 9 and 56 to 63, 19 characters in all with
    // the ellipsis.
    return std::string(text.substr(0, char_start(10))) + "\u2026" +
           std::string(text.substr(char_start(chars - 8)));
}

float side_margin(float width) {
    // A width of 1200 gives 60, 1201 gives 60.5 truncated to 60, 1000 gives 24 (the floor) and
    // 1400 gives 80 (the ceiling).
    return std::trunc(std::clamp((width - 1080.0f) / 2.0f, 24.0f, 80.0f));
}

bool uses_two_columns(float width) { return width >= TWO_COLUMN_MIN_WIDTH; }

float left_column_width(float width) { return std::clamp(width * 0.56f, 420.0f, 640.0f); }

float progress_fill(std::uint64_t blocks_left, float strip_width) {
    // 90 blocks left give 1 - 0.25 = 0.75 of the strip; 360 or more give 0.
    const float f = std::clamp(1.0f - static_cast<float>(blocks_left) / 360.0f, 0.0f, 1.0f);
    const float fill = f * strip_width;
    return fill > 0.5f ? fill : 0.0f;
}

bool form_ready(std::string_view recipient_text, std::string_view amount_text) {
    return !trim_unicode_space(recipient_text).empty() && !trim_unicode_space(amount_text).empty();
}

std::uint32_t message_colour(std::string_view message) {
    // The success text from send_transfer contains "queued", so it shows in the success colour and
    // any other message shows as a failure.
    return message.find("queued") != std::string_view::npos ? SUCCESS : FAILURE;
}

std::string window_error_line(std::string_view description) {
    return "Error: " + std::string(trim_unicode_space(description));
}

}  // namespace morvo
