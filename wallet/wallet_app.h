// The wallet application object: the key, the current view, the form texts and the
// per-frame update that refreshes, builds the screen and carries out the clicks.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ledger/keys.h"
#include "ledger/result.h"
#include "screen_rules.h"
#include "wallet_view.h"

struct ImGuiContext;

namespace morvo {

// The frame cycle's times.
using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds REFRESH_PERIOD{1};
inline constexpr std::chrono::milliseconds FRAME_INTERVAL{250};
inline constexpr std::chrono::milliseconds COPY_FEEDBACK{1400};

// At least one whole second since the last refresh; a clock that went back counts as zero.
[[nodiscard]] bool refresh_due(Clock::time_point last_refresh, Clock::time_point now);

// How long the window loop may wait for input before the next frame, given when the
// current frame began: what remains of the frame request interval, so that idle frames
// come every 250 ms however long a frame takes. A clock that went back counts as no
// time passed.
[[nodiscard]] Clock::duration frame_wait(Clock::time_point frame_began, Clock::time_point now);

// The status line when memory runs out in a send, and the view when it runs out in
// a refresh; at most 15 bytes, so that setting it needs no memory.
inline constexpr const char* OUT_OF_MEMORY = "out of memory";

// load_wallet_key and refresh, with memory that runs out as the error text
// OUT_OF_MEMORY instead of an exception: the screen shows it in place of the figures,
// and the next refresh that finds the memory brings them back.
[[nodiscard]] Result<WalletKey> load_key(const std::filesystem::path& data_dir) noexcept;
[[nodiscard]] Result<WalletView> refresh_view(const std::filesystem::path& data_dir,
                                              const Result<WalletKey>& key) noexcept;

// "Copied" shows while a copy happened less than 1.4 s ago.
[[nodiscard]] bool copied_recently(std::optional<Clock::time_point> copied_at, Clock::time_point now);


struct WalletApp {
    WalletApp(std::filesystem::path data_dir, Result<WalletKey> key, Result<WalletView> view,
              Clock::time_point last_refresh);

    std::filesystem::path data_dir;
    std::string recipient_text;
    std::string amount_text;
    std::string message;
    Result<WalletKey> key;
    Result<WalletView> view;
    Clock::time_point last_refresh;
    std::optional<Clock::time_point> copied_at;

    // The monotonic clock, the toolkit's clipboard and its request for a frame at once
    // (after an action, so that its result shows in the next frame rather than after
    // the idle wait); tests put their own in.
    std::function<Clock::time_point()> now;
    std::function<void(const std::string&)> copy_text;
    std::function<void()> request_frame;

    // One frame, between the toolkit's NewFrame and Render: refresh when a second has
    // passed, re-apply the theme, build the screen in a central panel over the whole
    // window, then carry out a copy click and a send click.
    void update(ImGuiContext& ctx);

    // The send branch: queue the transfer the two fields describe and report in message.
    void send();
};

// The start-up routine: fonts at the display scale, the theme, the key, the first view.
WalletApp start_up(ImGuiContext& ctx, float scale, const std::filesystem::path& data_dir = "dane");

// Sizes at a display scale (pixels per point): the font atlas baked anew, the
// style's sizes and the theme. The renderer's font texture must be made again.
void apply_scale(ImGuiContext& ctx, float scale);

}  // namespace morvo
