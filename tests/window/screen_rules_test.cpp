// The wallet screen's pure rules: number forms, size rules, colour rules and timings.
#include "screen_rules.h"
#include "theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvo {
namespace {

// Input is a bare digit string; "1234567" gets commas before its last six and last three digits,
// and three or fewer digits come back unchanged.
TEST(NumberForms, GroupDigitsPutsCommasEveryThreeFromTheRight) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},         {"999", "999"},           {"1000", "1,000"},
        {"12345", "12,345"}, {"1234567", "1,234,567"}, {"12345678", "12,345,678"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(group_digits(in), out) << in;
}

// Trailing fraction zeros go but at least two digits stay: "7.10000000" gives "7.10", "0.12345678"
// keeps all eight, and only the whole part is grouped.
TEST(NumberForms, DisplayAmountTrimsZerosKeepsTwoDecimalsAndGroups) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1234.50000000", "1,234.50"},
        {"0.00000000", "0.00"},
        {"7.10000000", "7.10"},
        {"0.12345678", "0.12345678"},
        {"1000000.00000001", "1,000,000.00000001"},
        {"10000.00000000", "10,000.00"},
        {"12", "12.00"},  // no point: the fraction is "00"
        {"3.5", "3.50"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(display_amount(in), out) << in;
}

// Takes an amount already in display form and cuts it at the point, commas staying in the whole
// part; with no point the fraction is "00".
TEST(NumberForms, SplitAmountForTheLargeFigure) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"0.00", "0", "00"}, {"1,234.50", "1,234", "50"}, {"1,234,567.00000001", "1,234,567", "00000001"},
        {"12", "12", "00"},
    };
    for (const auto& [in, whole, fraction] : cases) {
        const AmountParts parts = split_amount(in);
        EXPECT_EQ(parts.whole, whole) << in;
        EXPECT_EQ(parts.fraction, fraction) << in;
    }
}

TEST(NumberForms, ShortAddressKeepsTenThenEllipsisThenEight) {
    const std::string hex = "0123456789" + std::string(46, 'a') + "89abcdef";
    ASSERT_EQ(hex.size(), 64u);
    EXPECT_EQ(short_address(hex), "0123456789\u202689abcdef");
    EXPECT_EQ(short_address("0123456789abcdefghi"), "0123456789abcdefghi");  // 19: whole
    // 19 characters stay whole and 20 are shortened to the first ten, the ellipsis character and
    // the last eight.
    EXPECT_EQ(short_address("0123456789abcdefghij"), "0123456789\u2026cdefghij");  // 20: shortened
    EXPECT_EQ(short_address(""), "");
}

// The cases fit (width - 1080) / 2 held between 24 and 80 and cut to a whole number: 1130 gives
// 25, 1201 gives 60.5 cut to 60, 1300 gives 110 held to 80.
TEST(SizeRules, SideMarginIsHalfTheSlackClampedAndTruncated) {
    const std::vector<std::pair<float, float>> cases = {
        {1000, 24}, {1080, 24}, {1128, 24}, {1130, 25}, {1200, 60}, {1201, 60}, {1240, 80}, {1300, 80},
    };
    for (const auto& [width, margin] : cases) EXPECT_EQ(side_margin(width), margin) << width;
}

// The bound is inclusive: 820 itself takes two columns.
TEST(SizeRules, TwoColumnsFrom820Points) {
    EXPECT_FALSE(uses_two_columns(819.9f));
    EXPECT_TRUE(uses_two_columns(820.0f));
    EXPECT_FALSE(uses_two_columns(0.0f));
    EXPECT_TRUE(uses_two_columns(1080.0f));
}

TEST(SizeRules, LeftColumnIs56PercentClamped) {
    // 700 gives 392 raised to 420, 1200 gives 672 lowered to 640, and 820 gives 459.2 unchanged.
    const std::vector<std::pair<float, float>> cases = {{700, 420}, {1000, 560}, {1200, 640}, {820, 459.2f}};
    for (const auto& [width, column] : cases) EXPECT_FLOAT_EQ(left_column_width(width), column) << width;
}

// Fill is the part of 360 blocks gone times the width, kept within the track; a fill of half a
// point or less is drawn as zero, so one block gone gives 0.5 on 180 points and nothing, about
// 0.503 on 181 and a stroke.
TEST(SizeRules, ProgressFillAndTheHalfPointRule) {
    struct Case {
        std::uint64_t blocks_left;
        float width, fill;
    };
    const std::vector<Case> cases = {
        {360, 400, 0},            // just paid: track only
        {180, 400, 200},          // half
        {1, 360, 359},            // 359/360
        {0, 100, 100},            // clamped to full
        {1000, 100, 0},           // clamped to empty
        {359, 420, 420.0f / 360},  // about 1.17 points: painted
        {359, 180, 0},            // 0.49999 points: not painted
        {359, 181, 181.0f / 360},  // just over half a point: painted
    };
    for (const Case& c : cases) EXPECT_NEAR(progress_fill(c.blocks_left, c.width), c.fill, 1e-3) << c.blocks_left;
}

// Tabs, newlines, no-break, ideographic and em spaces all count as white space; spaces around real
// text are allowed.
TEST(FormRules, ReadyWhenBothFieldsHoldMoreThanWhiteSpace) {
    struct Case {
        std::string recipient, amount;
        bool ready;
    };
    const std::vector<Case> cases = {
        {"", "", false},         {"   ", "1", false},       {"abc", "", false},
        {"abc", "abc", true},    {" a ", " 2.5 ", true},    {"\t\n", "1", false},
        {"\u00a0\u3000", "1", false},  // Unicode spaces count as white space too
        {"a", "\u2003", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(form_ready(c.recipient, c.amount), c.ready) << "[" << c.recipient << "][" << c.amount << "]";
}

// The match is case-sensitive: "queued" anywhere is green, while "QUEUED" and "Queued." are not.
TEST(FormRules, MessageIsGreenOnlyWhenItSaysQueued) {
    EXPECT_EQ(message_colour("2.50000000 queued. It enters with the next block."), SUCCESS);
    EXPECT_EQ(message_colour("queued"), SUCCESS);
    EXPECT_EQ(message_colour("QUEUED"), FAILURE);
    EXPECT_EQ(message_colour("Queued."), FAILURE);
    EXPECT_EQ(message_colour("no key yet. Run: morvo init"), FAILURE);
    EXPECT_EQ(SUCCESS, rgba(0x2F, 0x6B, 0x4F));
    EXPECT_EQ(FAILURE, rgba(0x9C, 0x4A, 0x3C));
}

// Surrounding spaces, tabs and CR LF are trimmed before "Error: " is put in front; spaces inside
// are kept.
TEST(FormRules, WindowErrorLineHoldsTheDescriptionWithoutSurroundingSpace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"X11: The DISPLAY environment variable is missing", "Error: X11: The DISPLAY environment variable is missing"},
        {"Win32: Failed to create helper window: Resource data not found. ",
         "Error: Win32: Failed to create helper window: Resource data not found."},
        {"Win32: Failed to register window class: Access denied.\r\n",
         "Error: Win32: Failed to register window class: Access denied."},
        {" inner  spaces kept\t", "Error: inner  spaces kept"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(window_error_line(in), out) << in;
}

}  // namespace
}  // namespace morvo
