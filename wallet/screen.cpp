// The wallet screen: page with side margins and scrolling, header, divider, error
// screen, stacked or two-column body, and the wallet card's address section.
#include "screen.h"

#include <imgui.h>

#include <algorithm>

#include "balance_panel.h"
#include "fonts.h"
#include "layout.h"
#include "screen_rules.h"
#include "send_form.h"
#include "theme.h"

namespace morvo {

using ui::gap;
using ui::pt;

namespace {

// Room kept around the scrolling region's content so outlines drawn outside a face
// at the column edge are not clipped.
constexpr float CLIP_SLACK = 4;

// One logo bar as its left and top corner, then its size, all in units of the 36-unit design
// square that draw_logo scales down to 28 points.
struct Bar {
    float left, top, width, height;
};
// The logo's bars in its 36 x 36 design square, bottom one first.
constexpr Bar LOGO_BARS[] = {
    {1.5f, 28.4f, 33.0f, 5.0f}, {6.2f, 21.4f, 22.4f, 4.8f}, {10.4f, 14.6f, 15.6f, 4.6f},
    {14.6f, 8.2f, 8.8f, 4.4f},  {16.8f, 3.4f, 4.8f, 3.4f},
};

// Paints at the font's own loaded size, and passes an end pointer so the view needs no terminating
// null.
void paint_text(ImDrawList* dl, ImVec2 at, std::string_view s, ImFont* font, ImU32 colour) {
    dl->AddText(font, font->FontSize, at, colour, s.data(), s.data() + s.size());
}

// Both columns start at the same top; the clicks come only from the right column's card and are
// written through the out parameter so build_screen can return them.
void two_columns(const WalletView& view, std::string& recipient_text, std::string& amount_text,
                 const std::string& message, bool copied_recently, ScreenClicks& clicks) {
    const float left = ImGui::GetCursorScreenPos().x;
    const float top = ImGui::GetCursorScreenPos().y;
    const float available = ui::available_width();
    // The column width is worked out in unscaled points and then scaled: 900 available points give
    // 504, 700 give 420 (the floor), 1200 give 640 (the ceiling).
    const float column = pt(left_column_width(available / ui::scale()));

    // The group makes GetItemRectMax report the bottom of the whole column, not of its last item.
    ImGui::BeginGroup();
    ui::push_column(left, left + column);
    draw_balance_panel(view);
    ui::pop_column();
    ImGui::EndGroup();
    const float left_bottom = ImGui::GetItemRectMax().y;

    // The left column is followed by the item spacing, then a gap of 28.
    const float right_x = left + column + ImGui::GetStyle().ItemSpacing.x + pt(28);
    // Back to the shared top so the right column starts level with the left one.
    ImGui::SetCursorScreenPos(ImVec2(right_x, top));
    ImGui::BeginGroup();
    ui::push_column(right_x, left + available);
    clicks = draw_wallet_card(view, recipient_text, amount_text, message, copied_recently);
    ui::pop_column();
    ImGui::EndGroup();
    const float right_bottom = ImGui::GetItemRectMax().y;

    // Returning to the row's top-left and taking one block as tall as the taller column puts the
    // content after the columns below both; a left column ending 300 below the top and a right one
    // at 520 take 520.
    ImGui::SetCursorScreenPos(ImVec2(left, top));
    ui::take_space(ImVec2(available, std::max(left_bottom, right_bottom) - top));
}

}  // namespace

// The child window and the column opened here are closed in reverse order at the end; on the error
// screen no card is drawn, so both clicks stay false.
ScreenClicks build_screen(const Result<WalletView>& view_snapshot, std::string& recipient_text,
                          std::string& amount_text, const std::string& message, bool copied_recently) {
    ScreenClicks clicks;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 area = ImGui::GetContentRegionAvail();
    // The margin comes from the full width in unscaled points, so it does not change with the
    // scroll bar.
    const float margin = pt(side_margin(area.x / ui::scale()));
    // The page's width decides the layout: the scrolling region's own width loses the
    // scroll bar's when the content is tall, and would make the same window size show
    // either layout depending on the one shown before.
    const float page_width = area.x - 2 * margin;
    const float slack = pt(CLIP_SLACK);

    // The page frame: side margins, 28 points above and below, no fill or outline.
    // Inside it a region that scrolls vertically only.
    ImGui::SetCursorScreenPos(ImVec2(origin.x + margin - slack, origin.y + pt(28) - slack));
    // The child reads the padding when it begins, so the style change is popped right after
    // BeginChild and does not reach the page's contents.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(slack, slack));
    // The height leaves 28 points above and below (56 in all); the width is the page width plus
    // the slack on both sides.
    ImGui::BeginChild("##page", ImVec2(area.x - 2 * margin + 2 * slack, area.y - pt(56) + 2 * slack), false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();

    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + ImGui::GetContentRegionAvail().x;
    ui::push_column(left, right);

    // A null view makes the header leave out the height and the status dot.
    draw_header(view_snapshot ? &*view_snapshot : nullptr);
    gap(16);
    const float y = ImGui::GetCursorScreenPos().y;
    // The 1-point divider is painted without taking layout space; the following gap moves the
    // cursor past it.
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(left, y), ImVec2(right, y + pt(1)), HAIRLINE);
    gap(36);

    if (!view_snapshot) {
        gap(48);
        ui::text(view_snapshot.error(), font(Family::Proportional, 18), FAILURE);
    } else if (!uses_two_columns(page_width / ui::scale())) {
        draw_balance_panel(*view_snapshot);
        gap(22);
        clicks = draw_wallet_card(*view_snapshot, recipient_text, amount_text, message, copied_recently);
    } else {
        two_columns(*view_snapshot, recipient_text, amount_text, message, copied_recently, clicks);
    }
    gap(24);

    ui::pop_column();
    ImGui::EndChild();
    return clicks;
}

// Two rows are built and measured first, then one band as tall as the tallest of the frame height
// and both rows is taken across the column, and both rows are painted centred in it: the logo and
// title from the left edge, the status from the right edge.
void draw_header(const WalletView* view) {
    ImFont* title = font(Family::Display, 28);
    ImFont* subtitle = font(Family::Proportional, 13);
    ImFont* height_font = font(Family::Proportional, 14);

    const ImVec2 title_size = ui::text_size("Morvo", title);
    const ImVec2 subtitle_size = ui::text_size("Local key", subtitle);
    const float line_gap = ImGui::GetStyle().ItemSpacing.y;
    // The title block is as wide as its wider line and as tall as both lines plus the item spacing
    // between them.
    const ImVec2 block(std::max(title_size.x, subtitle_size.x), title_size.y + line_gap + subtitle_size.y);

    ui::Row left;
    left.item(ImVec2(pt(28), pt(28)), draw_logo)
        .gap(10)
        .item(block, [&](ImDrawList* dl, ImVec2 at) {
            paint_text(dl, at, "Morvo", title, INK);
            paint_text(dl, ImVec2(at.x, at.y + title_size.y + line_gap), "Local key", subtitle, MUTED);
        });

    // Placed from the right edge leftwards.
    ui::Row status;
    // Items are added in their order from the right edge: an 8-point gap, the height, the dot,
    // then the badge.
    status.gap(8);
    // Declared outside the if so that it lives until the status row paints it.
    std::string height_text;
    if (view) {
        // A height of 1234567 reads "height 1,234,567".
        height_text = "height " + group_digits(std::to_string(view->height));
        status.item(ui::text_size(height_text, height_font),
                    [&](ImDrawList* dl, ImVec2 at) { paint_text(dl, at, height_text, height_font, INK); })
            .gap(8)
            .item(ImVec2(pt(8), pt(8)),
                  [](ImDrawList* dl, ImVec2 at) {
                      // The dot is centred in its 8-point square: centre at 4, 4 and radius 3.5.
                      dl->AddCircleFilled(ImVec2(at.x + pt(4), at.y + pt(4)), pt(3.5f), SUCCESS);
                  })
            .gap(12);
    }
    // The badge is added whether or not there is a view, so it also shows on the error screen.
    status.item(pill_badge_size("DEVNET"), [](ImDrawList* dl, ImVec2 at) { pill_badge_paint(dl, at, "DEVNET"); });

    const float band = std::max({ImGui::GetFrameHeight(), left.height(), status.height()});
    const ImVec2 at = ui::take_space(ImVec2(ui::available_width(), band));
    left.paint_left_to_right(at.x, at.y, band, ui::Row::Align::Centre);
    status.paint_right_to_left(ui::column_right(), at.y, band, ui::Row::Align::Centre);
}

// Each bar is filled twice: an ink rectangle grown by 0.7 points on every side, then the white bar
// over it, leaving a thin ink outline; the 33-unit bottom bar comes out about 25.7 points wide.
void draw_logo(ImDrawList* dl, ImVec2 top_left) {
    const float unit = pt(28) / 36.0f;
    const float grow = pt(0.7f);
    for (const Bar& bar : LOGO_BARS) {
        const ImVec2 min(top_left.x + bar.left * unit, top_left.y + bar.top * unit);
        const ImVec2 max(min.x + bar.width * unit, min.y + bar.height * unit);
        dl->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow), INK, pt(1));
        dl->AddRectFilled(min, max, WHITE, pt(1));
    }
}

// The card block is opened before the first section and ended after the queue, so every section
// drawn in between lies inside the card.
ScreenClicks draw_wallet_card(const WalletView& view, std::string& recipient_text, std::string& amount_text,
                              const std::string& message, bool copied_recently) {
    ScreenClicks clicks;
    ui::FramedBlock card(22);

    section_caption("YOUR ADDRESS");
    gap(8);
    ui::text(view.address_hex, font(Family::Monospace, 13), INK);
    gap(10);

    ImFont* caption_font = font(Family::Proportional, 13.5f);
    // The caption switches to "Copied" while copied_recently holds, and the button's width follows
    // the caption's.
    const std::string_view caption = copied_recently ? "Copied" : "Copy address";
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 caption_size = ui::text_size(caption, caption_font);
    const ui::ButtonLook look{WHITE, WHITE, INK, INK, WHITE, 20};
    // The button is as large as its caption plus the frame padding on each side.
    if (ui::button("##copy", caption, caption_font,
                   ImVec2(caption_size.x + 2 * padding.x, caption_size.y + 2 * padding.y), look))
        clicks.copy_clicked = true;

    gap(4);
    ui::text("The key stays on this computer.", font(Family::Proportional, 12.5f), MUTED);
    gap(4);
    ui::text("Bridge to Ethereum and Solana is not connected.", font(Family::Proportional, 12.5f), MUTED);
    gap(18);
    hairline();
    gap(16);

    // draw_send_section reports a click only when both fields are filled.
    clicks.send_clicked = draw_send_section(recipient_text, amount_text, message);
    draw_queue_section(view.outgoing);

    card.end(WHITE, HAIRLINE, 18);
    return clicks;
}

void section_caption(std::string_view text) {
    ImFont* f = font(Family::Proportional, 11);
    // The space is taken at the measured size of the letter-spaced text, and the text is painted
    // where that space begins.
    const ImVec2 at = ui::take_space(ui::spaced_text_size(text, f, 1.5f));
    ui::paint_spaced_text(ImGui::GetWindowDrawList(), at, text, f, MUTED, 1.5f);
}

void hairline() {
    // A 1-point line across the column's full available width, taking its own layout space.
    const ImVec2 size(ui::available_width(), pt(1));
    const ImVec2 at = ui::take_space(size);
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), HAIRLINE);
}

ImVec2 pill_badge_size(std::string_view text) {
    const ImVec2 t = ui::spaced_text_size(text, font(Family::Proportional, 11), 1.2f);
    // The text plus 10 points on each side and 4 above and below, the same offsets
    // pill_badge_paint uses, so the row's measured size matches the painted badge.
    return ImVec2(t.x + pt(20), t.y + pt(8));
}

void pill_badge_paint(ImDrawList* dl, ImVec2 top_left, std::string_view text) {
    // The size is measured again here so the outline matches what the row reserved for the badge.
    const ImVec2 size = pill_badge_size(text);
    ui::outline_outside(dl, top_left, ImVec2(top_left.x + size.x, top_left.y + size.y), HAIRLINE, pt(20), pt(1));
    ui::paint_spaced_text(dl, ImVec2(top_left.x + pt(10), top_left.y + pt(4)), text,
                          font(Family::Proportional, 11), MUTED, 1.2f);
}

}  // namespace morvo
