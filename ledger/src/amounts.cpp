// Amount and address text: parsing what the user types, formatting what the screen shows.
#include "ledger/amounts.h"

#include <algorithm>

#include "hex.h"

namespace morvo {

namespace {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The Unicode White_Space code points: ASCII tab to CR and space, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// Length of the white space code point (in UTF-8) starting at s[i], or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (is_white_space(b(i))) return b(i) < 0x80 ? 1 : 0;
    if (b(i) == 0xc2 && i + 1 < s.size()) {
        const char32_t c = b(i + 1);
        return (c == 0x85 || c == 0xa0) ? 2 : 0;
    }
    if ((b(i) == 0xe1 || b(i) == 0xe2 || b(i) == 0xe3) && i + 2 < s.size()) {
        if ((b(i + 1) & 0xc0) != 0x80 || (b(i + 2) & 0xc0) != 0x80) return 0;
        const char32_t c = (char32_t(b(i) & 0x0f) << 12) | (char32_t(b(i + 1) & 0x3f) << 6) | (b(i + 2) & 0x3f);
        return is_white_space(c) ? 3 : 0;
    }
    return 0;
}

std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const std::size_t n = space_at(s, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last code point (at most 3 bytes for our set).
        std::size_t start = end - 1;
        while (start > begin && end - start < 3 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) --start;
        const std::size_t n = space_at(s, start);
        if (n == 0 || start + n != end) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

}  // namespace

Result<std::uint64_t> parse_amount(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    if (t.empty() || t.front() == '+' || t.front() == '-') return fail("amount must be positive");

    std::string_view whole = t;
    std::string_view fraction;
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
        if (__builtin_mul_overflow(whole_value, std::uint64_t{10}, &whole_value) ||
            __builtin_add_overflow(whole_value, digit, &whole_value))
            return fail("bad amount");
    }

    std::uint64_t fraction_value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        fraction_value = fraction_value * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);

    std::uint64_t amount = 0;
    if (__builtin_mul_overflow(whole_value, UNITS_PER_MVO, &amount) ||
        __builtin_add_overflow(amount, fraction_value, &amount))
        return fail("amount is too large");
    if (amount == 0) return fail("amount is zero");
    return amount;
}

std::string format_amount(std::uint64_t amount) {
    std::string out = std::to_string(amount / UNITS_PER_MVO);
    out += '.';
    char fraction[8];
    std::uint64_t rest = amount % UNITS_PER_MVO;
    for (int i = 7; i >= 0; --i) {
        fraction[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    out.append(fraction, 8);
    return out;
}

Result<Address> parse_address(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    Address address{};
    // An odd length, a non-hex digit and a byte count other than 32 all read the same.
    if (t.size() != 2 * address.size()) return fail("address must be 64 hex characters");
    for (std::size_t i = 0; i < address.size(); ++i) {
        const int hi = hex_digit_value(static_cast<unsigned char>(t[2 * i]));
        const int lo = hex_digit_value(static_cast<unsigned char>(t[2 * i + 1]));
        if (hi < 0 || lo < 0) return fail("address must be 64 hex characters");
        address[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    if (std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; }))
        return fail("empty address");
    return address;
}

}  // namespace morvo
