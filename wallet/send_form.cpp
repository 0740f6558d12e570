// The send form and the queue panel, the lower two sections of the wallet card.
#include "send_form.h"

#include <imgui.h>

#include "fonts.h"
#include "layout.h"
#include "screen.h"
#include "screen_rules.h"
#include "theme.h"

namespace morvo {

using ui::gap;
using ui::pt;

// The fields edit the caller's strings in place; the message is the caller's result from the last
// attempt.
bool draw_send_section(std::string& recipient_text, std::string& amount_text, const std::string& message) {
    ImFont* label_font = font(Family::Proportional, 13);
    ImFont* field_font = font(Family::Monospace, 13);
    const ImVec2 field_padding(12, 10);

    section_caption("SEND");
    gap(14);
    ui::text("Recipient", label_font, MUTED);
    gap(6);
    ui::text_field("##recipient", recipient_text, "64 hex characters", field_font, ui::available_width(),
                   field_padding);
    gap(12);
    ui::text("Amount", label_font, MUTED);
    gap(6);
    // Enter in the amount field sends, as the button does.
    const bool entered =
        ui::text_field("##amount", amount_text, "0.00", field_font, ui::available_width(), field_padding).entered;
    gap(6);
    ui::text("No fee. The next block writes the transfer.", font(Family::Proportional, 12.5f), MUTED);
    gap(14);

    // Worked out after the fields took this frame's typing, before the button is drawn.
    const bool ready = form_ready(recipient_text, amount_text);
    const ImU32 face = ready ? INK : NOT_READY_FACE;
    const ImU32 caption = ready ? WHITE : MUTED;
    const ui::ButtonLook look{face, face, face, caption, caption, 23};
    const bool clicked = ui::button("##send", "Send MVO", font(Family::Proportional, 15.5f),
                                    ImVec2(ui::available_width(), pt(46)), look);

    // With no message the section ends at the button, with no gap after it.
    if (!message.empty()) {
        gap(12);
        ui::text(message, font(Family::Proportional, 13.5f), message_colour(message));
    }
    // A click or Enter on a form that is not ready returns false, so nothing is sent.
    return (clicked || entered) && ready;
}

void draw_queue_section(const std::vector<PendingLine>& outgoing) {
    gap(18);
    hairline();
    gap(14);
    section_caption("QUEUED");
    gap(10);
    // An empty queue shows one line and none of the per-line layout.
    if (outgoing.empty()) {
        ui::text("Nothing is waiting for a block.", font(Family::Proportional, 14.5f), INK);
        return;
    }
    ImFont* amount_font = font(Family::Display, 18);
    ImFont* address_font = font(Family::Monospace, 12.5f);
    for (const PendingLine& line : outgoing) {
        gap(4);
        // An amount of "1234.50000000" shows as "1,234.50 MVO".
        ui::text(display_amount(line.amount_text) + " MVO", amount_font, INK);
        // A 64-character hex recipient shows as its first 10 and last 8 characters around an
        // ellipsis.
        ui::text(short_address(line.recipient_hex), address_font, MUTED);
        gap(6);
    }
}

}  // namespace morvo
