// The wallet application object: the key, the current view, the form texts and the
// per-frame update that refreshes, builds the screen and carries out the clicks.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ledger/keys.h"
#include "ledger/result.h"
#include "text_forms.h"
#include "wallet_view.h"

struct ImGuiContext;

namespace morvo {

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
    // The last view and the version of stan.json it came from, so that an
    // unchanged file is not read again.
    RefreshCache refresh_cache;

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
