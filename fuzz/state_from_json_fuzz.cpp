// Fuzz target for the state document reader: any input is either refused with a
// positioned error, or read to a state whose written document reads back equal.
// An accepted input is always well-formed UTF-8: the loader relies on that to skip
// its own UTF-8 pass when a document parses. The read that keeps only the last
// block refuses the same inputs with the same error, and otherwise gives the same
// state but for the earlier blocks. The stream reader, given the input in small
// pieces, gives exactly what the whole-document reader gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ledger/state_json.h"
#include "state_json_pieces.h"
#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto stan = morvo::state_from_json(input);
    const auto last = morvo::state_from_json(input, morvo::BlocksKept::last);
    if (last.has_value() != stan.has_value()) std::abort();
    morvo::test::StringStream pieces(input, 1 + size % 61);
    if (!(morvo::state_from_json_stream(pieces) == stan)) std::abort();
    if (!stan) {
        if (stan.error().find(" at line ") == std::string::npos) std::abort();
        if (last.error() != stan.error()) std::abort();
        return 0;
    }
    morvo::Stan tail = *stan;
    if (!tail.bloki.empty()) tail.bloki.erase(tail.bloki.begin(), tail.bloki.end() - 1);
    if (!(tail == *last)) std::abort();
    if (!morvo::is_valid_utf8(input)) std::abort();
    const std::string doc = morvo::state_to_json(*stan);
    const auto again = morvo::state_from_json(doc);
    if (!again || !(*again == *stan)) std::abort();
    if (morvo::state_to_json(*again) != doc) std::abort();
    return 0;
}
