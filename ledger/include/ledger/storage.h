// The data directory shared with the node tool: the lock on "zamek" and the
// state file "stan.json", saved through "stan.json.tmp" and an atomic rename.
#pragma once

#include <cstdint>
#include <filesystem>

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
// Reads and parses stan.json. The caller holds the lock.
[[nodiscard]] Result<Stan> load_state(const std::filesystem::path& dir);

// What tells one version of a file from another: the file itself (device and
// index) and its size and modification and change times in nanoseconds. Writers
// of stan.json replace it by a rename, which gives a new index; an edit in place
// changes the times.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The version of stan.json that a load read. It is `settled` when the file's
// last change lay well before the read began: an edit in place within the same
// tick of the file clock would keep the times, so only a settled version can be
// recognised again.
struct StateFileVersion {
    FileIdentity identity;
    bool settled = false;
};

// load_state, also giving the version of the file whose bytes were parsed, and
// keeping of the block list what `kept` says.
[[nodiscard]] Result<Stan> load_state(const std::filesystem::path& dir, StateFileVersion& version,
                                      BlocksKept kept = BlocksKept::all);
// Whether stan.json is still exactly that settled version. The caller holds the lock.
[[nodiscard]] bool state_file_is(const std::filesystem::path& dir, const StateFileVersion& version);
// Writes stan.json.tmp, flushes it and renames it over stan.json; once the rename is
// done the save has succeeded. The caller holds the lock.
[[nodiscard]] Result<void> save_state(const std::filesystem::path& dir, const Stan& stan);
// lock_data_dir, load_state, release.
[[nodiscard]] Result<Stan> load_state_locked(const std::filesystem::path& dir, BlocksKept kept = BlocksKept::all);

}  // namespace morvo
