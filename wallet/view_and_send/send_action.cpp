// The send action: parse the recipient and the amount, then queue and save under the lock.
#include "send_action.h"

#include "ledger/amounts.h"
#include "ledger/storage.h"
#include "ledger/transfers.h"

namespace morvo {

Result<std::string> send_transfer(const WalletKey& key, std::string_view recipient_text,
                                  std::string_view amount_text, const std::filesystem::path& data_dir) {
    const auto recipient = parse_address(recipient_text);
    if (!recipient) return fail(recipient.error());
    const auto amount = parse_amount(amount_text);
    if (!amount) return fail(amount.error());

    // The lock is held from the load through the rename; its handle releases it
    // on every way out of this scope.
    auto lock = lock_data_dir(data_dir);
    if (!lock) return fail(lock.error());
    auto stan = load_state(data_dir);
    if (!stan) return fail(stan.error());
    const auto queued = queue_transfer(*stan, key, *recipient, *amount);
    if (!queued) return fail(queued.error());
    // The text is made before the save: once the transfer is saved, nothing here
    // may fail, not even for want of memory.
    std::string done = format_amount(*amount) + " queued. It enters with the next block.";
    const auto saved = save_state(data_dir, *stan);
    if (!saved) return fail(saved.error());
    lock->release();
    return done;
}

}  // namespace morvo
