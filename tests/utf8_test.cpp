// UTF-8 validation, whole and piece by piece.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace morvo {
namespace {

// The check behind "no chain yet" for bytes that are not UTF-8 (and "no key yet").
TEST(Utf8, AcceptsExactlyWellFormedSequences) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII, longer than one word of eight", true},
        {"wysoko\xc5\x9b\xc4\x87", true},             // wysokość
        {"\x7f\xc2\x80\xdf\xbf", true},                 // edges of one and two bytes
        {"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", true},  // around the surrogates
        {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true},     // U+10000 and U+10FFFF
        {std::string("a\0b", 3), true},
        {"\x80", false},                                 // lone continuation byte
        {"\xc0\x80", false},                             // overlong NUL
        {"\xc1\xbf", false},                             // overlong
        {"\xe0\x9f\xbf", false},                         // overlong three bytes
        {"\xed\xa0\x80", false},                         // surrogate U+D800
        {"\xf0\x8f\xbf\xbf", false},                     // overlong four bytes
        {"\xf4\x90\x80\x80", false},                     // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
        {"\xc5", false},                                 // cut short at the end
        {"\xe2\x82", false},
        {"abcdefgh\xe2\x82", false},                     // after a run of ASCII
        {"\xe2\x82x", false},                            // continuation expected
        {"\xf0\x90\x80\x7f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

// A sequence that the last bytes begin but do not finish is left for the next
// piece; anything else, valid or not, is for this one to judge.
TEST(Utf8, CompletePrefixLeavesOnlyAnUnfinishedSequence) {
    struct Case {
        std::string bytes;
        std::size_t prefix;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"ab\xc5", 2},                  // two-byte sequence, first byte only
        {"ab\xc5\x9b", 4},              // finished
        {"a\xe2\x82", 1},               // three bytes, two given
        {"a\xf0\x90\x80", 1},           // four bytes, three given
        {"a\xf0\x90\x80\x80", 5},
        {"a\x80", 2},                   // a stray continuation byte: judged now
        {"\x80\x80\x80\x80", 4},
        {"a\xff", 2},                   // never a lead byte: judged now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(complete_utf8_prefix(c.bytes), c.prefix);
    }
    // Checked in pieces cut at every place, a text is valid exactly when it is whole.
    const std::string text = "p\xc5\x9b \xe2\x82\xac \xf0\x9f\x98\x80 z";
    for (const std::string& t : {text, text.substr(0, text.size() - 3) + "\xc5z"}) {
        for (std::size_t cut = 0; cut <= t.size(); ++cut) {
            const std::string first = t.substr(0, cut);
            const std::size_t keep = complete_utf8_prefix(first);
            const bool pieces = is_valid_utf8(first.substr(0, keep)) && is_valid_utf8(first.substr(keep) + t.substr(cut));
            EXPECT_EQ(pieces, is_valid_utf8(t)) << "cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace morvo
