// The wallet's fonts: three families (proportional, monospace, "display") baked into
// one Dear ImGui atlas at every size the screen uses.
#pragma once

#ifdef MORVO_TEST_HOOKS
#include <vector>
#endif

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

// Where the three optional system fonts are read from. Windows has the originals;
// elsewhere common Debian fonts of the same kind stand in for them: a serif, a
// humanist sans and a monospace face.
struct SystemFonts {
    const char* georgia;
    const char* segoe;
    const char* consola;
};
// The paths of this system: system_fonts_windows.cpp or system_fonts_posix.cpp, picked
// by the build.
extern const SystemFonts SYSTEM_FONTS;

// Reads the optional system fonts, builds the atlas at the display scale (pixels per
// point) and makes proportional 13 the default font. Never fails: a system font that
// cannot be read is skipped and the family keeps the embedded faces.
FontRegistry register_fonts(ImGuiIO& io, float scale, const SystemFonts& paths = SYSTEM_FONTS);

// The family at a size in points; the size must be one the screen uses.
[[nodiscard]] ImFont* font(Family family, float size);

#ifdef MORVO_TEST_HOOKS
// Every family and size asked of font() that no font was baked at exactly, since the
// last call; emptied by the call. In the tests' build only.
struct FontSize {
    Family family;
    float size;
};
[[nodiscard]] std::vector<FontSize> take_unbaked_requests();
#endif

}  // namespace morvo
