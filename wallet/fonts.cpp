// The font atlas: each family at each size the screen uses, baked once at start-up.
//
// Dear ImGui 1.86 bakes a font at fixed pixel sizes, so a "family at a size" is one
// ImFont: the first available face of the family's list, with the later faces merged
// in (MergeMode) for the glyphs the earlier ones lack. Only those glyphs are merged,
// and a face that adds none is left out: Dear ImGui copies a face's whole file for
// every font it is added to, which would otherwise dominate start-up. The lists:
//   proportional  "segoe", "Ubuntu-Light"
//   monospace     "consola", built-in monospace, "Ubuntu-Light"
//   display       "georgia", "Ubuntu-Light"
// "Ubuntu-Light" is the embedded light face and the built-in monospace the embedded
// mono face; the three named system fonts are optional.
#include "fonts.h"

#include <imgui.h>
#include <stb/stb_truetype.h>

#include <cstdint>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "embedded_fonts.h"
#include "font_check.h"

namespace morvo {
namespace {

// Glyph sets, kept small so the atlas bakes quickly at start-up. Texts that can hold
// anything (error texts, which carry the system's messages in the user's language
// and paths, and the send message) get Latin-1, Latin Extended-A and -B, Greek,
// Cyrillic and general punctuation; the fields get the Latin letters; fixed labels
// get ASCII and the "…" of short addresses; the large figure gets only what an
// amount is written with.
constexpr ImWchar ANY_TEXT[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2010, 0x203A, 0};
constexpr ImWchar FIELDS[] = {0x0020, 0x017F, 0x2010, 0x203A, 0};
constexpr ImWchar LABELS[] = {0x0020, 0x007E, 0x2026, 0x2026, 0};
constexpr ImWchar FIGURES[] = {0x0020, 0x0020, 0x002C, 0x002E, 0x0030, 0x0039, 0};

struct Size {
    float points;
    const ImWchar* glyphs;
};
// Every size each family is drawn at.
constexpr Size PROPORTIONAL_SIZES[] = {{11, LABELS},   {12.5f, LABELS}, {13, LABELS},     {13.5f, ANY_TEXT},
                                       {14, LABELS},   {14.5f, LABELS}, {15, LABELS},     {15.5f, LABELS},
                                       {18, ANY_TEXT}};
constexpr Size MONOSPACE_SIZES[] = {{12.5f, LABELS}, {13, FIELDS}};
constexpr Size DISPLAY_SIZES[] = {{18, LABELS}, {20, LABELS}, {26, FIGURES}, {28, LABELS}, {64, FIGURES}};
constexpr float DEFAULT_SIZE = 13;  // Dear ImGui's own default text size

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

// The whole file, or nothing when it cannot be read or is not a font whose every
// glyph set above loads whole (ANY_TEXT holds all the others).
std::vector<unsigned char> read_font(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0 || static_cast<std::uintmax_t>(size) > MOST_FONT_BYTES) return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
    if (!font_loads_whole(bytes, ANY_TEXT)) return {};
    return bytes;
}

// A system font's bytes, read once and kept for the life of the program: the atlas
// points into them.
const std::vector<unsigned char>& read_whole(const char* path) {
    static std::map<std::string, std::vector<unsigned char>> files;
    auto found = files.find(path);
    if (found == files.end()) found = files.emplace(path, read_font(path)).first;
    return found->second;
}

// Which code points of a glyph set each face supplies, the earlier faces first.
class Coverage {
public:
    explicit Coverage(const Face& face) {
        usable_ = stbtt_InitFont(&info_, face.data, stbtt_GetFontOffsetForIndex(face.data, 0)) != 0;
    }
    bool has(unsigned int c) const { return usable_ && stbtt_FindGlyphIndex(&info_, static_cast<int>(c)) != 0; }

private:
    stbtt_fontinfo info_{};
    bool usable_ = false;
};

// Glyph ranges handed to the atlas must outlive its build; they are kept here.
std::list<std::vector<ImWchar>> g_ranges;

// The code points of glyphs that faces[index] supplies and no earlier face has, as
// Dear ImGui glyph ranges; empty when there are none.
const ImWchar* missing_glyphs(const std::vector<Face>& faces, std::size_t index, const ImWchar* glyphs) {
    std::vector<Coverage> earlier;
    for (std::size_t i = 0; i < index; ++i) earlier.emplace_back(faces[i]);
    const Coverage face(faces[index]);
    std::vector<ImWchar> ranges;
    for (const ImWchar* r = glyphs; r[0] != 0; r += 2) {
        for (unsigned int c = r[0]; c <= r[1]; ++c) {
            bool covered = false;
            for (const Coverage& e : earlier) covered = covered || e.has(c);
            if (covered || !face.has(c)) continue;
            if (!ranges.empty() && ranges.back() + 1u == c) ranges.back() = static_cast<ImWchar>(c);
            else ranges.insert(ranges.end(), {static_cast<ImWchar>(c), static_cast<ImWchar>(c)});
        }
    }
    if (ranges.empty()) return nullptr;
    ranges.push_back(0);
    return g_ranges.emplace_back(std::move(ranges)).data();
}

ImFont* add_family(ImGuiIO& io, const std::vector<Face>& faces, float pixels, const ImWchar* glyphs) {
    ImFont* font = nullptr;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const ImWchar* ranges = i == 0 ? glyphs : missing_glyphs(faces, i, glyphs);
        if (!ranges) continue;
        ImFontConfig cfg;
        // Marked as the atlas's own so that AddFont does not copy the whole file, then
        // handed back below: the data lives for the whole program and is never freed.
        cfg.FontDataOwnedByAtlas = true;
        cfg.MergeMode = i > 0;
        // Large sizes need no horizontal oversampling; it only grows the atlas.
        cfg.OversampleH = pixels >= 20 ? 1 : 2;
        ImFont* added = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(faces[i].data),
                                                       static_cast<int>(faces[i].size), pixels, &cfg, ranges);
        io.Fonts->ConfigData.back().FontDataOwnedByAtlas = false;
        if (i == 0) font = added;
    }
    return font;
}

// The atlas with the system fonts that found marks, at the display scale; false when
// Dear ImGui could not build it.
bool build_atlas(ImGuiIO& io, float scale, const FontRegistry& found, const SystemFonts& paths) {
    const Face light{embedded::light_ttf, embedded::light_ttf_size};  // "Ubuntu-Light"
    const Face mono{embedded::mono_ttf, embedded::mono_ttf_size};
    const auto system = [](const char* path) {
        const std::vector<unsigned char>& bytes = read_whole(path);
        return Face{bytes.data(), bytes.size()};
    };

    std::vector<Face> proportional{light};
    std::vector<Face> monospace{mono, light};
    std::vector<Face> display{light};
    if (found.georgia) display.insert(display.begin(), system(paths.georgia));
    if (found.segoe) proportional.insert(proportional.begin(), system(paths.segoe));
    if (found.consola) monospace.insert(monospace.begin(), system(paths.consola));

    io.Fonts->Clear();
    io.FontDefault = nullptr;
    // The atlas only as tall as its glyphs need, not the next power of two: a third
    // less texture to convert and upload before the first frame.
    io.Fonts->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    g_fonts.clear();
    g_ranges.clear();
    for (const Size& s : PROPORTIONAL_SIZES)
        g_fonts.push_back({Family::Proportional, s.points, add_family(io, proportional, s.points * scale, s.glyphs)});
    for (const Size& s : MONOSPACE_SIZES)
        g_fonts.push_back({Family::Monospace, s.points, add_family(io, monospace, s.points * scale, s.glyphs)});
    for (const Size& s : DISPLAY_SIZES)
        g_fonts.push_back({Family::Display, s.points, add_family(io, display, s.points * scale, s.glyphs)});
    if (!io.Fonts->Build()) {
        io.Fonts->Clear();
        g_fonts.clear();
        return false;
    }
    io.FontDefault = font(Family::Proportional, DEFAULT_SIZE);
    return true;
}

}  // namespace

FontRegistry register_fonts(ImGuiIO& io, float scale, const SystemFonts& paths) {
    FontRegistry found;
    found.georgia = !read_whole(paths.georgia).empty();
    found.segoe = !read_whole(paths.segoe).empty();
    found.consola = !read_whole(paths.consola).empty();
    if (build_atlas(io, scale, found, paths)) return found;
    // Should the system fonts still keep the atlas from building, it is built again
    // from the embedded faces alone.
    found = {};
    (void)build_atlas(io, scale, found, paths);
    return found;
}

#ifdef MORVO_TEST_HOOKS
namespace {
std::vector<FontSize> g_unbaked;
}
std::vector<FontSize> take_unbaked_requests() { return std::exchange(g_unbaked, {}); }
#endif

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
#ifdef MORVO_TEST_HOOKS
    if (!best || best_distance != 0) g_unbaked.push_back({family, size});
#endif
    return best;
}

}  // namespace morvo
