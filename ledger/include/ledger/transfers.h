// Queueing a signed transfer in the pending list of a loaded state.
#pragma once

#include <cstdint>

#include "ledger/keys.h"
#include "ledger/records.h"
#include "ledger/result.h"
#include "ledger/signatures.h"

namespace morvo {

// Checks, numbers, signs and appends; on failure the state is untouched.
[[nodiscard]] Result<Przelew> queue_transfer(Stan& stan, const WalletKey& key,
                                             const Address& recipient, std::uint64_t amount);

}  // namespace morvo
