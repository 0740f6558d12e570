// The wallet card's lower sections: the send form and the queue of own pending transfers.
#pragma once

#include <string>
#include <vector>

#include "wallet_view.h"

namespace morvo {

// The recipient and amount fields, the send button and the last attempt's message.
// True when the button was clicked, or Enter pressed in the amount field, while both
// fields hold more than white space.
bool draw_send_section(std::string& recipient_text, std::string& amount_text, const std::string& message);

// The own transfers that wait for the next block, in queue order.
void draw_queue_section(const std::vector<PendingLine>& outgoing);

}  // namespace morvo
