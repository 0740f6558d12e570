// A second Windows process for the data directory tests.
//   lock_holder DIR            takes the lock on DIR\zamek, creates DIR\held, waits
//                              until DIR\go appears, then exits (which lets go).
//   lock_holder DIR FILE MS    opens DIR\FILE for reading without delete sharing, as
//                              a virus scanner or a sync client does, creates
//                              DIR\held, keeps the file open for MS milliseconds.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ledger/storage.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 4) return 2;
    const std::filesystem::path dir = argv[1];
    if (argc == 4) {
        HANDLE h = ::CreateFileW((dir / argv[2]).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return 1;
        std::ofstream(dir / "held").put('x');
        ::Sleep(static_cast<DWORD>(std::stoul(argv[3])));
        ::CloseHandle(h);
        return 0;
    }
    auto lock = morvo::lock_data_dir(dir);
    if (!lock) return 1;
    std::ofstream(dir / "held").put('x');
    while (!std::filesystem::exists(dir / "go"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
