// The data directory: the lock on "zamek", loading "stan.json", and saving it
// through "stan.json.tmp", a flush and an atomic rename.
#include "ledger/storage.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ledger/state_json.h"
#include "platform.h"
#include "state_json_stream.h"
#include "utf8.h"

namespace morvo {

namespace {

constexpr const char* LOCK_FILE = "zamek";
constexpr const char* STATE_FILE = "stan.json";
constexpr const char* STATE_TMP_FILE = "stan.json.tmp";
constexpr const char* NO_CHAIN = "no chain yet. Run: morvo init";
constexpr const char* NOT_UTF8 = "not UTF-8 text";

// Writes, flushes and closes the temporary file; the handle is closed on every path.
Result<void> write_durably(const std::filesystem::path& file, std::string_view document) {
    auto created = platform::create_truncate(file);
    if (!created) return fail(std::move(created).error());
    const platform::ScopedFile tmp(*created);
    if (auto written = platform::write_all(tmp.get(), document); !written) return written;
    return platform::flush_to_device(tmp.get());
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

// stan.json handed to the reader in pieces through a buffer of fixed size: a
// large file is never held whole, and the memory a load needs does not grow
// with the chain.
class FileStream final : public DocumentStream {
public:
    FileStream(platform::FileHandle file, std::uint64_t size, std::vector<char>& buffer)
        : file_(file), size_(size), buffer_(buffer) {}

    std::string_view start() override {
        offset_ = have_ = 0;
        at_end_ = failed_ = false;
        return fill();
    }
    std::string_view slide(const char* keep) override {
        const auto from = static_cast<std::size_t>(keep - buffer_.data());
        std::memmove(buffer_.data(), keep, have_ - from);
        have_ -= from;
        return fill();
    }
    bool finished() const override { return at_end_; }
    std::size_t size_hint() const override { return static_cast<std::size_t>(size_); }

    LinesBefore lines_before(std::size_t offset) override {
        LinesBefore lines;
        char piece[1 << 16];
        for (std::size_t at = 0; at < offset;) {
            auto got = platform::read_at(file_, at, piece, std::min(sizeof piece, offset - at));
            if (!got || *got == 0) break;  // the load fails anyway: the file changed
            for (std::size_t i = 0; i < *got; ++i) {
                if (piece[i] == '\n') {
                    ++lines.line_feeds;
                    lines.line_start = at + i + 1;
                }
            }
            at += *got;
        }
        return lines;
    }

    bool grow() override {
        if (buffer_.size() > size_) return false;
        try {
            buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(2 * buffer_.size(), size_ + 1)));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Whether the bytes from the current piece on, to the end of the file, are
    // UTF-8. The bytes let go before it were read as the document's tokens and
    // strings, which the reader accepts only as UTF-8.
    bool rest_is_utf8() {
        for (;;) {
            const std::string_view piece(buffer_.data(), have_);
            const std::size_t whole = at_end_ ? piece.size() : complete_utf8_prefix(piece);
            if (!is_valid_utf8(piece.substr(0, whole))) return false;
            if (at_end_) return true;
            slide(buffer_.data() + whole);  // an unfinished sequence moves to the front
        }
    }

    bool failed() const { return failed_; }
    std::uint64_t bytes_read() const { return offset_; }

private:
    std::string_view fill() {
        while (have_ < buffer_.size() && !at_end_) {
            auto got = platform::read_at(file_, offset_, buffer_.data() + have_, buffer_.size() - have_);
            if (!got) {
                failed_ = at_end_ = true;
                break;
            }
            if (*got == 0) at_end_ = true;
            have_ += *got;
            offset_ += *got;
        }
        return {buffer_.data(), have_};
    }

    platform::FileHandle file_;
    std::uint64_t size_;
    std::vector<char>& buffer_;
    std::size_t have_ = 0;
    std::uint64_t offset_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
};

// 16 MiB pieces, refilled when less than 2 MiB is left: a few hundred reads for
// a long chain, each moving a little of the last piece.
constexpr std::size_t STREAM_BYTES = std::size_t{16} << 20;

}  // namespace

Result<Stan> load_state(const std::filesystem::path& dir, BlocksKept kept) {
    auto opened = platform::open_for_reading(dir / STATE_FILE);
    if (!opened) return fail(NO_CHAIN);
    const platform::ScopedFile file(*opened);
    const auto before = platform::open_file_identity(file.get());
    if (!before) return fail(NO_CHAIN);
    // Kept for the life of the process: every load reads into memory already in
    // place. One load at a time uses it. (Not one per thread: a thread's first use
    // of a thread_local with a destructor registers that destructor, and glibc
    // aborts the program when the registration finds no memory.)
    static std::mutex buffer_mutex;
    static std::vector<char> buffer;
    const std::lock_guard buffer_held(buffer_mutex);
    if (buffer.size() != STREAM_BYTES) buffer = std::vector<char>(STREAM_BYTES);
    FileStream stream(file.get(), before->size, buffer);
    auto stan = state_from_json_stream(stream, kept);
    // The reader accepts nothing but well-formed UTF-8, so only a refused document
    // needs the pass that tells bytes that are not text from a bad document.
    const bool text = stan || stream.rest_is_utf8();
    // A plain read, never a mapping: a program that ignores the lock and shortens
    // the file meanwhile must not take the reader down. What it changed during
    // the read shows in the file's size or times, and the read then counts for
    // nothing.
    const auto after = platform::open_file_identity(file.get());
    const bool same = after && *after == *before && !stream.failed() &&
                      (!stan || stream.bytes_read() == before->size);
    if (!same || !text) return fail(NO_CHAIN);
    return stan;
}

Result<bool> state_file_present(const std::filesystem::path& dir) { return platform::name_exists(dir / STATE_FILE); }

Result<void> state_file_readable(const std::filesystem::path& dir) {
    auto opened = platform::open_for_reading(dir / STATE_FILE);
    if (!opened) return fail(std::move(opened).error());
    const platform::ScopedFile file(*opened);
    std::vector<char> buffer(std::size_t{1} << 16);
    std::size_t have = 0;  // an unfinished UTF-8 sequence carried over from the last piece
    for (std::uint64_t offset = 0;;) {
        auto got = platform::read_at(file.get(), offset, buffer.data() + have, buffer.size() - have);
        if (!got) return fail(std::move(got).error());
        offset += *got;
        const std::string_view piece(buffer.data(), have + *got);
        const std::size_t whole = *got == 0 ? piece.size() : complete_utf8_prefix(piece);
        if (!is_valid_utf8(piece.substr(0, whole))) return fail(NOT_UTF8);
        if (*got == 0) return {};
        have = piece.size() - whole;
        std::memmove(buffer.data(), buffer.data() + whole, have);
    }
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
    platform::sync_directory(dir);
    return {};
}

Result<Stan> load_state_locked(const std::filesystem::path& dir, BlocksKept kept) {
    auto lock = lock_data_dir(dir);
    if (!lock) return fail(std::move(lock).error());
    return load_state(dir, kept);
}

}  // namespace morvo
