// Fuzz target for amount text: parse_amount either refuses with one of its five
// texts, or accepts only digits with at most one point and 8 decimals (white space
// around) and gives a non-zero amount that format_amount writes back to the same
// amount. The first 8 bytes, read as an amount, also go through format then parse.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ledger/amounts.h"
#include "ledger/unicode_space.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits, then optionally "." and at most 8 digits.
bool amount_shaped(std::string_view t) {
    const std::size_t dot = t.find('.');
    const std::string_view whole = t.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    for (char c : whole)
        if (!is_digit(c)) return false;
    for (char c : fraction)
        if (!is_digit(c)) return false;
    return fraction.size() <= 8 && !t.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto amount = morvo::parse_amount(input);
    if (!amount) {
        const std::string& e = amount.error();
        if (e != "amount must be positive" && e != "bad amount" &&
            e != "at most 8 digits after the decimal point" && e != "amount is too large" &&
            e != "amount is zero")
            std::abort();
    } else {
        if (*amount == 0 || !amount_shaped(morvo::trim_unicode_space(input))) std::abort();
        const auto again = morvo::parse_amount(morvo::format_amount(*amount));
        if (!again || *again != *amount) std::abort();
    }

    if (size >= 8) {
        std::uint64_t value;
        std::memcpy(&value, data, 8);
        const auto back = morvo::parse_amount(morvo::format_amount(value));
        if (value == 0 ? back.has_value() : (!back || *back != value)) std::abort();
    }
    return 0;
}
