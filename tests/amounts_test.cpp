// Amount and address text: the parse tables, the format, and the round trips.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <variant>

#include "ledger/amounts.h"
#include "white_space.h"

namespace morvo {
namespace {

// The largest amount, 2^64−1 units, which formats as 184467440737.09551615.
constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

// One table row: expected holds either the parsed count of units or the exact error text of a
// refusal.
struct AmountCase {
    std::string input;
    std::variant<std::uint64_t, std::string> expected;
};

TEST(ParseAmount, Table) {
    // Worked example: "1.5" is one MVO and five tenths, 150000000 units at 100000000 per MVO. The
    // rows pin which error wins. A sign, or nothing left after trimming, gives "must be positive".
    // A stray character, or an integer part beyond 64 bits, gives "bad amount". Anything after the
    // point that is not up to eight digits gives the digits message. An integer part that fits in
    // 64 bits but overflows once scaled gives "too large".
    const AmountCase cases[] = {
        {" 1.5 ", std::uint64_t{150000000}},
        {"5.", std::uint64_t{500000000}},
        {".5", std::uint64_t{50000000}},
        {"00.00000001", std::uint64_t{1}},
        {"1", std::uint64_t{100000000}},
        {"007", std::uint64_t{700000000}},
        {"\t2.5\n", std::uint64_t{250000000}},
        {"184467440737.09551615", MAX},
        {"000184467440737.09551615", MAX},
        {".", std::string("amount is zero")},
        {"0", std::string("amount is zero")},
        {"0.00000000", std::string("amount is zero")},
        {"00.", std::string("amount is zero")},
        {"", std::string("amount must be positive")},
        {"   ", std::string("amount must be positive")},
        {"\xe3\x80\x80", std::string("amount must be positive")},  // U+3000 only
        {"-1", std::string("amount must be positive")},
        {"+1", std::string("amount must be positive")},
        {"-0", std::string("amount must be positive")},
        {" -1", std::string("amount must be positive")},
        {"1,5", std::string("bad amount")},
        {"1e3", std::string("bad amount")},
        {"1 000", std::string("bad amount")},
        {"\xd9\xa1", std::string("bad amount")},  // ARABIC-INDIC DIGIT ONE
        {"x.123456789", std::string("bad amount")},
        {"1-", std::string("bad amount")},
        {"18446744073709551616", std::string("bad amount")},
        {"99999999999999999999999", std::string("bad amount")},
        {"1.123456789", std::string("at most 8 digits after the decimal point")},
        {"1.2.3", std::string("at most 8 digits after the decimal point")},
        {"1.5 MVO", std::string("at most 8 digits after the decimal point")},
        {"1.-5", std::string("at most 8 digits after the decimal point")},
        {"184467440737.09551616", std::string("amount is too large")},
        {"184467440738", std::string("amount is too large")},
        {"18446744073709551615", std::string("amount is too large")},
    };
    // SCOPED_TRACE names the failing row; the ASSERTs end the whole test at the first row whose
    // outcome is wrong, printing the unexpected value or error.
    for (const auto& c : cases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        const auto r = parse_amount(c.input);
        if (std::holds_alternative<std::uint64_t>(c.expected)) {
            ASSERT_TRUE(r.has_value()) << r.error();
            EXPECT_EQ(*r, std::get<std::uint64_t>(c.expected));
        } else {
            ASSERT_FALSE(r.has_value()) << *r;
            EXPECT_EQ(r.error(), std::get<std::string>(c.expected));
        }
    }
}

// Every member of the White_Space set is trimmed at either end; look-alikes are not.
TEST(ParseAmount, TrimsExactlyTheWhiteSpaceSet) {
    // Each space appears once before the digit and twice after it, so trimming must remove
    // repeated members at both ends; 3 MVO is 300000000 units.
    for (const char* s : test::WHITE_SPACE) {
        SCOPED_TRACE(testing::PrintToString(std::string(s)));
        const auto r = parse_amount(std::string(s) + "3" + s + s);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(*r, 300000000u);
    }
    // U+200B (zero width space), U+180E and U+FEFF are not White_Space: they stay and fail.
    const char* not_spaces[] = {"\xe2\x80\x8b", "\xe1\xa0\x8e", "\xef\xbb\xbf", "\x1c"};
    // Each look-alike is tried before and after the digit. Either way it must stay untrimmed and
    // fail the digit check.
    for (const char* s : not_spaces) {
        SCOPED_TRACE(testing::PrintToString(std::string(s)));
        EXPECT_EQ(parse_amount(std::string(s) + "3").error(), "bad amount");
        EXPECT_EQ(parse_amount(std::string("3") + s).error(), "bad amount");
    }
}

TEST(FormatAmount, Examples) {
    // The fraction always has eight digits, so zero and whole amounts keep their trailing zeros.
    EXPECT_EQ(format_amount(0), "0.00000000");
    EXPECT_EQ(format_amount(1), "0.00000001");
    EXPECT_EQ(format_amount(150000000), "1.50000000");
    EXPECT_EQ(format_amount(100000000), "1.00000000");
    EXPECT_EQ(format_amount(1234567890123), "12345.67890123");
    EXPECT_EQ(format_amount(MAX), "184467440737.09551615");
}

TEST(FormatAmount, ParseGivesTheAmountBack) {
    // Fixed edges: amounts near one unit, around one MVO, the maximum, and the largest whole-MVO
    // amount with the amount just below it.
    std::vector<std::uint64_t> amounts = {1, 9, 10, 99999999, 100000000, 100000001, MAX, MAX - 1,
                                          MAX / UNITS_PER_MVO * UNITS_PER_MVO,
                                          MAX / UNITS_PER_MVO * UNITS_PER_MVO - 1};
    std::mt19937_64 rng(20240601);
    for (int i = 0; i < 20000; ++i) {
        // A shift of 0 to 63 bits spreads the values over every bit length; zero is skipped
        // because parse_amount refuses it.
        const std::uint64_t a = rng() >> (rng() % 64);  // every magnitude
        if (a != 0) amounts.push_back(a);
    }
    for (const std::uint64_t a : amounts) {
        // ASSERT stops at the first amount that does not come back, so a broken format does not
        // flood the output.
        const auto r = parse_amount(format_amount(a));
        ASSERT_TRUE(r.has_value()) << a << ": " << r.error();
        ASSERT_EQ(*r, a);
    }
}

TEST(ParseAddress, AcceptsEitherCaseWithSpaceAround) {
    const std::string lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    // The same bytes as lower in mixed case, with spaces, a tab, U+3000 and a newline around them.
    const std::string mixed = " \t00112233445566778899AABBccDDeeFF00112233445566778899aabbCCDDEEFF\xe3\x80\x80\n";
    const auto a = parse_address(lower);
    const auto b = parse_address(mixed);
    ASSERT_TRUE(a.has_value()) << a.error();
    ASSERT_TRUE(b.has_value()) << b.error();
    EXPECT_EQ(*a, *b);
    // Hex pairs map to bytes in order, and to_hex gives lowercase text back.
    EXPECT_EQ((*a)[0], 0x00);
    EXPECT_EQ((*a)[1], 0x11);
    EXPECT_EQ((*a)[31], 0xff);
    EXPECT_EQ(to_hex(*a), lower);
}

TEST(ParseAddress, Refusals) {
    // Every malformed row, even a 0x prefix that keeps the length at 64, gets the same length
    // message; only a well-formed all-zero address gets "empty address", even with spaces around
    // it.
    const std::string hex64(64, 'a');
    const struct {
        std::string input;
        const char* text;
    } cases[] = {
        {"", "address must be 64 hex characters"},
        {"   ", "address must be 64 hex characters"},
        {hex64.substr(1), "address must be 64 hex characters"},
        {hex64 + "a", "address must be 64 hex characters"},
        {hex64 + "aa", "address must be 64 hex characters"},
        {"0x" + hex64, "address must be 64 hex characters"},
        {"0x" + hex64.substr(2), "address must be 64 hex characters"},
        {hex64.substr(0, 63) + "g", "address must be 64 hex characters"},
        {hex64.substr(0, 31) + " " + hex64.substr(0, 32), "address must be 64 hex characters"},
        {std::string(64, '0'), "empty address"},
        {"  " + std::string(64, '0') + " ", "empty address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        const auto r = parse_address(c.input);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.text);
    }
}

TEST(ParseAddress, ToHexRoundTrip) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1000; ++i) {
        Address a;
        for (auto& b : a) b = static_cast<std::uint8_t>(rng());
        // An all-zero address would be refused as empty, so one low bit is set.
        a[0] |= 1;  // never all zero
        const std::string text = to_hex(a);
        ASSERT_EQ(text.size(), 64u);
        const auto back = parse_address(text);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, a);
    }
}

}  // namespace
}  // namespace morvo
