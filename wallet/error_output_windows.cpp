// The line goes to the console's stderr; a console of this process's own also
// gets a message box, since it disappears with the process.
#include <cstdio>
#include <string>

#include <windows.h>

#include "error_output.h"

namespace morvo {

void report_start_error(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // A command prompt shares its console with the programs it starts; a console
    // with this process alone in it was opened for it and closes with it.
    DWORD processes[2];
    if (::GetConsoleProcessList(processes, 2) != 1) return;
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), size);
    ::MessageBoxW(nullptr, text.c_str(), L"Morvo", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace morvo
