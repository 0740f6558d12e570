// The ledger's texts that more than one operation gives, in one place.
#pragma once

namespace morvo {

inline constexpr const char* AMOUNT_IS_ZERO = "amount is zero";
inline constexpr const char* EMPTY_RECIPIENT = "empty recipient";
inline constexpr const char* LOCK_FILE_REMOVED = "the lock file was removed during the save; nothing was changed";
inline constexpr const char* STATE_FILE_LINKED =
    "stan.json leads to stan.json.tmp, which a save replaces; nothing was changed";
inline constexpr const char* WRITTEN_BLOCK_CHANGED =
    "a block already written was changed or removed during the save; nothing was changed";

}  // namespace morvo
