// UTF-8 validation of whole texts, with a fast path over runs of ASCII, which
// is all a state file or key file holds outside its Polish keys.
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
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = utf8_sequence_length(p + i, p + n);
        if (length <= 0) return false;
        i += static_cast<std::size_t>(length);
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

std::size_t utf8_characters_prefix(std::string_view text, std::size_t characters) noexcept {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every byte but a continuation byte begins a character.
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 && seen++ == characters) return i;
    }
    return text.size();
}

}  // namespace morvo
