// Queueing a transfer: check the request, number it, sign it, append it to the pending list.
#include "ledger/transfers.h"

#include <algorithm>

#include "ledger/texts.h"
#include "ledger/views.h"

namespace morvo {

namespace {

// The sender's transfers in every block, genesis included, and in the queue.
std::uint64_t sent_count(const Stan& stan, const Address& sender) {
    std::uint64_t count = 0;
    const auto from_sender = [&](const Przelew& p) { return p.nadawca == sender; };
    for (const Blok& b : stan.bloki)
        count += static_cast<std::uint64_t>(std::count_if(b.przelewy.begin(), b.przelewy.end(), from_sender));
    count += static_cast<std::uint64_t>(std::count_if(stan.oczekujace.begin(), stan.oczekujace.end(), from_sender));
    return count;
}

// True when the sender's pending total plus amount exceeds balance. Computed
// without wrap-around: a sum past 64 bits exceeds every balance.
bool exceeds_balance(const Stan& stan, const Address& sender, std::uint64_t amount,
                     std::uint64_t balance) {
    std::uint64_t total = amount;
    for (const Przelew& p : stan.oczekujace)
        if (p.nadawca == sender && __builtin_add_overflow(total, p.kwota, &total)) return true;
    return total > balance;
}

}  // namespace

Result<Przelew> queue_transfer(Stan& stan, const WalletKey& key, const Address& recipient,
                               std::uint64_t amount) {
    if (amount == 0) return fail(AMOUNT_IS_ZERO);
    if (std::all_of(recipient.begin(), recipient.end(), [](std::uint8_t b) { return b == 0; }))
        return fail(EMPTY_RECIPIENT);

    const PublicKeys keys = public_keys(key);
    const Address own = address_from_keys(keys.ed_pub, keys.pq_pub);
    const std::uint64_t balance = spendable_balance(stan, own);
    if (exceeds_balance(stan, own, amount, balance))
        return fail("spendable balance is too low. The granary and the open window do not move with a transfer");

    Przelew p;
    p.nadawca = own;
    p.odbiorca = recipient;
    p.kwota = amount;
    p.numer = sent_count(stan, own);
    p.ed_pub = keys.ed_pub;
    p.pq_pub.assign(keys.pq_pub.begin(), keys.pq_pub.end());

    const std::vector<std::uint8_t> message = transfer_message(p);
    auto signatures = sign_transfer(key, message);
    if (!signatures) return fail(std::move(signatures).error());
    p.ed_podpis.assign(signatures->ed_podpis.begin(), signatures->ed_podpis.end());
    p.pq_podpis.assign(signatures->pq_podpis.begin(), signatures->pq_podpis.end());

    stan.oczekujace.push_back(p);
    return p;
}

}  // namespace morvo
