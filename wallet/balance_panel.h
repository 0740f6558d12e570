// The balance panel: the spendable figure, the granary, window and share rows, the
// window line with its progress bar, and the seed line.
#pragma once

#include "wallet_view.h"

namespace morvo {

// Draws the panel down the current column. It has no controls.
void draw_balance_panel(const WalletView& view);

}  // namespace morvo
