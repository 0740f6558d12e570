// morvo send: the wallet window's send action on the command line.
#include <string>

#include "ledger/keys.h"
#include "ledger/storage.h"
#include "node.h"
#include "send_action.h"

namespace morvo::node {

namespace {

constexpr const char* QUEUED = "the transfer was queued";

}  // namespace

int run_send(std::string_view recipient_text, std::string_view amount_text) {
    const Result<WalletKey> key = load_wallet_key(DATA_DIR);
    if (!key) return report_error(key.error());
    const Result<std::string> sent = send_transfer(*key, recipient_text, amount_text, DATA_DIR);
    if (!sent) return report_error(sent.error());
    note_change(QUEUED);
    return finish_with_output(*sent + "\n", QUEUED);
}

}  // namespace morvo::node
