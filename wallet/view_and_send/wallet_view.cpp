// The wallet's view of the chain: the figures of a loaded state for the key's own address.
#include "wallet_view.h"

#include "ledger/amounts.h"
#include "ledger/signatures.h"
#include "ledger/storage.h"
#include "ledger/views.h"

namespace morvo {

// Of the block list the view needs only the last block (the height), so a
// refresh keeps no other.
Result<WalletView> build_view(const Stan& stan, const WalletKey& key) {
    const auto height = chain_height(stan);
    if (!height) return fail(height.error());

    const Address own = own_address(key);
    WalletView view;
    view.address_hex = to_hex(own);
    view.height = *height;

    for (const SeedEntry& s : granary_seeds(stan, own)) view.seeds.push_back({format_amount(s.kwota), s.powrót});
    view.seed_count = view.seeds.size();
    for (const Przelew& p : outgoing_pending(stan, own))
        view.outgoing.push_back({format_amount(p.kwota), to_hex(p.odbiorca)});

    view.spendable_text = format_amount(spendable_balance(stan, own));
    view.locked_text = format_amount(granary_total(stan, own));
    view.pot_text = format_amount(stan.okno_pula);
    view.part_text = format_amount(own_window_part(stan, own));
    view.own_shares = own_window_shares(stan, own);
    view.total_shares = total_window_shares(stan);
    view.blocks_left = blocks_until_window_pays(view.height);
    return view;
}

Result<WalletView> refresh(const std::filesystem::path& data_dir, const Result<WalletKey>& key) {
    if (!key) return fail(key.error());
    const auto stan = load_state_locked(data_dir, BlocksKept::last);
    if (!stan) return fail(stan.error());
    return build_view(*stan, *key);
}

}  // namespace morvo
