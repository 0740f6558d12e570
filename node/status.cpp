// morvo status: the wallet window's refresh, printed one field per line.
#include <string>

#include "ledger/keys.h"
#include "ledger/storage.h"
#include "node.h"
#include "wallet_view.h"

namespace morvo::node {

// Prints the wallet view as name: value lines. The key's Result goes to refresh unchecked, so only
// a failed view is reported as an error here.
int run_status() {
    const Result<WalletKey> key = load_wallet_key(DATA_DIR);
    const Result<WalletView> view = refresh(DATA_DIR, key);
    if (!view) return report_error(view.error());

    // The whole text is built first and written by one finish_with_output call; its empty change
    // text says the command changed nothing.
    std::string out;
    const auto line = [&out](std::string_view name, const std::string& value) {
        out.append(name).append(": ").append(value).append("\n");
    };
    line("address_hex", view->address_hex);
    line("height", std::to_string(view->height));
    line("spendable_text", view->spendable_text);
    line("locked_text", view->locked_text);
    line("pot_text", view->pot_text);
    line("part_text", view->part_text);
    line("own_shares", std::to_string(view->own_shares));
    line("total_shares", std::to_string(view->total_shares));
    line("blocks_left", std::to_string(view->blocks_left));
    line("seed_count", std::to_string(view->seed_count));
    // Each seed and each queued outgoing transfer gets its own line after the counts, so the
    // number of lines depends on the data.
    for (const SeedLine& s : view->seeds) line("seed", s.amount_text + " " + std::to_string(s.returns_at));
    for (const PendingLine& p : view->outgoing) line("outgoing", p.amount_text + " " + p.recipient_hex);
    return finish_with_output(out, "");
}

}  // namespace morvo::node
