// The entry of the node tool's test build for the fault sweep under Wine: the
// tool's own main, renamed morvo_tool_main for this build, runs after the sweep
// has read its settings (platform_windows_faults.h), so that only the command's
// own calls are counted, as the Linux sweep counts from main. Every operator new
// is counted too, and fails with the rest of the allocator in the malloc kind.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "platform_windows_faults.h"

#undef main
int morvo_tool_main(int argc, char** argv);

int main(int argc, char** argv) {
    morvo_start_fault_sweep();
    return morvo_tool_main(argc, argv);
}

void* operator new(std::size_t n) {
    if (!morvo_allocation_fails())
        if (void* p = std::malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
