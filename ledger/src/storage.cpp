// The data directory: the lock on "zamek", loading "stan.json", and saving it
// through "stan.json.tmp", a flush and an atomic rename.
#include "ledger/storage.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "ledger/state_json.h"
#include "platform.h"
#include "state_json_window.h"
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

namespace {

// stan.json read front to back into a window of fixed size that slides as the
// reader goes: a large file is never held whole, so a one-off load (morvo
// status) costs no fresh memory the size of the file.
class FileWindow final : public DocumentWindow {
public:
    FileWindow(platform::FileHandle file, char* buffer, std::size_t capacity, std::uint64_t total_size)
        : file_(file), buffer_(buffer), capacity_(capacity), total_size_(total_size) {}

    std::string_view fill() {
        while (have_ < capacity_ && !at_end_) {
            auto got = platform::read_some(file_, buffer_ + have_, capacity_ - have_);
            if (!got) {
                failed_ = at_end_ = true;
                break;
            }
            if (*got == 0) at_end_ = true;
            have_ += *got;
            total_ += *got;
        }
        return {buffer_, have_};
    }
    std::string_view slide(const char* keep) override {
        const auto from = static_cast<std::size_t>(keep - buffer_);
        std::memmove(buffer_, keep, have_ - from);
        have_ -= from;
        return fill();
    }
    bool finished() const override { return at_end_; }
    // The heap's reserve, if sized() made one, ends with the read, however it ends.
    ~FileWindow() override {
        if (heap_reserved_) platform::release_heap_reserve();
    }
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;

    void sized(void* p, std::size_t n) override {
        platform::advise_huge_pages(p, n);
        // The byte strings of the blocks (signatures, public keys) come next, in
        // small pieces: about a tenth of the document in a usual chain.
        platform::reserve_heap(total_size_ / 8);
        heap_reserved_ = true;
    }
    bool failed() const { return failed_; }
    std::uint64_t total() const { return total_; }

private:
    platform::FileHandle file_;
    char* buffer_;
    std::size_t capacity_;
    std::uint64_t total_size_;
    std::size_t have_ = 0;
    std::uint64_t total_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
    bool heap_reserved_ = false;
};

constexpr std::size_t WINDOW_BYTES = std::size_t{16} << 20;

// The windowed read of a settled file larger than the window. Nothing when it
// cannot tell: the file changed or could not be read (the whole read then
// decides), or the document has a fault or an entry the window cannot hold (the
// whole read then names it).
std::optional<Stan> load_through_window(platform::FileHandle file, const FileIdentity& before, BlocksKept kept) {
    // Kept for the life of the thread, and backed by huge pages where the system
    // offers them.
    thread_local platform::ReadBuffer window_buffer;
    if (!window_buffer.reserve(WINDOW_BYTES)) return std::nullopt;
    FileWindow window(file, window_buffer.data(), WINDOW_BYTES, before.size);
    auto stan = state_from_json_window(window.fill(), window, before.size, kept);
    if (!stan || window.failed() || window.total() != before.size) return std::nullopt;
    auto after = platform::open_file_identity(file);
    if (!after || *after != before) return std::nullopt;
    return stan;
}

}  // namespace

Result<Stan> load_state(const std::filesystem::path& dir, StateFileVersion& version, BlocksKept kept) {
    const std::int64_t started_ns = platform::file_clock_now_ns();
    const std::int64_t settle_ns =
        platform::fault_injection.settle_ns != 0 ? platform::fault_injection.settle_ns : SETTLED_AFTER_NS;
    const auto settled = [&](const FileIdentity& id) {
        return started_ns - id.changed_ns > settle_ns && started_ns - id.modified_ns > settle_ns;
    };
    {
        auto file = platform::open_for_reading(dir / STATE_FILE);
        if (!file) return fail(NO_CHAIN);
        struct Closer {
            platform::FileHandle file;
            ~Closer() { platform::close_file(file); }
        } closer{*file};
        auto before = platform::open_file_identity(*file);
        if (!before) return fail(NO_CHAIN);
        if (settled(*before) && before->size > WINDOW_BYTES) {
            if (auto stan = load_through_window(*file, *before, kept)) {
                version = {*before, true};
                return std::move(*stan);
            }
        }
    }

    // Kept for the life of the thread: the next load reads into pages that are
    // already in place.
    thread_local platform::ReadBuffer buffer;
    // A plain read, never a mapping: a program that ignores the lock and shortens
    // the file meanwhile must not take the reader down (a mapping would fault).
    auto read = platform::read_whole_file_into(dir / STATE_FILE, buffer);
    if (!read) return fail(NO_CHAIN);
    version = {*read, settled(*read)};
    // A file changed within a tick of the file clock before the read could be
    // changed again during it with no trace in its size or times; the bytes are
    // then checked against a second read. Writers that keep the lock replace the
    // file by a rename, so this only matters for one that does not.
    if (!version.settled && !platform::file_holds(dir / STATE_FILE, buffer.text())) return fail(NO_CHAIN);
    auto stan = state_from_json(buffer.text(), kept);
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
    // The save is done: stan.json holds the new state. Syncing the directory keeps
    // a power cut from bringing back the old file where the system allows it, but
    // its failure (a directory its owner may write but not open, a file system
    // that cannot sync one) is not reported: the caller would take a save that
    // took effect for one that did not, and repeat it.
    static_cast<void>(platform::sync_directory(dir));
    return {};
}

Result<Stan> load_state_locked(const std::filesystem::path& dir, BlocksKept kept) {
    auto lock = lock_data_dir(dir);
    if (!lock) return fail(std::move(lock).error());
    StateFileVersion version;
    return load_state(dir, version, kept);
}

}  // namespace morvo
