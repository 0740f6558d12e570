// Reading the state document as it arrives in pieces, so that a large file need
// not be held whole: the reader asks for more between the entries of a list.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "ledger/records.h"
#include "ledger/state_json.h"

namespace morvo {

class DocumentWindow {
public:
    virtual ~DocumentWindow() = default;
    // The bytes from `keep` on (inside the current window) move to the front,
    // followed by as many more as fit. Returns the new window.
    virtual std::string_view slide(const char* keep) = 0;
    // Whether the window reaches the end of the document.
    virtual bool finished() const = 0;
    // The block list, sized for the whole chain and about to be filled: the
    // owner may back it with huge pages.
    virtual void sized(void*, std::size_t) {}
};

// Reads the document whose first bytes are in `first` (a window that `window`
// slides). `total` is the document's length, for sizing the block list. Gives
// nothing on any fault, including an entry larger than what the window keeps
// in hand: the caller then reads the whole document with state_from_json,
// which names the fault.
[[nodiscard]] std::optional<Stan> state_from_json_window(std::string_view first, DocumentWindow& window,
                                                         std::size_t total, BlocksKept kept = BlocksKept::all);

}  // namespace morvo
