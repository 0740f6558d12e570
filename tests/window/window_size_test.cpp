// The window's sizes: the design's points at the display's scale, cut down to the
// room the screen's work area leaves, never a minimum larger than that room.
#include "window_size.h"

#include <gtest/gtest.h>

namespace morvo {
namespace {

TEST(WindowSize, FitsTheWorkAreaAtEveryScale) {
    struct Case {
        const char* screen;
        float scale;
        int room_width, room_height;
        WindowSizes expected;
    };
    const Case cases[] = {
        {"1920x1080 at 100 %", 1.0f, 1904, 1001, {1180, 840, 880, 700}},
        {"1366x768 at 100 %", 1.0f, 1350, 689, {1180, 689, 880, 689}},
        {"1920x1080 at 150 %", 1.5f, 1904, 987, {1770, 987, 1320, 987}},
        {"1280x720 at 125 %", 1.25f, 1264, 641, {1264, 641, 1100, 641}},
        {"3840x2160 at 200 %", 2.0f, 3824, 2061, {2360, 1680, 1760, 1400}},
        {"work area unknown", 1.0f, 0, 0, {1180, 840, 880, 700}},
        {"no scale reported", 0.0f, 1904, 1001, {1180, 840, 880, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const WindowSizes s = fit_window(c.scale, c.room_width, c.room_height);
        EXPECT_EQ(s.width, c.expected.width);
        EXPECT_EQ(s.height, c.expected.height);
        EXPECT_EQ(s.min_width, c.expected.min_width);
        EXPECT_EQ(s.min_height, c.expected.min_height);
        EXPECT_LE(s.min_width, s.width);
        EXPECT_LE(s.min_height, s.height);
    }
}

}  // namespace
}  // namespace morvo
