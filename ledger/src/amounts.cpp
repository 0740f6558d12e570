// Amount and address text: parsing what the user types, formatting what the screen shows.
#include "ledger/amounts.h"
#include "ledger/texts.h"

#include <algorithm>

#include "hex.h"
#include "ledger/unicode_space.h"

namespace morvo {

namespace {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Result<std::uint64_t> parse_amount(std::string_view text) {
    const std::string_view t = trim_unicode_space(text);
    // Trimming comes first, so surrounding Unicode spaces are accepted; a leading sign of either
    // kind is refused outright rather than reported as a bad digit.
    if (t.empty() || t.front() == '+' || t.front() == '-') return fail("amount must be positive");

    std::string_view whole = t;
    std::string_view fraction;
    // Only the first dot splits the text, and either side may be empty: "5." and ".5" both parse,
    // and "." goes on to the zero check as 0.
    if (const auto dot = t.find('.'); dot != std::string_view::npos) {
        whole = t.substr(0, dot);
        fraction = t.substr(dot + 1);
    }

    // The whole part is checked character by character before the fraction is looked at.
    if (!std::all_of(whole.begin(), whole.end(), is_ascii_digit)) return fail("bad amount");
    if (fraction.size() > 8 || !std::all_of(fraction.begin(), fraction.end(), is_ascii_digit))
        return fail("at most 8 digits after the decimal point");

    std::uint64_t whole_value = 0;
    for (const char c : whole) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Both steps are overflow-checked, so a whole part above 2^64-1 fails here instead of
        // wrapping.
        if (__builtin_mul_overflow(whole_value, std::uint64_t{10}, &whole_value) ||
            __builtin_add_overflow(whole_value, digit, &whole_value))
            return fail("bad amount");
    }

    std::uint64_t fraction_value = 0;
    // Right-pads the fraction to exactly eight digits: "5" gives 50000000 and "00000001" gives 1.
    for (std::size_t i = 0; i < 8; ++i)
        fraction_value = fraction_value * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);

    std::uint64_t amount = 0;
    // Scales the whole part to units and adds the fraction, both overflow-checked: "1.5" gives 1 *
    // UNITS_PER_MVO + 50000000.
    if (__builtin_mul_overflow(whole_value, UNITS_PER_MVO, &amount) ||
        __builtin_add_overflow(amount, fraction_value, &amount))
        return fail("amount is too large");
    // Zero is refused only after parsing, so "0", "0.0" and "." all end here.
    if (amount == 0) return fail(AMOUNT_IS_ZERO);
    return amount;
}

std::string format_amount(std::uint64_t amount) {
    std::string out = std::to_string(amount / UNITS_PER_MVO);
    out += '.';
    char fraction[8];
    std::uint64_t rest = amount % UNITS_PER_MVO;
    // Fills the eight fraction digits from the last, keeping leading zeros: a remainder of 5
    // prints as 00000005.
    for (int i = 7; i >= 0; --i) {
        fraction[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    out.append(fraction, 8);
    return out;
}

Result<Address> parse_address(std::string_view text) {
    const std::string_view t = trim_unicode_space(text);
    Address address{};
    // An odd length, a non-hex digit and a byte count other than 32 all read the same.
    if (t.size() != 2 * address.size()) return fail("address must be 64 hex characters");
    for (std::size_t i = 0; i < address.size(); ++i) {
        // Each byte takes two characters, high nibble first, so "a1" gives 0xA1; a negative digit
        // value marks any character that is not hex.
        const int hi = hex_digit_value(static_cast<unsigned char>(t[2 * i]));
        const int lo = hex_digit_value(static_cast<unsigned char>(t[2 * i + 1]));
        if (hi < 0 || lo < 0) return fail("address must be 64 hex characters");
        address[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    // An address of 32 zero bytes is refused even though it is well-formed hex.
    if (std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; }))
        return fail("empty address");
    return address;
}

}  // namespace morvo
