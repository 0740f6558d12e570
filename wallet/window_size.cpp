// The window's sizes: the design's sizes at the display's scale, inside the
// monitor's work area.
#include "window_size.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

namespace morvo {

namespace {

// Rounds to the nearest pixel: 1180 points at scale 1.5 give 1770.
int pixels(int points, float scale) { return static_cast<int>(std::lround(points * scale)); }
// A room of 0 or less means the work area is unknown, so the size stays; otherwise 1770 with a
// room of 1600 becomes 1600.
int cut(int size, int room) { return room > 0 ? std::min(size, room) : size; }

// The monitor that holds the middle of the window, else the primary one.
GLFWmonitor* monitor_of(GLFWwindow* window) {
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0, mw = 0, mh = 0;
        glfwGetMonitorWorkarea(monitors[i], &mx, &my, &mw, &mh);
        // Half-open bounds, so a middle on a shared edge belongs to the monitor to its right or
        // below.
        if (x + width / 2 >= mx && x + width / 2 < mx + mw && y + height / 2 >= my && y + height / 2 < my + mh)
            return monitors[i];
    }
    // A window whose middle lies on no monitor's work area falls back to the primary one.
    return glfwGetPrimaryMonitor();
}

}  // namespace

WindowSizes fit_window(float scale, int room_width, int room_height) {
    // Written as a negation so that NaN, zero and negative scales all become 1.
    if (!(scale > 0)) scale = 1;
    return {cut(pixels(WINDOW_WIDTH, scale), room_width), cut(pixels(WINDOW_HEIGHT, scale), room_height),
            cut(pixels(WINDOW_MIN_WIDTH, scale), room_width), cut(pixels(WINDOW_MIN_HEIGHT, scale), room_height)};
}

WindowSizes fit_to_screen(GLFWwindow* window, float scale) {
    int area_x = 0, area_y = 0, area_width = 0, area_height = 0;
    if (GLFWmonitor* monitor = monitor_of(window))
        glfwGetMonitorWorkarea(monitor, &area_x, &area_y, &area_width, &area_height);
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
    // The frame's borders come off the work area, so the inner size plus the frame fits it.
    const int room_width = area_width > 0 ? area_width - left - right : 0;
    const int room_height = area_height > 0 ? area_height - top - bottom : 0;
    const WindowSizes sizes = fit_window(scale, room_width, room_height);
    glfwSetWindowSizeLimits(window, sizes.min_width, sizes.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    const bool too_wide = room_width > 0 && width > room_width;
    const bool too_tall = room_height > 0 && height > room_height;
    // A maximized window is left at its size.
    if ((too_wide || too_tall) && !glfwGetWindowAttrib(window, GLFW_MAXIMIZED)) {
        // Only the side that overflows shrinks; the other keeps its current size.
        glfwSetWindowSize(window, too_wide ? sizes.width : width, too_tall ? sizes.height : height);
        glfwSetWindowPos(window, area_x + left, area_y + top);
    }
    return sizes;
}

}  // namespace morvo
