// Fuzz target for the state document reader: any input is either refused with a
// positioned error, or read to a state whose written document reads back equal.
// An accepted input is always well-formed UTF-8: the loader relies on that to skip
// its own UTF-8 pass when a document parses.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ledger/state_json.h"
#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto stan = morvo::state_from_json(input);
    if (!stan) {
        if (stan.error().find(" at line ") == std::string::npos) std::abort();
        return 0;
    }
    if (!morvo::is_valid_utf8(input)) std::abort();
    const std::string doc = morvo::state_to_json(*stan);
    const auto again = morvo::state_from_json(doc);
    if (!again || !(*again == *stan)) std::abort();
    if (morvo::state_to_json(*again) != doc) std::abort();
    return 0;
}
