// On POSIX systems stderr is the terminal's already.
#include "error_output.h"

namespace morvo {

void connect_error_output() {}

}  // namespace morvo
