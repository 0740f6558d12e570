// A second Windows process for the lock tests: takes the lock on <dir>\zamek,
// creates <dir>\held, waits until <dir>\go appears, then exits (which lets go).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ledger/storage.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    auto lock = morvo::lock_data_dir(dir);
    if (!lock) return 1;
    std::ofstream(dir / "held").put('x');
    while (!std::filesystem::exists(dir / "go"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
