// The font families: which face leads each one with and without the system fonts, and
// that every size the screen draws at is baked with the glyphs it needs.
#include "fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>

#include "embedded_fonts.h"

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

TEST_F(Fonts, EverySizeOfTheScreenIsBakedAtTheDisplayScale) {
    register_fonts(ImGui::GetIO(), 2.0f);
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
