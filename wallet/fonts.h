// The wallet's fonts: three families (proportional, monospace, "display") baked into
// one Dear ImGui atlas at every size the screen uses.
#pragma once

struct ImFont;
struct ImGuiIO;

namespace morvo {

enum class Family { Proportional, Monospace, Display };

// Which face leads each family after start-up, for tests and the report.
struct FontRegistry {
    bool georgia = false;  // "display" starts with it
    bool segoe = false;    // proportional starts with it
    bool consola = false;  // monospace starts with it
};

// Reads the optional system fonts, builds the atlas at the display scale (pixels per
// point) and makes proportional 13 the default font. Never fails: a missing system
// font is skipped and the embedded faces take its place.
FontRegistry register_fonts(ImGuiIO& io, float scale);

// The family at a size in points; the size must be one the screen uses.
[[nodiscard]] ImFont* font(Family family, float size);

}  // namespace morvo
