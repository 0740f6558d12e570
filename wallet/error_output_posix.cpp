// On POSIX systems stderr is the terminal's, or wherever the caller sent it.
#include <cstdio>

#include "error_output.h"

namespace morvo {

void report_start_error(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace morvo
