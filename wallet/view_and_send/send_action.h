// Sending: parse the two fields, then lock, load, queue, save, release.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ledger/keys.h"
#include "ledger/result.h"

namespace morvo {

// The success text "<amount> queued. It enters with the next block." or the
// first error. Works on data_dir ("dane" in the programs). Once the transfer is
// saved it asks for no memory, so a std::bad_alloc out of it always means that
// nothing was queued.
[[nodiscard]] Result<std::string> send_transfer(const WalletKey& key, std::string_view recipient_text,
                                                std::string_view amount_text,
                                                const std::filesystem::path& data_dir = "dane");

}  // namespace morvo
