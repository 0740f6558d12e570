// The data directory shared with the node tool: the lock on "zamek" and the
// state file "stan.json", saved through "stan.json.tmp" and an atomic rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "ledger/records.h"
#include "ledger/result.h"
#include "ledger/state_json.h"

namespace morvo {

inline constexpr const char* DATA_DIR = "dane";

// An exclusive lock on dane/zamek, held for as long as this handle lives.
class DataDirLock {
public:
    DataDirLock(DataDirLock&& other) noexcept;
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;
    ~DataDirLock();

    // Releases the lock now (closing the handle); the destructor does the same.
    void release() noexcept;

private:
    friend Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir);
    explicit DataDirLock(std::intptr_t handle) noexcept : handle_(handle) {}
    std::intptr_t handle_;
};

// Creates the directory if needed, opens or creates "zamek" and waits for the lock.
[[nodiscard]] Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir);
// Reads and parses the whole of stan.json, keeping of the block list what `kept`
// says. The caller holds the lock.
[[nodiscard]] Result<Stan> load_state(const std::filesystem::path& dir, BlocksKept kept = BlocksKept::all);
// Whether anything has the state file's name in dir, a link too (even one that
// leads nowhere). Fails when the name cannot be looked at.
[[nodiscard]] Result<bool> state_file_present(const std::filesystem::path& dir);
// Why stan.json in dir cannot be read as text: the system's message for the
// failed open or read, "not a regular file" or "not UTF-8 text"; nothing when it
// reads. load_state gives "no chain yet. Run: morvo init" for all of these alike.
[[nodiscard]] Result<void> state_file_readable(const std::filesystem::path& dir);
// Writes stan.json.tmp, flushes it and renames it over stan.json; once the rename is
// done the save has succeeded. The caller holds the lock. A stan.json.tmp already
// there is stale and replaced by a new file (unless stan.json leads to it: it is
// then moved into stan.json's place first, or the save fails with
// STATE_FILE_LINKED). Before the rename the save checks
// that the lock file in dir is still the one this process locked and that
// stan.json.tmp is still the file it wrote; if not (the lock file was removed and
// another writer may be at work), it renames nothing, removes its own temporary
// file and fails with LOCK_FILE_REMOVED.
[[nodiscard]] Result<void> save_state(const std::filesystem::path& dir, const Stan& stan);
// Changes the state file in one pass, for a chain too long to hold: stan.json is
// read through once, each of its blocks written to stan.json.tmp as soon as it is
// read and handed to `each_block` (which must not load: the read's buffer is
// held meanwhile). `change` then gets the state with only its last block; it may
// append blocks after that block and change the fields after the block list,
// and a change to the blocks it got fails the rewrite with WRITTEN_BLOCK_CHANGED.
// The document is finished with them and the rest of the state, flushed and moved
// over stan.json as save_state does, and would write that state. The load's and
// the save's error texts, or `change`'s; stan.json changes only when all went
// well, and a rewrite that failed leaves no stan.json.tmp of its own behind.
// The caller holds the lock.
[[nodiscard]] Result<void> rewrite_state(const std::filesystem::path& dir, const EachBlock& each_block,
                                         const std::function<Result<void>(Stan&)>& change);
// lock_data_dir, load_state, release.
[[nodiscard]] Result<Stan> load_state_locked(const std::filesystem::path& dir, BlocksKept kept = BlocksKept::all);

}  // namespace morvo
