// Trimming of Unicode White_Space on UTF-8 text: the key file's lines and the
// amount and address fields of the send form are trimmed the same way.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvo {

// Byte length of the White_Space character that starts at text[i], or 0 if none does.
// The set: tab, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
[[nodiscard]] std::size_t unicode_space_at(std::string_view text, std::size_t i) noexcept;

// Byte length of the White_Space character that ends just before text[end], or 0.
[[nodiscard]] std::size_t unicode_space_before(std::string_view text, std::size_t end) noexcept;

// text without leading and trailing White_Space.
[[nodiscard]] std::string_view trim_unicode_space(std::string_view text) noexcept;

}  // namespace morvo
