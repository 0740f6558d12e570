// The wallet screen's number and text forms, its size rules and its colour rules:
// pure functions, so they can be checked without a window.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvo {

// Colours packed as Dear ImGui packs them (IM_COL32: R in the low byte, A in the high byte).
constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

// The screen's palette.
inline constexpr std::uint32_t PAGE = rgba(0xF6, 0xF5, 0xF2);
inline constexpr std::uint32_t FIELD = rgba(0xFA, 0xF9, 0xF7);
inline constexpr std::uint32_t INK = rgba(0x17, 0x16, 0x14);
inline constexpr std::uint32_t MUTED = rgba(0x6A, 0x66, 0x60);
inline constexpr std::uint32_t HAIRLINE = rgba(0x17, 0x16, 0x14, 31);
inline constexpr std::uint32_t TRACK = rgba(0x17, 0x16, 0x14, 18);
inline constexpr std::uint32_t WHITE = rgba(0xFF, 0xFF, 0xFF);
inline constexpr std::uint32_t BLACK = rgba(0x00, 0x00, 0x00);
inline constexpr std::uint32_t NOT_READY_FACE = rgba(0xE2, 0xE0, 0xDB);
inline constexpr std::uint32_t SUCCESS = rgba(0x2F, 0x6B, 0x4F);
inline constexpr std::uint32_t FAILURE = rgba(0x9C, 0x4A, 0x3C);
inline constexpr std::uint32_t SELECTION = rgba(0x17, 0x16, 0x14, 28);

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

// The frame cycle's times.
using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds REFRESH_PERIOD{1};
inline constexpr std::chrono::milliseconds FRAME_INTERVAL{250};
inline constexpr std::chrono::milliseconds COPY_FEEDBACK{1400};

// At least one whole second since the last refresh; a clock that went back counts as zero.
[[nodiscard]] bool refresh_due(Clock::time_point last_refresh, Clock::time_point now);

// How long the window loop may wait for input before the next frame, given when the
// current frame began: what remains of the frame request interval, so that idle frames
// come every 250 ms however long a frame takes. A clock that went back counts as no
// time passed.
[[nodiscard]] Clock::duration frame_wait(Clock::time_point frame_began, Clock::time_point now);

// "Copied" shows while a copy happened less than 1.4 s ago.
[[nodiscard]] bool copied_recently(std::optional<Clock::time_point> copied_at, Clock::time_point now);

}  // namespace morvo
