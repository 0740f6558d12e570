// Where the wallet's "Error: ..." line goes when the window cannot open.
#pragma once

namespace morvo {

// Makes stderr reach the terminal the wallet was started from. A Windows GUI
// program started from a command prompt has no stderr of its own: it writes to
// that prompt's console instead. Elsewhere stderr is already there.
void connect_error_output();

}  // namespace morvo
