// morvo seed: locks part of the own spendable balance in the granary until a return height.
#include <string>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/random.h"
#include "ledger/signatures.h"
#include "ledger/storage.h"
#include "ledger/views.h"
#include "node.h"

namespace morvo::node {

namespace {

constexpr const char* LOCKED = "the seed was locked";

}  // namespace

int run_seed(std::string_view amount_text, std::uint64_t blocks) {
    const auto amount = parse_amount(amount_text);
    if (!amount) return report_error(amount.error());
    const Result<WalletKey> key = load_wallet_key(DATA_DIR);
    if (!key) return report_error(key.error());
    const Address own = own_address(*key);
    const std::string own_text = to_hex(own);

    auto lock = lock_data_dir(DATA_DIR);
    if (!lock) return report_error(lock.error());
    // Read and written back in one pass, keeping only the chain's tip in memory.
    std::uint64_t returns_at = 0;
    auto locked = rewrite_state(DATA_DIR, {}, [&](Stan& stan) -> Result<void> {
        const auto height = chain_height(stan);
        if (!height) return fail(height.error());
        if (__builtin_add_overflow(*height, blocks, &returns_at)) return fail("BLOCKS is too large");

        // The queued transfers still count against the balance, without wrap-around,
        // so that a seed never leaves them uncovered.
        std::uint64_t needed = *amount;
        bool beyond_range = false;
        for (const Przelew& p : stan.oczekujace)
            if (p.nadawca == own && __builtin_add_overflow(needed, p.kwota, &needed)) beyond_range = true;
        const std::uint64_t balance = spendable_balance(stan, own);
        if (beyond_range || needed > balance)
            return fail("spendable balance is too low for this seed: " + format_amount(balance) + " spendable, " +
                        format_amount(pending_outgoing_total(stan, own)) + " already queued to send");

        Ziarno seed;
        if (auto random = os_random_bytes(seed.id); !random) return fail(std::move(random).error());
        seed.właściciel = own;
        seed.kwota = *amount;
        seed.start = *height;
        seed.powrót = returns_at;
        stan.ziarna.push_back(seed);
        stan.salda[own_text] = balance - *amount;
        return {};
    });
    if (!locked) return report_error(locked.error());
    note_change(LOCKED);
    lock->release();

    return finish_with_output(format_amount(*amount) + " locked until height " + std::to_string(returns_at) + ".\n",
                              LOCKED);
}

}  // namespace morvo::node
