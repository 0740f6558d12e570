// The window's initial and minimum sizes on a given screen.
#pragma once

struct GLFWwindow;

namespace morvo {

// Logical points: the window opens at 1180 x 840 and is not made smaller than
// 880 x 700.
inline constexpr int WINDOW_WIDTH = 1180, WINDOW_HEIGHT = 840;
inline constexpr int WINDOW_MIN_WIDTH = 880, WINDOW_MIN_HEIGHT = 700;

// Inner sizes in pixels.
struct WindowSizes {
    int width, height;
    int min_width, min_height;
};

// The sizes above at `scale` pixels per point, each cut down to the room that the
// monitor's work area leaves for the window's inside (pixels; 0 or less: unknown,
// nothing is cut). On a small or strongly scaled screen the window then opens at
// the work area's size and can still be made that small; the page scrolls.
[[nodiscard]] WindowSizes fit_window(float scale, int room_width, int room_height);

// Sets the window's size limits for this scale on its monitor (the one holding
// its middle). A window that does not fit the monitor's work area is made the
// work area's size and placed in it. Returns the sizes it used.
WindowSizes fit_to_screen(GLFWwindow* window, float scale);

}  // namespace morvo
