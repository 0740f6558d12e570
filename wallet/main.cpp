// morvo-wallet: opens the "Morvo" window and runs the wallet's frame cycle until the
// window is closed. Takes no arguments.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "error_output.h"
#include "ledger/secret_memory.h"
#include "opengl_version.h"
#include "screen_rules.h"
#include "theme.h"
#include "wallet_app.h"
#include "window_size.h"

namespace {


int g_min_width = morvo::WINDOW_MIN_WIDTH, g_min_height = morvo::WINDOW_MIN_HEIGHT;
// The content scale the window reported last (it changes when the window moves to a
// monitor of another scale, or the scale is changed), taken up at the next frame.
float g_reported_scale = 0;

int fail_with_glfw_error() {
    const char* description = nullptr;
    glfwGetError(&description);
    const std::string line = morvo::window_error_line(description ? description : "the window could not be opened");
    morvo::report_start_error(line);
    glfwTerminate();
    return 1;
}

// The window manager normally enforces the size limits; without one (a bare X server)
// the window would shrink anyway, so a resize below the minimum is undone here.
void keep_minimum_size(GLFWwindow* window, int width, int height) {
    if (width < g_min_width || height < g_min_height)
        glfwSetWindowSize(window, std::max(width, g_min_width), std::max(height, g_min_height));
}

void note_scale(GLFWwindow*, float scale, float) { g_reported_scale = scale; }

}  // namespace

int main() {
    // Before the key is loaded: other programs cannot read this one's memory, and
    // the key's pages are locked and left out of core dumps.
    morvo::protect_process();
    if (!glfwInit()) return fail_with_glfw_error();

    // The system's default OpenGL context, whatever its version: Dear ImGui's
    // fixed-function renderer draws the screen's one textured, blended triangle list
    // with OpenGL 1.1, and has no shaders to compile before the first frame can show.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "Morvo");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "Morvo");
    GLFWwindow* window = glfwCreateWindow(morvo::WINDOW_WIDTH, morvo::WINDOW_HEIGHT, "Morvo", nullptr, nullptr);
    if (!window) return fail_with_glfw_error();

    // Sizes are logical points; the display's content scale turns them into pixels.
    float scale = 1, scale_y = 1;
    glfwGetWindowContentScale(window, &scale, &scale_y);
    if (!(scale > 0)) scale = 1;
    morvo::WindowSizes sizes = morvo::fit_to_screen(window, scale);
    g_min_width = sizes.min_width;
    g_min_height = sizes.min_height;
    glfwSetWindowSizeCallback(window, keep_minimum_size);
    glfwSetWindowContentScaleCallback(window, note_scale);
    glfwMakeContextCurrent(window);
    if (const auto error = morvo::opengl_version_error(reinterpret_cast<const char*>(glGetString(GL_VERSION)))) {
        morvo::report_start_error(*error);
        glfwTerminate();
        return 1;
    }
    // The page colour at once, while the fonts, the key and the first view are made,
    // instead of an undrawn window; before the swap interval is set, so that this
    // swap does not wait for the display.
    const ImVec4 page = ImGui::ColorConvertU32ToFloat4(morvo::PAGE);
    glClearColor(page.x, page.y, page.z, page.w);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    if (!ImGui_ImplOpenGL2_Init()) {
        morvo::report_start_error("Error: the OpenGL renderer could not start");
        glfwTerminate();
        return 1;
    }
    morvo::WalletApp app = morvo::start_up(*ImGui::GetCurrentContext(), scale);

    const ImGuiIO& io = ImGui::GetIO();
    auto frame_began = morvo::Clock::now();
    bool first = true;
    while (!glfwWindowShouldClose(window)) {
        // A frame at most 250 ms after the last one began, sooner when input arrives.
        if (!first) {
            const auto wait = morvo::frame_wait(frame_began, morvo::Clock::now());
            if (wait > morvo::Clock::duration::zero())
                glfwWaitEventsTimeout(std::chrono::duration<double>(wait).count());
            else
                glfwPollEvents();
        }
        first = false;
        frame_began = morvo::Clock::now();
        if (g_reported_scale > 0 && g_reported_scale != scale) {
            scale = g_reported_scale;
            morvo::apply_scale(*ImGui::GetCurrentContext(), scale);
            ImGui_ImplOpenGL2_DestroyFontsTexture();  // made again from the new atlas
            sizes = morvo::fit_to_screen(window, scale);
            g_min_width = sizes.min_width;
            g_min_height = sizes.min_height;
        }
        ImGui_ImplOpenGL2_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        app.update(*ImGui::GetCurrentContext());
        ImGui::Render();

        int width = 0, height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(page.x, page.y, page.z, page.w);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);

        // A button pressed and released between two frames was seen as pressed in this
        // one; the release, and so the click, is seen in the next, which comes at once
        // instead of after the idle wait.
        for (int button = 0; button < IM_ARRAYSIZE(io.MouseDown); ++button)
            if (io.MouseDown[button] && glfwGetMouseButton(window, button) == GLFW_RELEASE) glfwPostEmptyEvent();
    }

    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
