// The figures of a loaded state as they concern one address.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ledger/records.h"
#include "ledger/result.h"
#include "ledger/signatures.h"

namespace morvo {

inline constexpr std::uint64_t WINDOW_LENGTH = 360;

struct SeedEntry {
    std::uint64_t kwota;
    std::uint64_t powrót;
    bool operator==(const SeedEntry&) const = default;
};

struct Payout {
    std::string address_text;
    std::uint64_t amount;
    bool operator==(const Payout&) const = default;
};

// A seed still in the granary: neither returned nor burned.
[[nodiscard]] inline bool is_locked(const Ziarno& z) { return !z.oddane && !z.spalone; }
// A seed that counts for its owner's granary: still locked, and that owner's.
[[nodiscard]] inline bool is_active_seed(const Ziarno& z, const Address& owner) {
    return is_locked(z) && z.właściciel == owner;
}

// Fails with "genesis jest zawsze" when bloki is empty.
[[nodiscard]] Result<std::uint64_t> chain_height(const Stan& stan);
[[nodiscard]] std::uint64_t spendable_balance(const Stan& stan, const Address& address);
[[nodiscard]] std::uint64_t granary_total(const Stan& stan, const Address& address);
// Active seeds, stably sorted by powrót.
[[nodiscard]] std::vector<SeedEntry> granary_seeds(const Stan& stan, const Address& address);
[[nodiscard]] std::uint64_t own_window_shares(const Stan& stan, const Address& address);
[[nodiscard]] std::uint64_t total_window_shares(const Stan& stan);
// The pot split over the shares in key order; the last entry takes the remainder.
[[nodiscard]] std::vector<Payout> window_payouts(std::uint64_t pot, const TextMap& shares);
[[nodiscard]] std::uint64_t own_window_part(const Stan& stan, const Address& address);
[[nodiscard]] std::uint64_t blocks_until_window_pays(std::uint64_t height);
[[nodiscard]] std::vector<Przelew> outgoing_pending(const Stan& stan, const Address& address);
[[nodiscard]] std::uint64_t pending_outgoing_total(const Stan& stan, const Address& address);

}  // namespace morvo
