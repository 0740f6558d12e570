// The wallet application object and its frame cycle.
#include "wallet_app.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "fonts.h"
#include "layout.h"
#include "screen.h"
#include "send_action.h"
#include "theme.h"

namespace morvo {

bool refresh_due(Clock::time_point last_refresh, Clock::time_point now) {
    const auto elapsed = std::max(now - last_refresh, Clock::duration::zero());
    return elapsed >= REFRESH_PERIOD;
}

Clock::duration frame_wait(Clock::time_point frame_began, Clock::time_point now) {
    const auto elapsed = std::max(now - frame_began, Clock::duration::zero());
    return std::max(Clock::duration(FRAME_INTERVAL) - elapsed, Clock::duration::zero());
}

namespace {

// What `make` gives, or OUT_OF_MEMORY when memory runs out in it. The text is
// short enough to need no memory of its own.
template <class Make>
auto or_out_of_memory(Make make) noexcept -> decltype(make()) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        return fail(OUT_OF_MEMORY);
    }
}

}  // namespace

Result<WalletKey> load_key(const std::filesystem::path& data_dir) noexcept {
    return or_out_of_memory([&] { return load_wallet_key(data_dir); });
}

Result<WalletView> refresh_view(const std::filesystem::path& data_dir, const Result<WalletKey>& key) noexcept {
    return or_out_of_memory([&] { return refresh(data_dir, key); });
}

bool copied_recently(std::optional<Clock::time_point> copied_at, Clock::time_point now) {
    if (!copied_at) return false;
    const auto elapsed = std::max(now - *copied_at, Clock::duration::zero());
    return elapsed < COPY_FEEDBACK;
}

WalletApp::WalletApp(std::filesystem::path data_dir_, Result<WalletKey> key_, Result<WalletView> view_,
                     Clock::time_point last_refresh_)
    : data_dir(std::move(data_dir_)),
      key(std::move(key_)),
      view(std::move(view_)),
      last_refresh(last_refresh_),
      now([] { return Clock::now(); }),
      copy_text([](const std::string& text) { ImGui::SetClipboardText(text.c_str()); }),
      request_frame([] { glfwPostEmptyEvent(); }) {}

void WalletApp::update(ImGuiContext& ctx) {
    // 1. Refresh once a whole second has passed since the last one finished.
    if (refresh_due(last_refresh, now())) {
        view = refresh_view(data_dir, key);
        last_refresh = now();
    }
    // 2. The next frame comes within FRAME_INTERVAL of this one's start: the window
    //    loop waits for input at most what remains of it (main.cpp, frame_wait).
    // 3. The theme, again every frame.
    apply_theme(ctx);

    // 4-6. This frame's values.
    // This frame's copy of the view; a copy that runs out of memory shows OUT_OF_MEMORY.
    const Result<WalletView> view_snapshot = or_out_of_memory([&]() -> Result<WalletView> { return view; });
    const bool recently = copied_recently(copied_at, now());

    // 7. The screen, in one central panel over the whole window.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui::pt(8), ui::pt(8)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##central", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(3);
    const ScreenClicks clicks = build_screen(view_snapshot, recipient_text, amount_text, message, recently);
    ImGui::End();

    // 8. Copy, only when there is an address to copy.
    if (clicks.copy_clicked && view_snapshot) {
        copy_text(view_snapshot->address_hex);
        copied_at = now();
        request_frame();  // "Copied" in the next frame
    }
    // 9. Send.
    if (clicks.send_clicked) {
        send();
        request_frame();  // the message and the queue in the next frame
    }
}

void WalletApp::send() {
    // Memory that runs out in the send is its failure text, as any other: up to
    // the save nothing was queued, and send_transfer asks for no memory after it.
    // The text is short enough to need none either.
    std::optional<Result<std::string>> sent;
    try {
        if (!key) {
            message = key.error();
            return;
        }
        sent.emplace(send_transfer(*key, recipient_text, amount_text, data_dir));
    } catch (const std::bad_alloc&) {
        message = OUT_OF_MEMORY;
        return;
    }
    if (!*sent) {
        message = std::move(*sent).error();
        return;
    }
    message = std::move(**sent);
    amount_text.clear();
    // The transfer is queued: a refresh that runs out of memory now leaves the
    // last view, and the next frame refreshes again.
    try {
        view = refresh(data_dir, key);
        last_refresh = now();
    } catch (const std::bad_alloc&) {
    }
}

void apply_scale(ImGuiContext& ctx, float scale) {
    ui::set_scale(scale);
    register_fonts(ctx.IO, scale);
    ctx.Style = ImGuiStyle();
    ctx.Style.ScaleAllSizes(scale);
    apply_theme(ctx);
}

WalletApp start_up(ImGuiContext& ctx, float scale, const std::filesystem::path& data_dir) {
    ImGuiIO& io = ctx.IO;
    io.IniFilename = nullptr;  // the wallet keeps no settings between runs
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

    apply_scale(ctx, scale);

    Result<WalletKey> key = load_key(data_dir);
    Result<WalletView> view = refresh_view(data_dir, key);
    return WalletApp(data_dir, std::move(key), std::move(view), Clock::now());
}

}  // namespace morvo
