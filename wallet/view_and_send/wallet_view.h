// What the wallet screen shows about the chain, computed in one go from the
// state file and the key. Shared by the window and `morvo status`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ledger/keys.h"
#include "ledger/records.h"
#include "ledger/result.h"

namespace morvo {

struct SeedLine {
    std::string amount_text;
    std::uint64_t returns_at = 0;
    bool operator==(const SeedLine&) const = default;
};

struct PendingLine {
    std::string amount_text;
    std::string recipient_hex;
    bool operator==(const PendingLine&) const = default;
};

struct WalletView {
    std::string address_hex;
    std::string spendable_text;
    std::string locked_text;
    std::string pot_text;
    std::string part_text;
    std::vector<SeedLine> seeds;
    std::vector<PendingLine> outgoing;
    std::uint64_t height = 0;
    std::uint64_t own_shares = 0;
    std::uint64_t total_shares = 0;
    std::uint64_t blocks_left = 0;
    std::uint64_t seed_count = 0;
    bool operator==(const WalletView&) const = default;
};

// The view of a loaded state for the key's own address. Fails only on a state
// with no blocks ("genesis jest zawsze").
[[nodiscard]] Result<WalletView> build_view(const Stan& stan, const WalletKey& key);

// The key's error if it has one (the directory is not touched); otherwise
// load_state_locked and build_view.
[[nodiscard]] Result<WalletView> refresh(const std::filesystem::path& data_dir,
                                         const Result<WalletKey>& key);

}  // namespace morvo
