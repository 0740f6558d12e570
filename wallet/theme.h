// The wallet's palette and its light theme, installed at start-up and again at the
// start of every frame.
#pragma once

#include <cstdint>

struct ImGuiContext;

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


// Copies the installed style, replaces its colours with the light scheme plus the
// wallet's own values, sets the spacing, and installs it in ctx.
void apply_theme(ImGuiContext& ctx);

}  // namespace morvo
