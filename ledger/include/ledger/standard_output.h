// The programs' standard output and standard error, written through the
// system's own calls so that a failed write is reported with the system's error
// text.
#pragma once

#include <string_view>

#include "ledger/result.h"

namespace morvo {

// Writes all of text to the process's standard output, after anything stdio
// still holds for it, so the order of the output is kept; unbuffered. A write
// that accepts no bytes fails with "failed to write whole buffer". On Windows
// each LF goes out as CR LF, the line end of the system's text output.
[[nodiscard]] Result<void> write_standard_output(std::string_view text);

// Writes text to the process's standard error stream, at once.
void write_standard_error(std::string_view text);

// On Windows both write to a console as UTF-16 text, so every letter shows
// whatever the console's code page; files and pipes get the UTF-8 bytes.

// Makes a write to a closed pipe fail with an error instead of ending the program
// by a signal (POSIX). Windows has no such signal: the write fails already.
void ignore_broken_pipe() noexcept;

}  // namespace morvo
