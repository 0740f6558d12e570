// The font families: which face leads each one with and without the system fonts, and
// that every size the screen draws at is baked with the glyphs it needs.
#include "fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "embedded_fonts.h"
#include "font_check.h"
#include "layout.h"
#include "screen.h"

namespace morvo {
namespace {

// These paths never exist and are given in the order georgia, segoe, consola, so register_fonts
// finds no system face.
constexpr SystemFonts NONE{"/nonexistent/georgia.ttf", "/nonexistent/segoeui.ttf", "/nonexistent/consola.ttf"};

// Each test gets a fresh ImGui context and so a fresh font atlas. lead returns the data pointer of
// the first face in a family's font at a size, and tests compare it by address with the embedded
// arrays to tell which face leads.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override { ImGui::CreateContext(); }
    void TearDown() override { ImGui::DestroyContext(); }
    static const void* lead(Family family, float size) { return font(family, size)->ConfigData[0].FontData; }
};

// Only the embedded faces can lead here, since NONE names no file that exists. IsBuilt shows that
// register_fonts left the atlas built, so font() can be read at once.
TEST_F(Fonts, WithoutSystemFontsTheEmbeddedFacesLeadEveryFamily) {
    const FontRegistry found = register_fonts(ImGui::GetIO(), 1.0f, NONE);
    EXPECT_FALSE(found.georgia || found.segoe || found.consola);
    ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    EXPECT_EQ(lead(Family::Proportional, 13), embedded::light_ttf);
    EXPECT_EQ(lead(Family::Display, 28), embedded::light_ttf);  // "display" is "Ubuntu-Light" alone
    EXPECT_EQ(lead(Family::Monospace, 13), embedded::mono_ttf);
    EXPECT_EQ(ImGui::GetIO().FontDefault, font(Family::Proportional, 13));
}

TEST_F(Fonts, OnlySegoeGoesInFrontOfTheProportionalFamily) {
    // The test skips where the segoe path holds no file. The other two paths stay nonexistent, so
    // segoe is the only face that can be found.
    if (!std::filesystem::exists(SYSTEM_FONTS.segoe)) GTEST_SKIP() << SYSTEM_FONTS.segoe << " is not installed";
    const SystemFonts only_segoe{NONE.georgia, SYSTEM_FONTS.segoe, NONE.consola};
    const FontRegistry found = register_fonts(ImGui::GetIO(), 1.0f, only_segoe);
    EXPECT_TRUE(found.segoe);
    EXPECT_FALSE(found.georgia || found.consola);
    const ImFont* body = font(Family::Proportional, 13);
    // A font read from disk sits in memory of its own, so its lead is matched against the file by
    // byte count, not by address.
    EXPECT_EQ(body->ConfigData[0].FontDataSize, static_cast<int>(std::filesystem::file_size(SYSTEM_FONTS.segoe)));
    EXPECT_EQ(lead(Family::Monospace, 13), embedded::mono_ttf);
    EXPECT_EQ(lead(Family::Display, 28), embedded::light_ttf);
}

// Every screen the wallet can show, drawn once at the display scale: with figures,
// with and without seeds and queued transfers, a status line and "Copied", in both
// layouts, and the error screen.
void draw_every_screen(float scale) {
    // One view with every figure set and items queued, a copy without seeds or outgoing transfers,
    // and an error result cover the screen's three kinds of content.
    WalletView view;
    view.address_hex = std::string(64, 'a');
    view.spendable_text = "1234.50000000";
    view.locked_text = "40.00000000";
    view.pot_text = "12.75000000";
    view.part_text = "3.18750000";
    view.seeds = {{"25.00000000", 10800}, {"1.00000000", 11160}};
    view.outgoing = {{"2.50000000", std::string(64, 'b')}};
    view.height = 1234;
    view.own_shares = 1234;
    view.total_shares = 10000;
    view.blocks_left = 206;
    view.seed_count = 2;
    WalletView empty = view;  // nothing queued, no seeds
    empty.seeds.clear();
    empty.outgoing.clear();
    empty.seed_count = 0;
    const Result<WalletView> views[] = {view, empty, fail("no chain yet. Run: morvo init")};
    ImGuiIO& io = ImGui::GetIO();
    // ImGui asserts a positive DeltaTime on every frame after the first.
    io.DeltaTime = 1.0f / 60;
    ui::set_scale(scale);
    // Two window sizes, three views, three messages and two copied states make 36 frames. Each is
    // drawn at the scaled display size, so 1180 by 840 becomes 2360 by 1680 at scale 2.
    for (const ImVec2 size : {ImVec2(1180, 840), ImVec2(880, 700)}) {
        io.DisplaySize = ImVec2(size.x * scale, size.y * scale);
        for (const Result<WalletView>& v : views) {
            for (const char* message : {"", "2.50000000 queued. It enters with the next block.", "bad amount"}) {
                for (const bool copied : {false, true}) {
                    std::string recipient = "0123", amount = "1";
                    ImGui::NewFrame();
                    ImGui::SetNextWindowPos(ImVec2(0, 0));
                    ImGui::SetNextWindowSize(io.DisplaySize);
                    ImGui::Begin("##central", nullptr, ImGuiWindowFlags_NoDecoration);
                    (void)build_screen(v, recipient, amount, message, copied);
                    ImGui::End();
                    ImGui::Render();
                }
            }
        }
    }
    // The scale goes back to 1 so later drawing is not done at this test's scale.
    ui::set_scale(1.0f);
}

using Bytes = std::vector<unsigned char>;

// Reads the whole file. A path that cannot be opened gives an empty vector.
Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fonts at hand: the two embedded faces and the system fonts installed here.
std::vector<std::pair<std::string, Bytes>> good_fonts() {
    // The embedded faces come first, and installed system fonts are appended in georgia, segoe,
    // consola order. So back() is the last installed one, or the embedded mono face if none is
    // installed.
    std::vector<std::pair<std::string, Bytes>> fonts = {
        {"embedded light", Bytes(embedded::light_ttf, embedded::light_ttf + embedded::light_ttf_size)},
        {"embedded mono", Bytes(embedded::mono_ttf, embedded::mono_ttf + embedded::mono_ttf_size)},
    };
    for (const char* path : {SYSTEM_FONTS.georgia, SYSTEM_FONTS.segoe, SYSTEM_FONTS.consola})
        if (std::filesystem::exists(path)) fonts.emplace_back(path, read_bytes(path));
    return fonts;
}

// Reads a big-endian 32-bit value, the byte order of OpenType tables.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (24 - 8 * k));
}
// The table directory starts at byte 12, with numTables at bytes 4 and 5. Each 16-byte record
// holds the tag, a checksum, the offset at +8 and the length at +12. A missing tag fails the test
// and returns 0.
std::size_t table_entry(const Bytes& font, std::string_view tag) {
    const std::size_t count = std::size_t{font[4]} << 8 | font[5];
    for (std::size_t i = 0; i < count; ++i)
        if (std::string_view(reinterpret_cast<const char*>(&font[12 + 16 * i]), 4) == tag) return 12 + 16 * i;
    ADD_FAILURE() << "no " << tag << " table";
    return 0;
}

// Damaged copies of a font, each named for its damage.
std::vector<std::pair<std::string, Bytes>> damaged(const Bytes& font) {
    // Each copy spoils one thing: it is not a font at all, it is cut short at some point, or one
    // table's directory record is changed so the table starts or ends outside the file.
    std::vector<std::pair<std::string, Bytes>> out;
    std::string text;
    while (text.size() < 20000) text += "This is a text file, not a font.\n";
    out.emplace_back("text", Bytes(text.begin(), text.end()));
    out.emplace_back("zero bytes", Bytes());
    out.emplace_back("cut at 12 bytes", Bytes(font.begin(), font.begin() + 12));
    out.emplace_back("cut at 10 KB", Bytes(font.begin(), font.begin() + 10240));
    out.emplace_back("cut in half", Bytes(font.begin(), font.begin() + font.size() / 2));
    const std::size_t count = std::size_t{font[4]} << 8 | font[5];
    out.emplace_back("the header and table directory alone", Bytes(font.begin(), font.begin() + 12 + 16 * count));
    for (const char* tag : {"cmap", "loca", "head", "glyf", "hhea", "hmtx", "maxp"}) {
        Bytes past = font;
        // The offset is set to the size minus 2, so the table begins inside the file but has at
        // most two bytes there.
        put_be32(past, table_entry(font, tag) + 8, static_cast<std::uint32_t>(font.size()) - 2);
        out.emplace_back(std::string(tag) + " starting 2 bytes before the end", std::move(past));
        Bytes longer = font;
        const std::size_t entry = table_entry(font, tag);
        // The length is set so that offset plus length lands one past the end. For a 1000-byte
        // font with the table at 900, the length becomes 101.
        put_be32(longer, entry + 12, static_cast<std::uint32_t>(font.size()) - be32(font, entry + 8) + 1);
        out.emplace_back(std::string(tag) + " ending a byte past the end", std::move(longer));
    }
    // Every glyph's outline past the end of glyf: loca's entries all point to its end.
    Bytes far_glyphs = font;
    const std::size_t loca = be32(font, table_entry(font, "loca") + 8);
    const std::size_t loca_length = be32(font, table_entry(font, "loca") + 12);
    // Bytes from loca+2 onward at even distances become 0xFF. This gives every entry after the
    // first a high byte of 0xFF in either loca format.
    for (std::size_t at = loca + 2; at + 1 < loca + loca_length; at += 2) far_glyphs[at] = 0xFF;
    out.emplace_back("loca pointing past glyf", std::move(far_glyphs));
    return out;
}

// Every damage of every font at hand is refused; the fonts themselves are taken.
TEST(FontCheck, RefusesEveryDamagedFontAndTakesTheWholeOnes) {
    // These are pairs of first and last code points, ending in 0. They cover Basic Latin to Latin
    // Extended-B, Greek, Cyrillic with its supplement, and the punctuation from hyphen to single
    // right-pointing angle quotation mark.
    constexpr ImWchar everything[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2010, 0x203A, 0};
    for (const auto& [name, font] : good_fonts()) {
        EXPECT_TRUE(font_loads_whole(font, everything)) << name;
        for (const auto& [damage, bytes] : damaged(font))
            EXPECT_FALSE(font_loads_whole(bytes, everything)) << name << ": " << damage;
        // Zero bytes pad the whole font to one byte over MOST_FONT_BYTES, so the refusal can only
        // come from the size.
        Bytes huge = font;  // whole, with more bytes after it than any font has
        huge.resize(MOST_FONT_BYTES + 1);
        EXPECT_FALSE(font_loads_whole(huge, everything)) << name << ": over " << MOST_FONT_BYTES << " bytes";
    }
}

// A damaged file at each of the three paths leaves the embedded faces in its place.
TEST_F(Fonts, DamagedSystemFontsAreSkipped) {
    // With no system font installed this is the embedded mono face, which the damage list works on
    // just as well.
    const Bytes segoe = good_fonts().back().second;  // a system font if one is installed
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "morvo-damaged-fonts";
    std::filesystem::create_directories(dir);
    int round = 0;
    for (const auto& [damage, bytes] : damaged(segoe)) {
        SCOPED_TRACE(damage);
        // Paths of their own each round: the fonts read are kept for the program's life.
        const std::string prefix = (dir / std::to_string(round++)).string();
        // All three paths get the same damaged bytes, so every system slot is tried with it.
        const std::string paths[] = {prefix + "georgia.ttf", prefix + "segoeui.ttf", prefix + "consola.ttf"};
        for (const std::string& path : paths) std::ofstream(path, std::ios::binary).write(
            reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const FontRegistry found = register_fonts(ImGui::GetIO(), 1.0f, {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()});
        // register_fonts must report none found and still leave a built atlas led by the embedded
        // faces.
        EXPECT_FALSE(found.georgia || found.segoe || found.consola);
        ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
        EXPECT_EQ(lead(Family::Proportional, 13), embedded::light_ttf);
        EXPECT_EQ(lead(Family::Display, 28), embedded::light_ttf);
        EXPECT_EQ(lead(Family::Monospace, 13), embedded::mono_ttf);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(Fonts, EverySizeOfTheScreenIsBakedAtTheDisplayScale) {
    // Scale 2 makes every baked size twice its point size, which the FontSize checks below rely
    // on.
    register_fonts(ImGui::GetIO(), 2.0f);
    (void)take_unbaked_requests();
    draw_every_screen(2.0f);
    for (const FontSize& asked : take_unbaked_requests())
        ADD_FAILURE() << "the screen draws " << (asked.family == Family::Proportional ? "proportional"
                                                 : asked.family == Family::Monospace  ? "monospace"
                                                                                      : "display")
                      << " at " << asked.size << " points, a size that is not baked";
    const struct {
        Family family;
        float size;
    } used[] = {
        {Family::Proportional, 11},   {Family::Proportional, 12.5f}, {Family::Proportional, 13},
        {Family::Proportional, 13.5f}, {Family::Proportional, 14},    {Family::Proportional, 14.5f},
        {Family::Proportional, 15},   {Family::Proportional, 15.5f}, {Family::Proportional, 18},
        {Family::Monospace, 12.5f},   {Family::Monospace, 13},       {Family::Display, 18},
        {Family::Display, 20},        {Family::Display, 26},         {Family::Display, 28},
        {Family::Display, 64},
    };
    // A point size maps to pixels at the scale: 12.5 points baked at scale 2 must give a 25-pixel
    // font.
    for (const auto& u : used) EXPECT_FLOAT_EQ(font(u.family, u.size)->FontSize, 2 * u.size) << u.size;
    // The short recipient addresses need the ellipsis. Error texts (18) and the send
    // message (13.5) carry the system's messages in the user's language and paths:
    // Polish, Latin Extended-B, Greek and Cyrillic letters.
    EXPECT_NE(font(Family::Monospace, 12.5f)->FindGlyphNoFallback(0x2026), nullptr);
    for (float size : {18.0f, 13.5f}) {
        for (ImWchar c : {u'ś', u'ł', u'Ż', u'ș', u'Ω', u'λ', u'Ж', u'ё', u'Ї'}) {
            EXPECT_NE(font(Family::Proportional, size)->FindGlyphNoFallback(c), nullptr)
                << "U+" << std::hex << c << " at " << size;
        }
    }
    // The 64-point display face must have the digits, comma and period that amounts are written
    // with.
    for (char c : std::string("0123456789,.")) EXPECT_NE(font(Family::Display, 64)->FindGlyphNoFallback(c), nullptr);
}

}  // namespace
}  // namespace morvo
