// Reading the state document as it arrives in pieces, so that a large file is
// never held whole. The reader slides the piece along before an entry of an
// array or an object when little is left in hand, and inside a token or a run of
// white space that reaches the piece's end.
#pragma once

#include <cstddef>
#include <string_view>

#include "ledger/records.h"
#include "ledger/result.h"
#include "ledger/state_json.h"

namespace morvo {

// Before an entry, the reader slides the piece along when less than this is left
// in hand. Pieces must be several times longer, or nearly every entry slides.
inline constexpr std::size_t STREAM_REFILL_MARK = std::size_t{32} << 10;

// Where the lines stood in bytes that a stream no longer holds.
struct LinesBefore {
    std::size_t line_feeds = 0;  // how many "\n"
    std::size_t line_start = 0;  // offset just past the last one (0 without one)
};

class DocumentStream {
public:
    virtual ~DocumentStream() = default;
    // The first piece of the document, from its first byte.
    virtual std::string_view start() = 0;
    // The bytes from `keep` on (inside the current piece) move to the front,
    // followed by as many more as fit. Returns the new piece.
    virtual std::string_view slide(const char* keep) = 0;
    // Whether the current piece reaches the end of the document.
    [[nodiscard]] virtual bool finished() const = 0;
    // The document's length as known beforehand, for sizing the block list.
    [[nodiscard]] virtual std::size_t size_hint() const = 0;
    // Line feeds in the document's first `offset` bytes, for the position of an
    // error found after they were let go; the system's error when they cannot be
    // read again.
    [[nodiscard]] virtual Result<LinesBefore> lines_before(std::size_t offset) = 0;
    // Room for longer pieces, for a single token (a number or a word) longer than
    // a whole piece; false when the pieces already hold the whole document, the
    // system's error when no memory could be had. After true, the next start()
    // begins the document again.
    [[nodiscard]] virtual Result<bool> grow() = 0;
};

// Reads the document the stream hands out, with the same result and the same
// error texts as state_from_json on the whole document. `each_block`, if given,
// sees each block once even when the read starts again with longer pieces.
[[nodiscard]] Result<Stan> state_from_json_stream(DocumentStream& stream, BlocksKept kept = BlocksKept::all,
                                                  const EachBlock& each_block = {});

}  // namespace morvo
