// The wallet's one screen, laid out anew every frame from the frame's values:
// the page, header, error screen, stacked and two-column layouts and the wallet card,
// with the drawing elements the balance panel and the send form share.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

#include "ledger/result.h"
#include "wallet_view.h"

namespace morvo {

struct ScreenClicks {
    bool send_clicked = false;
    bool copy_clicked = false;
};

// Lays the page out in the current window (the central panel) and returns the clicks.
ScreenClicks build_screen(const Result<WalletView>& view_snapshot, std::string& recipient_text,
                          std::string& amount_text, const std::string& message, bool copied_recently);

// The header row: logo, title, and at the right the badge, the status dot and the height.
void draw_header(const WalletView* view);
// The five-bar logo in a 28-point square.
void draw_logo(ImDrawList* dl, ImVec2 top_left);
ScreenClicks draw_wallet_card(const WalletView& view, std::string& recipient_text, std::string& amount_text,
                              const std::string& message, bool copied_recently);

// Shared drawing elements.
void section_caption(std::string_view text);
void hairline();
void pill_badge_paint(ImDrawList* dl, ImVec2 top_left, std::string_view text);
[[nodiscard]] ImVec2 pill_badge_size(std::string_view text);

}  // namespace morvo
