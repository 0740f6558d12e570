// The process's secret memory, which holds the wallet key and every secret the
// library works with (the holders of wiped.h), and the protection of the process
// that keeps other programs out of it.
#pragma once

#include <cstddef>

#include "ledger/wiped.h"

namespace morvo {

struct ProcessProtection {
    // Other processes of the same user cannot read this one's memory: on Linux
    // it is not dumpable (no ptrace, no /proc/PID/mem, no core file); on Windows
    // its access list lets them only see, wait for and end it.
    bool closed_to_others = false;
    // The secret memory's pages are locked in RAM: never swapped out. They are
    // left out of core dumps either way.
    bool secrets_locked = false;
};

// Closes the process to others and sets up its secret memory. Called first thing
// in main by both programs. A refusal is no error the user sees: the program runs
// on with what the system allowed (a low RLIMIT_MEMLOCK leaves the pages
// unlocked, and the process not dumpable all the same).
ProcessProtection protect_process() noexcept;

namespace secret_memory {

struct Use {
    bool locked = false;            // whether the pages are locked in RAM
    std::size_t capacity = 0;       // bytes of locked pages (0: none could be had)
    std::size_t in_use = 0;         // bytes given out from them now
    std::size_t peak = 0;           // the most ever given out at once
    std::size_t from_heap = 0;      // blocks given from the heap for want of room
    std::size_t largest = 0;        // the largest block asked for
};
// How the secret memory is used so far, for tests and measurements.
[[nodiscard]] Use use() noexcept;
// Whether p lies in the locked pages.
[[nodiscard]] bool holds(const void* p) noexcept;

}  // namespace secret_memory

}  // namespace morvo
