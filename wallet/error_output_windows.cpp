// A GUI program has no console: borrow the one of the command prompt that started
// it, unless stderr was redirected (then it is there already).
#include <cstdio>

#include <windows.h>

#include "error_output.h"

namespace morvo {

void connect_error_output() {
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE) return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) (void)std::freopen("CONOUT$", "w", stderr);
}

}  // namespace morvo
