// The balance panel: what the user owns, drawn down its column every frame.
#include "balance_panel.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "fonts.h"
#include "layout.h"
#include "screen.h"
#include "screen_rules.h"
#include "theme.h"

namespace morvo {

using ui::gap;
using ui::pt;

namespace {

// Draws the whole string at the font's own size, passing its bytes as a begin and end pair.
void paint_text(ImDrawList* dl, ImVec2 at, const std::string& s, ImFont* font, ImU32 colour) {
    dl->AddText(font, font->FontSize, at, colour, s.data(), s.data() + s.size());
}

// The lambda holds s by reference, so the string must live until the row is painted; each caller
// below paints before its strings leave scope.
ui::Row::Paint painter(const std::string& s, ImFont* font, ImU32 colour) {
    return [&s, font, colour](ImDrawList* dl, ImVec2 at) { paint_text(dl, at, s, font, colour); };
}

// The spendable figure: whole part large, fraction smaller, then the ticker, all
// standing on the bottom edge of a 76-point band.
void large_figure(const std::string& spendable_text) {
    const AmountParts parts = split_amount(display_amount(spendable_text));
    const std::string whole = parts.whole;
    // The fraction is drawn with its leading dot, so the dot takes the smaller, muted face.
    const std::string fraction = "." + parts.fraction;
    const std::string ticker = "MVO";
    ImFont* whole_font = font(Family::Display, 64);
    ImFont* fraction_font = font(Family::Display, 26);
    ImFont* ticker_font = font(Family::Proportional, 15);

    // Items are laid out in the order added, with gaps of 2 and 10 between them.
    ui::Row row;
    row.item(ui::text_size(whole, whole_font), painter(whole, whole_font, INK))
        .gap(2)
        .item(ui::text_size(fraction, fraction_font), painter(fraction, fraction_font, MUTED))
        .gap(10)
        .item(ui::text_size(ticker, ticker_font), painter(ticker, ticker_font, MUTED));
    // Reserves a band of the full column width and 76 points height; at is its top-left corner.
    const ImVec2 at = ui::take_space(ImVec2(ui::available_width(), pt(76)));
    // Bottom alignment puts the 64, 26 and 15 point texts on the band's lower edge, whatever their
    // heights.
    row.paint_left_to_right(at.x, at.y, pt(76), ui::Row::Align::Bottom);
}

// Caption at the left; value and note at the right edge.
void detail_row(const std::string& caption, const std::string& value, const std::string& note) {
    gap(2);
    hairline();
    gap(10);
    ImFont* caption_font = font(Family::Proportional, 15);
    ImFont* value_font = font(Family::Display, 20);
    ImFont* note_font = font(Family::Proportional, 13);

    ui::Row left;
    left.item(ui::text_size(caption, caption_font), painter(caption, caption_font, MUTED));
    // Painted leftwards from the column's right edge, the note added first sits at the edge and
    // the value stands 12 points to its left.
    ui::Row right;  // placed from the right edge leftwards
    right.item(ui::text_size(note, note_font), painter(note, note_font, MUTED))
        .gap(12)
        .item(ui::text_size(value, value_font), painter(value, value_font, INK));

    // The band is as tall as the tallest of the frame height and both rows, so centring puts
    // caption and value on one line.
    const float band = std::max({ImGui::GetFrameHeight(), left.height(), right.height()});
    const ImVec2 at = ui::take_space(ImVec2(ui::available_width(), band));
    left.paint_left_to_right(at.x, at.y, band, ui::Row::Align::Centre);
    right.paint_right_to_left(ui::column_right(), at.y, band, ui::Row::Align::Centre);
    gap(8);
}

void progress_bar(std::uint64_t blocks_left) {
    const ImVec2 size(ui::available_width(), pt(4));
    const ImVec2 at = ui::take_space(size);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), TRACK, pt(2));
    // progress_fill is given the width in unscaled points and its result is scaled back to pixels;
    // at scale 2 a 600-pixel bar passes 300.
    const float fill = progress_fill(blocks_left, size.x / ui::scale()) * ui::scale();
    // The track is drawn first, so the fill paints over it; a zero fill leaves only the track.
    if (fill > 0) dl->AddRectFilled(at, ImVec2(at.x + fill, at.y + size.y), INK, pt(2));
}

}  // namespace

void draw_balance_panel(const WalletView& view) {
    section_caption("SPENDABLE");
    gap(6);
    large_figure(view.spendable_text);
    gap(8);
    ui::text("This is the amount a transfer can move.", font(Family::Proportional, 15), MUTED);
    gap(22);

    detail_row("Granary", display_amount(view.locked_text) + " MVO", "locked");
    detail_row("Window", display_amount(view.pot_text) + " MVO", "open pot");
    detail_row("Share", std::to_string(view.own_shares) + " of " + std::to_string(view.total_shares), "this window");
    gap(14);

    ImFont* line_font = font(Family::Proportional, 13.5f);
    ui::text("Window pays in " + std::to_string(view.blocks_left) + " blocks. Your part is " +
                 display_amount(view.part_text) + " MVO.",
             line_font, MUTED);
    gap(8);
    progress_bar(view.blocks_left);
    gap(10);

    // front() needs a non-empty list, so the count alone is not enough to take this branch.
    if (view.seed_count > 0 && !view.seeds.empty()) {
        const SeedLine& next = view.seeds.front();
        ui::text(group_digits(std::to_string(view.seed_count)) + " seeds. Next " + display_amount(next.amount_text) +
                     " MVO returns at height " + group_digits(std::to_string(next.returns_at)) + ".",
                 line_font, MUTED);
    } else {
        ui::text("No seed yet.", line_font, MUTED);
    }
}

}  // namespace morvo
