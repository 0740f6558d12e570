// Where the wallet's "Error: ..." line goes when the window cannot open.
#pragma once

#include <string>

namespace morvo {

// Writes the line to stderr. On Windows a console that was opened for this
// process alone (the program was started from Explorer, not from a command
// prompt) closes with it and takes the line along; the line is then also shown in
// a message box before the process ends.
void report_start_error(const std::string& line);

}  // namespace morvo
