// Trimming of Unicode White_Space, shared by the key file and the send form.
#include "ledger/unicode_space.h"

#include <gtest/gtest.h>

#include <string>

#include "white_space.h"

namespace morvo {
namespace {

// The trim shared by the key file and the send form.
TEST(UnicodeSpace, TrimsExactlyTheWhiteSpaceSet) {
    for (const char* sp : test::WHITE_SPACE) {
        SCOPED_TRACE(testing::PrintToString(std::string(sp)));
        const std::string around = std::string(sp) + sp + "a" + sp + "b" + sp + sp;
        EXPECT_EQ(trim_unicode_space(around), std::string("a") + sp + "b");
        EXPECT_EQ(trim_unicode_space(std::string(sp) + sp), "");
    }
    // Look-alikes that are not White_Space: zero-width space, BOM, Mongolian vowel
    // separator, the next code point after each range, and a bare C2 or E2 80.
    const char* kept[] = {"\xe2\x80\x8b", "\xef\xbb\xbf", "\xe1\xa0\x8e", "\xe2\x80\xb0",
                          "\xe2\x81\xa0", "\xe3\x80\x81", "\xc2\x86", "\xc2\xa1", "\x1f", "x"};
    for (const char* k : kept) {
        SCOPED_TRACE(testing::PrintToString(std::string(k)));
        const std::string text = std::string(" ") + k + " ";
        EXPECT_EQ(trim_unicode_space(text), k);
    }
}

}  // namespace
}  // namespace morvo
