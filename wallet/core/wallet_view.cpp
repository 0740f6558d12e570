// The wallet's view of the chain: the figures of a loaded state for the key's own address.
#include "wallet_view.h"

#include <algorithm>

#include "ledger/amounts.h"
#include "ledger/signatures.h"
#include "ledger/storage.h"
#include "ledger/views.h"

namespace morvo {

// Each list and sum is made in one pass over its part of the state, and the
// records themselves are never copied: a refresh should cost little more than
// reading the file. Of the block list the view needs only the last block (the
// height), so a refresh keeps no other.
Result<WalletView> build_view(const Stan& stan, const WalletKey& key) {
    const auto height = chain_height(stan);
    if (!height) return fail(height.error());

    const Address own = own_address(key);
    WalletView view;
    view.address_hex = to_hex(own);
    view.height = *height;

    std::uint64_t locked = 0;
    for (const Ziarno& z : stan.ziarna) {
        if (z.oddane || z.spalone || z.właściciel != own) continue;
        if (__builtin_add_overflow(locked, z.kwota, &locked)) locked = UINT64_MAX;
        view.seeds.push_back({format_amount(z.kwota), z.powrót});
    }
    std::stable_sort(view.seeds.begin(), view.seeds.end(),
                     [](const SeedLine& a, const SeedLine& b) { return a.returns_at < b.returns_at; });
    view.seed_count = view.seeds.size();

    for (const Przelew& p : stan.oczekujace)
        if (p.nadawca == own) view.outgoing.push_back({format_amount(p.kwota), to_hex(p.odbiorca)});

    view.spendable_text = format_amount(spendable_balance(stan, own));
    view.locked_text = format_amount(locked);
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
