// Whether a font file can be handed to stb_truetype, which trusts every offset and
// count in the file: a damaged file would make it read outside the file, loop for
// ever or stop the program on an assertion.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <span>

namespace morvo {

// Larger files are refused (and need not be read): fonts are a few megabytes at
// most, and every offset then stays far from overflowing the ints stb_truetype adds
// them in.
inline constexpr std::size_t MOST_FONT_BYTES = std::size_t{64} << 20;

// True when face 0 of the file is a TrueType font (glyf outlines) whose every byte
// that stb_truetype reads to bake the code points of glyph_ranges (Dear ImGui's
// pairs of first and last, ended by 0) lies inside its table and the file: the table
// directory, head, hhea, maxp, hmtx, the Unicode cmap subtable, loca, and the outline
// of each glyph those code points map to, with the components of composite glyphs.
// It also refuses what would make the baking absurd: no line height, glyph boxes far
// larger than the line, composite glyphs nested deeper than a font ever needs.
[[nodiscard]] bool font_loads_whole(std::span<const unsigned char> file, const ImWchar* glyph_ranges);

}  // namespace morvo
