// UTF-8 validation for the text files of the data directory.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvo {

// True when bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

// The length of bytes without a sequence that its last bytes begin but do not
// finish, so that text read in pieces can be checked piece by piece.
[[nodiscard]] std::size_t complete_utf8_prefix(std::string_view bytes) noexcept;

}  // namespace morvo
