// morvo block: writes blocks that take in the pending transfers, pay the block
// reward into the window, pay the window out every 360 blocks and return seeds.
#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/signatures.h"
#include "ledger/sodium_setup.h"
#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "ledger/texts.h"
#include "ledger/views.h"
#include "node.h"
#include "ledger/standard_output.h"

namespace morvo::node {

namespace {

// Adds amount to the balance under key; refuses, changing nothing, past 64 bits.
bool credit(TextMap& salda, const std::string& key, std::uint64_t amount) {
    std::uint64_t& balance = salda[key];
    std::uint64_t sum;
    if (__builtin_add_overflow(balance, amount, &sum)) return false;
    balance = sum;
    return true;
}

// The reference to the previous block: BLAKE2b-256 of its document as the state
// file writes it, so it covers every field, the transfers included.
Bytes32 block_reference(const Blok& previous) {
    Stan only;
    only.bloki.push_back(previous);
    const std::string json = state_to_json(only);
    Bytes32 hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(json.data()),
                       json.size(), nullptr, 0);
    return hash;
}

// Why a pending transfer cannot go into the block, or nothing when it can.
// sent_in_blocks counts the sender's transfers in the chain so far, those taken
// earlier into this block included.
std::optional<std::string> refusal(const Przelew& p, const TextMap& salda,
                                   const std::map<Address, std::uint64_t>& sent_in_blocks) {
    if (auto verified = verify_transfer(p); !verified) return std::move(verified).error();
    const auto sent = sent_in_blocks.find(p.nadawca);
    const std::uint64_t expected = sent == sent_in_blocks.end() ? 0 : sent->second;
    if (p.numer != expected)
        return "numer " + std::to_string(p.numer) + " is not the sender's next number " + std::to_string(expected);
    if (std::all_of(p.odbiorca.begin(), p.odbiorca.end(), [](std::uint8_t b) { return b == 0; }))
        return EMPTY_RECIPIENT;
    if (p.kwota == 0) return AMOUNT_IS_ZERO;
    const auto balance = salda.find(to_hex(p.nadawca));
    if (balance == salda.end() || p.kwota > balance->second)
        return "amount " + format_amount(p.kwota) + " is above the sender's balance";
    const auto to = salda.find(to_hex(p.odbiorca));
    if (p.odbiorca != p.nadawca && to != salda.end() && to->second > UINT64_MAX - p.kwota)
        return "the recipient's balance would pass the largest amount";
    return std::nullopt;
}

struct BlockOutcome {
    std::uint64_t height = 0;
    std::size_t taken = 0;
    std::vector<std::string> dropped;
    std::vector<std::string> events;
};

// Appends one block to the state, whose block list may hold only the chain's tip;
// `sent` counts each sender's transfers in the whole chain. On failure the
// caller discards the state.
Result<BlockOutcome> extend_chain(Stan& stan, const Address& finder, std::map<Address, std::uint64_t> sent) {
    const auto tip_height = chain_height(stan);
    if (!tip_height) return fail(tip_height.error());
    if (*tip_height == UINT64_MAX) return fail("the chain has reached the largest height");

    BlockOutcome outcome;
    const Blok& previous = stan.bloki.back();
    Blok block;
    block.wersja = 1;
    block.wysokość = outcome.height = *tip_height + 1;
    block.poprzedni = block_reference(previous);
    block.czas = std::max(static_cast<std::uint64_t>(std::time(nullptr)), previous.czas);
    block.znalazca = finder;
    block.premia = BLOCK_REWARD;

    // Every pending transfer is either taken or dropped: the queue empties.
    // A dropped transfer is never renumbered (its signatures cover numer), so a
    // sender's later transfers in the same queue fail the numer check and are
    // dropped as well; the sender's next transfer is then numbered from the
    // chain again and goes through.
    std::vector<Przelew> pending = std::move(stan.oczekujace);
    stan.oczekujace.clear();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        Przelew& p = pending[i];
        if (const auto why = refusal(p, stan.salda, sent)) {
            outcome.dropped.push_back("dropped pending transfer " + std::to_string(i) + " (numer " +
                                      std::to_string(p.numer) + " from " + to_hex(p.nadawca) + "): " + *why);
            continue;
        }
        stan.salda[to_hex(p.nadawca)] -= p.kwota;
        credit(stan.salda, to_hex(p.odbiorca), p.kwota);  // checked in refusal
        ++sent[p.nadawca];
        block.przelewy.push_back(std::move(p));
    }
    outcome.taken = block.przelewy.size();

    // The window pays at every multiple of 360 before this block adds to it: the
    // pot and the shares paid out are those of the chain one block earlier, so the
    // part a holder was shown there is exactly what the holder receives here. This
    // block's reward and its finder's share then open the next window.
    if (block.wysokość % WINDOW_LENGTH == 0) {
        block.okno = stan.okno_pula;
        for (const Payout& payout : window_payouts(stan.okno_pula, stan.udziały)) {
            if (!credit(stan.salda, payout.address_text, payout.amount))
                return fail("a window payout would pass the largest amount");
        }
        outcome.events.push_back("window paid " + format_amount(stan.okno_pula) + " over " +
                                 std::to_string(stan.udziały.size()) + " holders");
        stan.okno_pula = 0;
        stan.udziały.clear();
        stan.okno_od = block.wysokość;
    }

    if (__builtin_add_overflow(stan.okno_pula, BLOCK_REWARD, &stan.okno_pula))
        return fail("the window pot would pass the largest amount");
    std::uint64_t& own_shares = stan.udziały[to_hex(finder)];
    if (own_shares == UINT64_MAX) return fail("the finder's window shares would pass the largest count");
    ++own_shares;

    for (Ziarno& z : stan.ziarna) {
        if (!is_locked(z) || z.powrót > block.wysokość) continue;
        if (!credit(stan.salda, to_hex(z.właściciel), z.kwota))
            return fail("a returning seed would pass the largest amount");
        z.oddane = true;
        outcome.events.push_back("seed of " + format_amount(z.kwota) + " returned to " + to_hex(z.właściciel));
    }

    stan.bloki.push_back(std::move(block));
    return outcome;
}

}  // namespace

int run_block(std::uint64_t count) {
    if (auto ready = set_up_libsodium(); !ready) return report_error(ready.error());
    const Result<WalletKey> key = load_wallet_key(DATA_DIR);
    if (!key) return report_error(key.error());
    const Address finder = own_address(*key);

    // Each block is shown as soon as it is saved. When stdout fails, the blocks
    // asked for are still written, and the end says which ones were.
    std::optional<std::string> output_error;
    std::uint64_t first_written = 0, last_written = 0;
    const auto written_so_far = [&] {
        if (last_written == 0) return std::string("no block was written");
        if (first_written == last_written) return "block " + std::to_string(last_written) + " was written";
        return "blocks " + std::to_string(first_written) + " to " + std::to_string(last_written) + " were written";
    };
    const auto stop = [&](const std::string& error) {
        report_error(error);
        if (output_error) report_output_failure(*output_error, written_so_far());
        return EXIT_ERROR;
    };

    for (std::uint64_t n = 0; n < count; ++n) {
        auto lock = lock_data_dir(DATA_DIR);
        if (!lock) return stop(lock.error());
        // The chain is read and written back in one pass, which keeps only its
        // tip in memory and counts each sender's transfers on the way.
        std::map<Address, std::uint64_t> sent;
        BlockOutcome outcome;
        auto written = rewrite_state(
            DATA_DIR,
            [&](const Blok& b) {
                for (const Przelew& p : b.przelewy) ++sent[p.nadawca];
            },
            [&](Stan& stan) -> Result<void> {
                auto extended = extend_chain(stan, finder, sent);
                if (!extended) return fail(std::move(extended).error());
                outcome = std::move(*extended);
                return {};
            });
        if (!written) return stop(written.error());
        lock->release();
        if (first_written == 0) first_written = outcome.height;
        last_written = outcome.height;
        note_blocks_written(first_written, last_written);

        for (const std::string& line : outcome.dropped) report_error(line);
        if (output_error) continue;
        std::string shown = "block " + std::to_string(outcome.height) + ": " + std::to_string(outcome.taken) +
                            (outcome.taken == 1 ? " transfer\n" : " transfers\n");
        for (const std::string& line : outcome.events) shown.append("  ").append(line).append("\n");
        if (auto written = write_standard_output(shown); !written) output_error = written.error();
    }
    if (output_error) return report_output_failure(*output_error, written_so_far());
    return EXIT_OK;
}

}  // namespace morvo::node
