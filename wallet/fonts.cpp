// The font atlas: each family at each size the screen uses, baked once at start-up.
//
// Dear ImGui 1.86 bakes a font at fixed pixel sizes, so a "family at a size" is one
// ImFont: the first available face of the family's list, with the later faces merged
// in (MergeMode) for the glyphs the first one lacks. The lists:
//   proportional  "segoe", "Ubuntu-Light"
//   monospace     "consola", built-in monospace, "Ubuntu-Light"
//   display       "georgia", "Ubuntu-Light"
// "Ubuntu-Light" is the embedded light face and the built-in monospace the embedded
// mono face; the three named system fonts are optional.
#include "fonts.h"

#include <imgui.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "embedded_fonts.h"

namespace morvo {
namespace {

// The optional system fonts. Windows has the originals; elsewhere common Debian fonts
// of the same kind stand in for them (a serif, a humanist sans and a monospace face).
#ifdef _WIN32
constexpr const char* GEORGIA_PATH = "C:\\Windows\\Fonts\\georgia.ttf";
constexpr const char* SEGOE_PATH = "C:\\Windows\\Fonts\\segoeui.ttf";
constexpr const char* CONSOLA_PATH = "C:\\Windows\\Fonts\\consola.ttf";
#else
constexpr const char* GEORGIA_PATH = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";
constexpr const char* SEGOE_PATH = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
constexpr const char* CONSOLA_PATH = "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf";
#endif

// Every size each family is drawn at, in points.
constexpr float PROPORTIONAL_SIZES[] = {11, 12.5f, 13, 13.5f, 14, 14.5f, 15, 15.5f, 18};
constexpr float MONOSPACE_SIZES[] = {12.5f, 13};
constexpr float DISPLAY_SIZES[] = {18, 20, 26, 28, 64};
constexpr float DEFAULT_SIZE = 13;  // Dear ImGui's own default text size

// Body text: Latin-1, Latin Extended-A (Polish names in error texts) and general
// punctuation (the "…" of short addresses). Display text is figures and "MVO".
constexpr ImWchar TEXT_GLYPHS[] = {0x0020, 0x017F, 0x2010, 0x203A, 0};
constexpr ImWchar DISPLAY_GLYPHS[] = {0x0020, 0x007E, 0};

struct Face {
    const unsigned char* data;
    std::size_t size;
};

struct Entry {
    Family family;
    float size;
    ImFont* font;
};

std::vector<Entry> g_fonts;

// The whole file, or nothing when it cannot be read.
std::vector<unsigned char> read_whole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return {};
    return bytes;
}

ImFont* add_family(ImGuiIO& io, const std::vector<Face>& faces, float pixels, const ImWchar* glyphs) {
    ImFont* font = nullptr;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;
        cfg.MergeMode = i > 0;
        // Large sizes need no horizontal oversampling; it only grows the atlas.
        cfg.OversampleH = pixels >= 20 ? 1 : 2;
        ImFont* added = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(faces[i].data),
                                                       static_cast<int>(faces[i].size), pixels, &cfg,
                                                       glyphs);
        if (i == 0) font = added;
    }
    return font;
}

}  // namespace

FontRegistry register_fonts(ImGuiIO& io, float scale) {
    FontRegistry found;
    const Face light{embedded::light_ttf, embedded::light_ttf_size};  // "Ubuntu-Light"
    const Face mono{embedded::mono_ttf, embedded::mono_ttf_size};

    std::vector<Face> proportional{light};
    std::vector<Face> monospace{mono, light};
    std::vector<Face> display{light};

    // Read once and kept for the life of the program: the atlas points into them.
    static const std::vector<unsigned char> georgia = read_whole(GEORGIA_PATH);
    static const std::vector<unsigned char> segoe = read_whole(SEGOE_PATH);
    static const std::vector<unsigned char> consola = read_whole(CONSOLA_PATH);
    if (!georgia.empty()) {
        display.insert(display.begin(), Face{georgia.data(), georgia.size()});
        found.georgia = true;
    }
    if (!segoe.empty()) {
        proportional.insert(proportional.begin(), Face{segoe.data(), segoe.size()});
        found.segoe = true;
    }
    if (!consola.empty()) {
        monospace.insert(monospace.begin(), Face{consola.data(), consola.size()});
        found.consola = true;
    }

    io.Fonts->Clear();
    g_fonts.clear();
    for (float size : PROPORTIONAL_SIZES)
        g_fonts.push_back({Family::Proportional, size, add_family(io, proportional, size * scale, TEXT_GLYPHS)});
    for (float size : MONOSPACE_SIZES)
        g_fonts.push_back({Family::Monospace, size, add_family(io, monospace, size * scale, TEXT_GLYPHS)});
    for (float size : DISPLAY_SIZES)
        g_fonts.push_back({Family::Display, size, add_family(io, display, size * scale, DISPLAY_GLYPHS)});
    io.Fonts->Build();
    io.FontDefault = font(Family::Proportional, DEFAULT_SIZE);
    return found;
}

ImFont* font(Family family, float size) {
    // A size the screen does not use falls back to the nearest one of the family.
    ImFont* best = nullptr;
    float best_distance = 0;
    for (const Entry& e : g_fonts) {
        if (e.family != family) continue;
        const float distance = e.size > size ? e.size - size : size - e.size;
        if (!best || distance < best_distance) {
            best = e.font;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace morvo
