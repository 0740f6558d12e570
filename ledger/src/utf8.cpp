// UTF-8 validation (Unicode table 3-7 of well-formed byte sequences), with a
// fast path over runs of ASCII, which is all a state file or key file holds
// outside its Polish keys.
#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace morvo {

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte.
        std::size_t length;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) low = 0xa0;   // no overlong forms
            if (lead == 0xed) high = 0x9f;  // no surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;   // no overlong forms
            if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
        } else {
            return false;
        }
        if (n - i < length) return false;
        if (p[i + 1] < low || p[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((p[i + k] & 0xc0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::size_t complete_utf8_prefix(std::string_view bytes) noexcept {
    const std::size_t n = bytes.size();
    std::size_t continuation = 0;
    while (continuation < 3 && continuation < n && (static_cast<unsigned char>(bytes[n - 1 - continuation]) & 0xc0) == 0x80)
        ++continuation;
    if (continuation == n) return n;
    const auto lead = static_cast<unsigned char>(bytes[n - 1 - continuation]);
    // Only a byte that can begin a sequence of that length waits for the rest.
    const std::size_t length = lead >= 0xf5 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 1;
    return length > continuation + 1 ? n - 1 - continuation : n;
}

}  // namespace morvo
