// Fuzz target for address text: parse_address either refuses with one of its two
// texts ("empty address" only for 64 zeros), or accepts exactly 64 hex digits (white
// space around) whose lowercase form to_hex gives back, never all zero.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ledger/amounts.h"
#include "ledger/unicode_space.h"

namespace {

// The text in lowercase if it is 64 hex digits, else empty.
std::string lower_hex64(std::string_view t) {
    if (t.size() != 64) return {};
    std::string out(t);
    for (char& c : out) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string expected = lower_hex64(morvo::trim_unicode_space(input));
    const bool zeros = expected == std::string(64, '0');
    const auto address = morvo::parse_address(input);
    if (!address) {
        const char* want = zeros ? "empty address" : "address must be 64 hex characters";
        if (address.error() != want || (!expected.empty() && !zeros)) std::abort();
        return 0;
    }
    if (expected.empty() || zeros || morvo::to_hex(*address) != expected) std::abort();
    return 0;
}
