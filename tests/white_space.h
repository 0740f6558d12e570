// The Unicode White_Space characters in UTF-8: the set the key file's lines and
// the send form's fields are trimmed of.
#pragma once

namespace morvo::test {

inline constexpr const char* WHITE_SPACE[] = {
    " ",            "\t",           "\n",           "\x0b",         "\x0c",
    "\r",           "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80",
    "\xe2\x80\x85", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf",
    "\xe2\x81\x9f", "\xe3\x80\x80",
};

}  // namespace morvo::test
