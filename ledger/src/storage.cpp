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
// File times move in ticks of the kernel clock (milliseconds), or of 2 s on some
// file systems; a change this long before a read cannot share a tick with a later one.
constexpr std::int64_t SETTLED_AFTER_NS = 3'000'000'000;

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

Result<Stan> load_state(const std::filesystem::path& dir, StateFileVersion& version) {
    // Kept for the life of the thread: the next load reads into pages that are
    // already in place (the wallet loads about once a second).
    thread_local platform::ReadBuffer buffer;
    const std::int64_t started_ns = platform::file_clock_now_ns();
    // A plain read, never a mapping: a program that ignores the lock and shortens
    // the file meanwhile must not take the reader down (a mapping would fault).
    auto read = platform::read_whole_file_into(dir / STATE_FILE, buffer);
    if (!read) return fail(NO_CHAIN);
    version.identity = *read;
    const std::int64_t settle_ns =
        platform::fault_injection.settle_ns != 0 ? platform::fault_injection.settle_ns : SETTLED_AFTER_NS;
    version.settled = started_ns - read->changed_ns > settle_ns && started_ns - read->modified_ns > settle_ns;
    // A file changed within a tick of the file clock before the read could be
    // changed again during it with no trace in its size or times; the bytes are
    // then checked against a second read. Writers that keep the lock replace the
    // file by a rename, so this only matters for one that does not.
    if (!version.settled && !platform::file_holds(dir / STATE_FILE, buffer.text())) return fail(NO_CHAIN);
    auto stan = state_from_json(buffer.text());
    // The reader accepts nothing but well-formed UTF-8, so only a refused document
    // needs the separate pass that tells bytes that are not text from a bad document.
    if (!stan && !is_valid_utf8(buffer.text())) return fail(NO_CHAIN);
    return stan;
}

Result<Stan> load_state(const std::filesystem::path& dir) {
    StateFileVersion version;
    return load_state(dir, version);
}

bool state_file_is(const std::filesystem::path& dir, const StateFileVersion& version) {
    if (!version.settled) return false;
    auto now = platform::file_identity(dir / STATE_FILE);
    return now && *now == version.identity;
}

Result<void> save_state(const std::filesystem::path& dir, const Stan& stan) {
    const std::string document = state_to_json(stan);
    const std::filesystem::path tmp = dir / STATE_TMP_FILE;
    if (auto written = write_durably(tmp, document); !written) return written;
    if (auto renamed = platform::rename_replace(tmp, dir / STATE_FILE); !renamed) return renamed;
    // Without this a power cut right after a reported save could bring back the old file.
    return platform::sync_directory(dir);
}

Result<Stan> load_state_locked(const std::filesystem::path& dir) {
    auto lock = lock_data_dir(dir);
    if (!lock) return fail(std::move(lock).error());
    return load_state(dir);
}

}  // namespace morvo
