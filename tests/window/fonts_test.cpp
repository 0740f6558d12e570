// The font families: which face leads each one with and without the system fonts, and
// that every size the screen draws at is baked with the glyphs it needs.
#include "fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>

#include "embedded_fonts.h"
#include "layout.h"
#include "screen.h"

namespace morvo {
namespace {

constexpr SystemFonts NONE{"/nonexistent/georgia.ttf", "/nonexistent/segoeui.ttf", "/nonexistent/consola.ttf"};

class Fonts : public ::testing::Test {
protected:
    void SetUp() override { ImGui::CreateContext(); }
    void TearDown() override { ImGui::DestroyContext(); }
    static const void* lead(Family family, float size) { return font(family, size)->ConfigData[0].FontData; }
};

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
    if (!std::filesystem::exists(SYSTEM_FONTS.segoe)) GTEST_SKIP() << SYSTEM_FONTS.segoe << " is not installed";
    const SystemFonts only_segoe{NONE.georgia, SYSTEM_FONTS.segoe, NONE.consola};
    const FontRegistry found = register_fonts(ImGui::GetIO(), 1.0f, only_segoe);
    EXPECT_TRUE(found.segoe);
    EXPECT_FALSE(found.georgia || found.consola);
    const ImFont* body = font(Family::Proportional, 13);
    EXPECT_EQ(body->ConfigData[0].FontDataSize, static_cast<int>(std::filesystem::file_size(SYSTEM_FONTS.segoe)));
    EXPECT_EQ(lead(Family::Monospace, 13), embedded::mono_ttf);
    EXPECT_EQ(lead(Family::Display, 28), embedded::light_ttf);
}

// Every screen the wallet can show, drawn once at the display scale: with figures,
// with and without seeds and queued transfers, a status line and "Copied", in both
// layouts, and the error screen.
void draw_every_screen(float scale) {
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
    io.DeltaTime = 1.0f / 60;
    ui::set_scale(scale);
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
    ui::set_scale(1.0f);
}

TEST_F(Fonts, EverySizeOfTheScreenIsBakedAtTheDisplayScale) {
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
    for (char c : std::string("0123456789,.")) EXPECT_NE(font(Family::Display, 64)->FindGlyphNoFallback(c), nullptr);
}

}  // namespace
}  // namespace morvo
