// The two faces built into the program; the build turns the installed .ttf files of
// Debian's DejaVu packages into these arrays (wallet/window.cmake).
#pragma once

#include <cstddef>

namespace morvo::embedded {

// A light proportional face, registered as "Ubuntu-Light".
extern const unsigned char light_ttf[];
extern const std::size_t light_ttf_size;
// The built-in monospace face.
extern const unsigned char mono_ttf[];
extern const std::size_t mono_ttf_size;

}  // namespace morvo::embedded
