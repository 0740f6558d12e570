// The window's sizes: the design's sizes at the display's scale, inside the work area.
#include "window_size.h"

#include <algorithm>
#include <cmath>

namespace morvo {

namespace {

int pixels(int points, float scale) { return static_cast<int>(std::lround(points * scale)); }
int cut(int size, int room) { return room > 0 ? std::min(size, room) : size; }

}  // namespace

WindowSizes fit_window(float scale, int room_width, int room_height) {
    if (!(scale > 0)) scale = 1;
    return {cut(pixels(WINDOW_WIDTH, scale), room_width), cut(pixels(WINDOW_HEIGHT, scale), room_height),
            cut(pixels(WINDOW_MIN_WIDTH, scale), room_width), cut(pixels(WINDOW_MIN_HEIGHT, scale), room_height)};
}

}  // namespace morvo
