// UTF-8 validation for the text files of the data directory.
#pragma once

#include <string_view>

namespace morvo {

// True when bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace morvo
