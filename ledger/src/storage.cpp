// The data directory: the lock on "zamek", loading "stan.json", and saving it
// through "stan.json.tmp", a flush and an atomic rename.
#include "ledger/storage.h"

#include <string>
#include <utility>

#include "ledger/state_json.h"
#include "platform.h"
#include "utf8.h"

namespace morvo {

namespace {

constexpr const char* LOCK_FILE = "zamek";
constexpr const char* STATE_FILE = "stan.json";
constexpr const char* STATE_TMP_FILE = "stan.json.tmp";
constexpr const char* NO_CHAIN = "no chain yet. Run: morvo init";

// Writes, flushes and closes the temporary file; the handle is closed on every path.
Result<void> write_durably(const std::filesystem::path& file, std::string_view document) {
    auto created = platform::create_truncate(file);
    if (!created) return fail(std::move(created).error());
    auto written = platform::write_all(*created, document);
    if (written) written = platform::flush_to_device(*created);
    platform::close_file(*created);
    return written;
}

}  // namespace

DataDirLock::DataDirLock(DataDirLock&& other) noexcept
    : handle_(std::exchange(other.handle_, platform::NO_FILE)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, platform::NO_FILE);
    }
    return *this;
}

DataDirLock::~DataDirLock() { release(); }

void DataDirLock::release() noexcept {
    platform::close_file(std::exchange(handle_, platform::NO_FILE));
}

Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir) {
    if (auto made = platform::create_directories(dir); !made) return fail(std::move(made).error());
    auto opened = platform::open_shared_read_write(dir / LOCK_FILE);
    if (!opened) return fail(std::move(opened).error());
    DataDirLock lock(*opened);
    if (auto locked = platform::lock_exclusive(*opened); !locked)
        return fail(std::move(locked).error());  // the handle closes with lock
    return lock;
}

Result<Stan> load_state(const std::filesystem::path& dir) {
    auto file = platform::map_whole_file(dir / STATE_FILE);
    if (!file) return fail(NO_CHAIN);
    auto stan = state_from_json(file->text());
    // The reader accepts nothing but well-formed UTF-8, so only a refused document
    // needs the separate pass that tells bytes that are not text from a bad document.
    if (!stan && !is_valid_utf8(file->text())) return fail(NO_CHAIN);
    return stan;
}

Result<void> save_state(const std::filesystem::path& dir, const Stan& stan) {
    const std::string document = state_to_json(stan);
    const std::filesystem::path tmp = dir / STATE_TMP_FILE;
    if (auto written = write_durably(tmp, document); !written) return written;
    if (auto renamed = platform::rename_replace(tmp, dir / STATE_FILE); !renamed) return renamed;
    // The save is done: stan.json holds the new state. Syncing the directory keeps
    // a power cut from bringing back the old file where the system allows it, but
    // its failure (a directory its owner may write but not open, a file system
    // that cannot sync one) is not reported: the caller would take a save that
    // took effect for one that did not, and repeat it.
    static_cast<void>(platform::sync_directory(dir));
    return {};
}

Result<Stan> load_state_locked(const std::filesystem::path& dir) {
    auto lock = lock_data_dir(dir);
    if (!lock) return fail(std::move(lock).error());
    return load_state(dir);
}

}  // namespace morvo
