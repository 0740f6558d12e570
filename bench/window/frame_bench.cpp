// The wallet window's costs: one frame of the per-frame update with no refresh due
// (100 queued transfers, 50 seeds), against an empty Dear ImGui frame; the start-up
// routine with its first frame on a 1,000-block chain, without a window and with a real
// one (needs a display, e.g. xvfb-run), against the first refresh alone.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl2.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fonts.h"
#include "screen_rules.h"
#include "theme.h"
#include "wallet_app.h"

namespace {

using namespace morvo;

WalletView busy_view() {
    WalletView v;
    v.address_hex = "3f9a0c1e5b7d2468ace013579bdf02468ace13579bdf02468ace13579bdf0246";
    v.spendable_text = "1234567.50000000";
    v.locked_text = "4000.00000000";
    v.pot_text = "12.75000000";
    v.part_text = "3.18750000";
    for (int i = 0; i < 50; ++i) v.seeds.push_back({std::to_string(i + 1) + ".25000000", 10800u + i});
    for (int i = 0; i < 100; ++i)
        v.outgoing.push_back({std::to_string(i) + ".50000000",
                              "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abc" + std::to_string(100 + i)});
    v.height = 12345;
    v.own_shares = 1234;
    v.total_shares = 10000;
    v.blocks_left = 360 - 12345 % 360;
    v.seed_count = v.seeds.size();
    return v;
}

struct Headless {
    Headless() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // leave no imgui.ini behind in the working directory
        io.DisplaySize = ImVec2(1180, 840);
        io.DeltaTime = 1.0f / 60;
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    }
    ~Headless() { ImGui::DestroyContext(); }
};

void frame(WalletApp& app) {
    ImGui::NewFrame();
    app.update(*ImGui::GetCurrentContext());
    ImGui::Render();
}

void BM_WalletFrame(benchmark::State& state) {
    Headless imgui;
    WalletApp app = start_up(*ImGui::GetCurrentContext(), 1.0f, "no-such-dir");
    app.view = busy_view();
    app.last_refresh = Clock::now() + std::chrono::hours(1000);  // no refresh due
    app.recipient_text = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    app.amount_text = "2.5";
    for (int i = 0; i < 3; ++i) frame(app);  // settle the windows' sizes
    for (auto _ : state) frame(app);
}
BENCHMARK(BM_WalletFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Peer: an empty frame of the same context, fonts and theme.
void BM_EmptyFrame(benchmark::State& state) {
    Headless imgui;
    register_fonts(ImGui::GetIO(), 1.0f);
    for (auto _ : state) {
        ImGui::NewFrame();
        apply_theme(*ImGui::GetCurrentContext());
        ImGui::Begin("##empty");
        ImGui::End();
        ImGui::Render();
    }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The font atlas alone, as start-up builds it, and the texture the renderer makes of it.
void BM_RegisterFonts(benchmark::State& state) {
    Headless imgui;
    int width = 0, height = 0;
    for (auto _ : state) {
        register_fonts(ImGui::GetIO(), 1.0f);
        unsigned char* pixels = nullptr;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        benchmark::DoNotOptimize(pixels);
    }
    state.counters["atlas_kpixels"] = width * height / 1000.0;
}
BENCHMARK(BM_RegisterFonts)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A data directory holding a 1,000-block chain, made once with the node tool and kept
// in the build tree (writing 1,000 blocks takes the tool most of a minute).
std::filesystem::path chain_1000() {
    const std::filesystem::path dir = std::filesystem::path(MORVO_BENCH_DIR) / "wallet-chain-1000";
    if (std::filesystem::exists(dir / "dane" / "stan.json")) return dir;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string tool = MORVO_TOOL;
    const std::string command =
        "cd '" + dir.string() + "' && '" + tool + "' init >/dev/null && '" + tool + "' block 1000 >/dev/null";
    if (std::system(command.c_str()) != 0) std::filesystem::remove_all(dir);
    return dir;
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
    const std::filesystem::path dir = chain_1000();
    if (!std::filesystem::exists(dir / "dane")) {
        state.SkipWithError("no 1,000-block chain");
        return;
    }
    for (auto _ : state) {
        Headless imgui;
        WalletApp app = start_up(*ImGui::GetCurrentContext(), 1.0f, dir / "dane");
        frame(app);
        if (!app.view) state.SkipWithError(app.view.error().c_str());
    }
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// As the program starts: window and OpenGL context, start-up routine, first frame drawn
// and finished, on the 1,000-block chain; the same steps as main.cpp.
void BM_WindowStartUpToFirstFrame(benchmark::State& state) {
    const std::filesystem::path dir = chain_1000();
    if (!glfwInit()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        GLFWwindow* window = glfwCreateWindow(1180, 840, "Morvo", nullptr, nullptr);
        if (!window) {
            state.SkipWithError("no window");
            break;
        }
        glfwMakeContextCurrent(window);
        ImGui::CreateContext();
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL2_Init();
        WalletApp app = start_up(*ImGui::GetCurrentContext(), 1.0f, dir / "dane");
        ImGui_ImplOpenGL2_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        frame(app);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        glFinish();

        state.PauseTiming();
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        state.ResumeTiming();
    }
    glfwTerminate();
}
BENCHMARK(BM_WindowStartUpToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// Peer: the first refresh alone on the same chain.
void BM_RefreshOnly(benchmark::State& state) {
    const std::filesystem::path dir = chain_1000();
    const Result<WalletKey> key = load_wallet_key(dir / "dane");
    for (auto _ : state) benchmark::DoNotOptimize(refresh(dir / "dane", key));
}
BENCHMARK(BM_RefreshOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
