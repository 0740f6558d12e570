// The peer of the C runtime's heap in scripts/windows/allocators.sh: with
// MORVO_WINDOWS_MIMALLOC, every Windows program takes its operator new and
// operator delete from mimalloc.
#include <mimalloc-new-delete.h>
#include <mimalloc.h>

namespace {

// Freed pages stay committed for the next allocation, which would otherwise fault
// them in again: mimalloc decommits them after a short delay unless told not to.
// Set before mimalloc reads its options, so no environment variable can undo it.
[[gnu::constructor(101)]] void keep_freed_memory() { mi_option_disable(mi_option_allow_decommit); }

}  // namespace
