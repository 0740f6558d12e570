// The figures of a loaded state for one address: height, balance, granary, window, queue.
#include "ledger/views.h"

#include <algorithm>
#include <limits>

#include "ledger/amounts.h"

namespace morvo {

namespace {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// Sums beyond 64 bits lie outside the ledger's range; they stop at the largest
// value instead of wrapping round to a small, misleading figure.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? U64_MAX : sum;
}

std::uint64_t map_value(const TextMap& map, const Address& address) {
    const auto it = map.find(to_hex(address));
    return it == map.end() ? 0 : it->second;
}

unsigned __int128 share_sum(const TextMap& shares) {
    unsigned __int128 sum = 0;
    for (const auto& [_, share] : shares) sum += share;
    return sum;
}

// floor(pot * share / sum); never above pot since share <= sum.
std::uint64_t pro_rata(std::uint64_t pot, std::uint64_t share, unsigned __int128 sum) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(pot) * share / sum);
}

}  // namespace

Result<std::uint64_t> chain_height(const Stan& stan) {
    if (stan.bloki.empty()) return fail("genesis jest zawsze");
    return stan.bloki.back().wysokość;
}

std::uint64_t spendable_balance(const Stan& stan, const Address& address) {
    return map_value(stan.salda, address);
}

std::uint64_t granary_total(const Stan& stan, const Address& address) {
    std::uint64_t total = 0;
    for (const Ziarno& z : stan.ziarna)
        if (is_active_seed(z, address)) total = add_saturating(total, z.kwota);
    return total;
}

std::vector<SeedEntry> granary_seeds(const Stan& stan, const Address& address) {
    std::vector<SeedEntry> seeds;
    for (const Ziarno& z : stan.ziarna)
        if (is_active_seed(z, address)) seeds.push_back({z.kwota, z.powrót});
    std::stable_sort(seeds.begin(), seeds.end(),
                     [](const SeedEntry& a, const SeedEntry& b) { return a.powrót < b.powrót; });
    return seeds;
}

std::uint64_t own_window_shares(const Stan& stan, const Address& address) {
    return map_value(stan.udziały, address);
}

std::uint64_t total_window_shares(const Stan& stan) {
    std::uint64_t total = 0;
    for (const auto& [_, share] : stan.udziały) total = add_saturating(total, share);
    return total;
}

// The share sum is kept in 128 bits, so every entry's part stays within the pot
// and the running total never passes it, even for share maps whose sum would not
// fit in 64 bits.
std::vector<Payout> window_payouts(std::uint64_t pot, const TextMap& shares) {
    std::vector<Payout> payouts;
    const unsigned __int128 sum = share_sum(shares);
    if (pot == 0 || sum == 0) return payouts;
    payouts.reserve(shares.size());
    std::uint64_t given = 0;
    std::size_t i = 0;
    for (const auto& [address_text, share] : shares) {
        const bool last = ++i == shares.size();
        const std::uint64_t amount = last ? pot - given : pro_rata(pot, share, sum);
        given += amount;
        payouts.push_back({address_text, amount});
    }
    return payouts;
}

// The same split as window_payouts, without building the list: the own entry's
// part, or, when the own entry is the last key, what the others leave of the pot.
std::uint64_t own_window_part(const Stan& stan, const Address& address) {
    const TextMap& shares = stan.udziały;
    const std::uint64_t pot = stan.okno_pula;
    if (pot == 0 || shares.empty()) return 0;
    const auto own = shares.find(to_hex(address));
    if (own == shares.end()) return 0;
    const unsigned __int128 sum = share_sum(shares);
    if (sum == 0) return 0;
    if (std::next(own) != shares.end()) return pro_rata(pot, own->second, sum);
    std::uint64_t given = 0;
    for (auto it = shares.begin(); it != own; ++it) given += pro_rata(pot, it->second, sum);
    return pot - given;
}

std::uint64_t blocks_until_window_pays(std::uint64_t height) {
    return WINDOW_LENGTH - height % WINDOW_LENGTH;
}

std::vector<Przelew> outgoing_pending(const Stan& stan, const Address& address) {
    std::vector<Przelew> out;
    for (const Przelew& p : stan.oczekujace)
        if (p.nadawca == address) out.push_back(p);
    return out;
}

std::uint64_t pending_outgoing_total(const Stan& stan, const Address& address) {
    std::uint64_t total = 0;
    for (const Przelew& p : stan.oczekujace)
        if (p.nadawca == address) total = add_saturating(total, p.kwota);
    return total;
}

}  // namespace morvo
