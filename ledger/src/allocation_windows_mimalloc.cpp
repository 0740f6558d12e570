// The global operator new and operator delete of the Windows programs: mimalloc's.
#include <mimalloc-new-delete.h>
#include <mimalloc.h>

// Named in the library's link options, so that every program linking the library
// takes this file's operators even where its own code calls no operator new
// before the library is searched.
extern "C" const char morvo_allocation_windows = 0;

namespace {

// Freed pages stay committed for the next allocation, which would otherwise fault
// them in again: mimalloc decommits them after a short delay unless told not to.
// Set before mimalloc reads its options, so no environment variable can undo it.
[[gnu::constructor(101)]] void keep_freed_memory() { mi_option_disable(mi_option_allow_decommit); }

}  // namespace
