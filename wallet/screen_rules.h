// The wallet screen's number and text forms, its size rules and its colour rules:
// pure functions, so they can be checked without a window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvo {

// Commas between groups of three digits, counted from the right: 1234567 -> 1,234,567.
[[nodiscard]] std::string group_digits(std::string_view digits);

// An amount text with 8 decimals, shortened for the screen: 1234.50000000 -> 1,234.50.
[[nodiscard]] std::string display_amount(std::string_view amount_text);

// A displayed amount split at its first "." into the whole part and the fraction
// ("00" when there is no point).
struct AmountParts {
    std::string whole;
    std::string fraction;
};
[[nodiscard]] AmountParts split_amount(std::string_view display_text);

// First 10 characters, "…", last 8 characters; texts under 20 characters unchanged.
[[nodiscard]] std::string short_address(std::string_view text);

// Page side margin for an available width W, in points: (W - 1080) / 2 clamped to
// 24..80 and truncated.
[[nodiscard]] float side_margin(float width);

// Two columns from 820 points of available width on; stacked below.
inline constexpr float TWO_COLUMN_MIN_WIDTH = 820.0f;
[[nodiscard]] bool uses_two_columns(float width);

// Left column width: 0.56 of the available width, clamped to 420..640, not rounded.
[[nodiscard]] float left_column_width(float width);

// Width of the window progress fill in a strip of the given width: 1 - blocks_left / 360
// in float, clamped to 0..1, times the width. 0 when the fill is 0.5 or less (not painted).
[[nodiscard]] float progress_fill(std::uint64_t blocks_left, float strip_width);

// The send form is ready when both fields hold more than white space.
[[nodiscard]] bool form_ready(std::string_view recipient_text, std::string_view amount_text);

// Success colour for a message that contains "queued" (case-sensitive), failure colour otherwise.
[[nodiscard]] std::uint32_t message_colour(std::string_view message);

// The one line printed when the window cannot open: "Error: " and the system's
// description without the white space around it (GLFW's texts from Windows end
// in a space).
[[nodiscard]] std::string window_error_line(std::string_view description);

}  // namespace morvo
