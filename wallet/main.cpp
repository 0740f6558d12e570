// morvo-wallet: opens the "Morvo" window and runs the wallet's frame cycle until the
// window is closed. Takes no arguments.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "error_output.h"
#include "text_forms.h"
#include "wallet_app.h"

namespace {

constexpr int WIDTH = 1180, HEIGHT = 840;          // logical points
constexpr int MIN_WIDTH = 880, MIN_HEIGHT = 700;  // logical points

int g_min_width = MIN_WIDTH, g_min_height = MIN_HEIGHT;

int fail_with_glfw_error() {
    const char* description = nullptr;
    glfwGetError(&description);
    std::fprintf(stderr, "Error: %s\n", description ? description : "the window could not be opened");
    glfwTerminate();
    return 1;
}

// The window manager normally enforces the size limits; without one (a bare X server)
// the window would shrink anyway, so a resize below the minimum is undone here.
void keep_minimum_size(GLFWwindow* window, int width, int height) {
    if (width < g_min_width || height < g_min_height)
        glfwSetWindowSize(window, std::max(width, g_min_width), std::max(height, g_min_height));
}

}  // namespace

int main() {
    morvo::connect_error_output();
    if (!glfwInit()) return fail_with_glfw_error();

    // OpenGL 3.0 with GLSL 130, as in Dear ImGui's GLFW example.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "Morvo");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "Morvo");
    GLFWwindow* window = glfwCreateWindow(WIDTH, HEIGHT, "Morvo", nullptr, nullptr);
    if (!window) return fail_with_glfw_error();

    // Sizes are logical points; the display's content scale turns them into pixels.
    float scale = 1, scale_y = 1;
    glfwGetWindowContentScale(window, &scale, &scale_y);
    if (!(scale > 0)) scale = 1;
    g_min_width = static_cast<int>(MIN_WIDTH * scale + 0.5f);
    g_min_height = static_cast<int>(MIN_HEIGHT * scale + 0.5f);
    glfwSetWindowSizeLimits(window, g_min_width, g_min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwSetWindowSizeCallback(window, keep_minimum_size);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    if (!ImGui_ImplOpenGL3_Init("#version 130")) {
        std::fprintf(stderr, "Error: the OpenGL 3 renderer could not start\n");
        glfwTerminate();
        return 1;
    }
    morvo::WalletApp app = morvo::start_up(*ImGui::GetCurrentContext(), scale);

    const double frame_interval = std::chrono::duration<double>(morvo::FRAME_INTERVAL).count();
    const ImVec4 page = ImGui::ColorConvertU32ToFloat4(morvo::PAGE);
    bool first = true;
    while (!glfwWindowShouldClose(window)) {
        // A frame at least every 250 ms, sooner when input arrives.
        if (!first) glfwWaitEventsTimeout(frame_interval);
        first = false;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        app.update(*ImGui::GetCurrentContext());
        ImGui::Render();

        int width = 0, height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(page.x, page.y, page.z, page.w);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
    }

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
