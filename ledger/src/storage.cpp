// The data directory: the lock on "zamek", loading "stan.json", and saving it
// through "stan.json.tmp", a flush and an atomic rename.
#include "ledger/storage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ledger/state_json.h"
#include "ledger/texts.h"
#include "platform.h"
#include "state_json_stream.h"
#include "state_json_writer.h"
#include "utf8.h"

namespace morvo {

namespace {

constexpr const char* LOCK_FILE = "zamek";
constexpr const char* STATE_FILE = "stan.json";
constexpr const char* STATE_TMP_FILE = "stan.json.tmp";
constexpr const char* NO_CHAIN = "no chain yet. Run: morvo init";
constexpr const char* NOT_UTF8 = "not UTF-8 text";

// The buffer every load reads through, kept for the life of the process so that
// each load finds memory already in place; one load at a time holds it. (Not
// one per thread: a thread's first use of a thread_local with a destructor
// registers that destructor, and the C library aborts the program when the
// registration finds no memory.)
// A piece of the stream is STREAM_BYTES, and the reader slides it along when
// less than STREAM_REFILL_MARK is left in hand.
constexpr std::size_t STREAM_BYTES = std::size_t{256} << 10;
// A one-pass save writes through a buffer of its own of 2 MiB.
constexpr std::size_t OUT_BYTES = std::size_t{2} << 20;
// Below about eight refill marks to a piece the reader slides before nearly
// every entry, and a load takes a hundred times longer.
static_assert(STREAM_BYTES >= 8 * STREAM_REFILL_MARK);
// The writer asks for up to MAX_ROOM bytes at once; the sink's buffer must hold them.
static_assert(OUT_BYTES >= json::MAX_ROOM);
std::mutex buffers_mutex;
platform::LargeBuffer& buffer_of(platform::LargeBuffer& buffer, std::size_t size) {
    if (buffer.size() != size) buffer = platform::LargeBuffer(size);
    return buffer;
}
platform::LargeBuffer& stream_buffer() {
    static platform::LargeBuffer buffer;
    return buffer_of(buffer, STREAM_BYTES);
}

// The locks this process holds, by directory, so that a save can check the one
// it is made under: the latest taken. Usually one per directory, since another
// open of zamek in this process waits for it like any other holder; a second
// one comes only after the first one's zamek was removed.
struct HeldLock {
    std::filesystem::path dir;
    platform::FileHandle file;
};
std::mutex held_locks_mutex;
std::vector<HeldLock> held_locks;

std::filesystem::path lock_key(const std::filesystem::path& dir) { return dir.lexically_normal(); }

std::optional<platform::FileHandle> held_lock(const std::filesystem::path& dir) {
    const std::lock_guard held(held_locks_mutex);
    const auto key = lock_key(dir);
    for (auto lock = held_locks.rbegin(); lock != held_locks.rend(); ++lock)
        if (lock->dir == key) return lock->file;
    return std::nullopt;
}

const std::string& out_of_memory() {
    static const std::string text = platform::os_error_text(platform::out_of_memory_code());
    return text;
}

// stan.json.tmp made afresh under the lock. One of that name is stale: left by a
// save that failed, or still being written by a writer whose lock file was
// removed. It is removed, never written into or truncated; but when stan.json
// leads to it (a link planted there), it holds the chain itself: it is first
// moved into stan.json's place, and where the system will not (Wine takes the
// two names for one file), the save fails instead.
Result<platform::FileHandle> create_temporary(const std::filesystem::path& dir) {
    for (int tries = 0;; ++tries) {
        auto holds_chain = platform::leads_to(dir / STATE_FILE, dir / STATE_TMP_FILE);
        if (!holds_chain) return fail(std::move(holds_chain).error());
        if (!*holds_chain) break;
        if (tries == 1) return fail(STATE_FILE_LINKED);
        if (auto moved = platform::rename_replace(dir / STATE_TMP_FILE, dir / STATE_FILE); !moved)
            return fail(std::move(moved).error());
    }
    return platform::create_exclusive(dir / STATE_TMP_FILE);
}

// Removes stan.json.tmp if it is still the file written through `tmp`; one that
// another writer has made since stays.
void remove_own_temporary(const std::filesystem::path& dir, platform::FileHandle tmp) noexcept {
    const auto ours = platform::is_same_file(tmp, dir / STATE_TMP_FILE, false);
    if (ours && *ours) (void)platform::remove_file(dir / STATE_TMP_FILE);
}

// Whether this save may still replace stan.json: the lock file in the directory
// is the one this process locked, and stan.json.tmp is the file it wrote. A
// lock file removed while held (users remove "stale" lock files) leaves a lock
// that the next writer never sees: that writer locks a new zamek and may already
// have replaced stan.json.tmp or stan.json.
Result<bool> still_ours(const std::filesystem::path& dir, platform::FileHandle tmp) {
    if (const auto lock = held_lock(dir)) {
        auto locked = platform::is_same_file(*lock, dir / LOCK_FILE, true);
        if (!locked || !*locked) return locked;
    }
    return platform::is_same_file(tmp, dir / STATE_TMP_FILE, false);
}

// stan.json.tmp, written whole through `tmp` and flushed, moved over stan.json.
// A save that lost its lock renames nothing and removes its own temporary file.
Result<void> move_into_place(const std::filesystem::path& dir, platform::FileHandle tmp) {
    platform::injected_pause_before_rename();
    const auto ours = still_ours(dir, tmp);
    if (!ours) return fail(std::move(ours).error());
    if (!*ours) {
        remove_own_temporary(dir, tmp);
        return fail(LOCK_FILE_REMOVED);
    }
    if (auto renamed = platform::rename_replace(dir / STATE_TMP_FILE, dir / STATE_FILE); !renamed) return renamed;
    // The save is done: stan.json holds the new state. Syncing the directory keeps
    // a power cut from bringing back the old file where the system allows it, but
    // its failure (a directory its owner may write but not open, a file system
    // that cannot sync one) is not reported: the caller would take a save that
    // took effect for one that did not, and repeat it.
    platform::sync_directory(dir);
    return {};
}

// Hands the writer a buffer as its room and writes each filled piece to the
// file. After a failed write it writes nothing more and keeps the error.
class FileSink final : public json::Sink {
public:
    FileSink(platform::FileHandle file, platform::LargeBuffer& buffer) : file_(file), buffer_(buffer) {}
    std::pair<char*, char*> next_room(char* end, std::size_t) override {
        if (end != nullptr && written_) {
            const auto n = static_cast<std::size_t>(end - buffer_.data());
            written_ = platform::write_all(file_, {buffer_.data(), n});
            // The device starts on each piece while the next is made, so the
            // flush at the end waits for little more than the last one; after a
            // failed write there is nothing to start on.
            if (written_) platform::start_writeback(file_, offset_, n);
            offset_ += n;
        }
        return {buffer_.data(), buffer_.data() + buffer_.size()};
    }
    Result<void> result() && { return std::move(written_); }

private:
    platform::FileHandle file_;
    platform::LargeBuffer& buffer_;
    std::uint64_t offset_ = 0;
    Result<void> written_;
};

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
    if (handle_ == platform::NO_FILE) return;
    {
        const std::lock_guard held(held_locks_mutex);
        std::erase_if(held_locks, [&](const HeldLock& lock) { return lock.file == handle_; });
    }
    platform::close_file(std::exchange(handle_, platform::NO_FILE));
}

Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir) {
    if (auto made = platform::create_directories(dir); !made) return fail(std::move(made).error());
    for (;;) {
        auto opened = platform::open_shared_read_write(dir / LOCK_FILE);
        if (!opened) return fail(std::move(opened).error());
        DataDirLock lock(*opened);
        if (auto locked = platform::lock_exclusive(*opened); !locked)
            return fail(std::move(locked).error());  // the handle closes with lock
        // A zamek removed or replaced while this waited is locked by nobody else
        // who comes now: the lock is taken again on the one in the directory.
        auto current = platform::is_same_file(*opened, dir / LOCK_FILE, true);
        if (!current) return fail(std::move(current).error());
        if (!*current) continue;
        const std::lock_guard held(held_locks_mutex);
        held_locks.push_back({lock_key(dir), *opened});
        return lock;
    }
}

namespace {

// stan.json handed to the reader in pieces through the buffer of STREAM_BYTES:
// a large file is never held whole. Only a single token longer than a piece (a
// number or a word) makes the buffer grow, up to the file's size, and the load
// sets it back afterwards.
class FileStream final : public DocumentStream {
public:
    FileStream(platform::FileHandle file, std::uint64_t size, platform::LargeBuffer& buffer)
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

    Result<LinesBefore> lines_before(std::size_t offset) override {
        LinesBefore lines;
        char piece[1 << 16];
        for (std::size_t at = 0; at < offset;) {
            auto got = platform::read_at(file_, at, piece, std::min(sizeof piece, offset - at));
            if (!got) {
                broken_ = true;
                return fail(std::move(got).error());
            }
            if (*got == 0) break;  // the file was shortened: the load fails anyway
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

    Result<bool> grow() override {
        if (buffer_.size() > size_) return false;
        platform::LargeBuffer larger(static_cast<std::size_t>(std::min<std::uint64_t>(2 * buffer_.size(), size_ + 1)));
        if (larger.size() == 0) {
            broken_ = true;
            return fail(out_of_memory());
        }
        buffer_ = std::move(larger);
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
    // Whether the read was cut short by the system rather than by the document: a
    // larger piece that could not be had, or a read that failed while the lines
    // before an error were counted. The reader's error is then the system's text.
    bool broken() const { return broken_; }
    // The system's message for the read that failed.
    const std::string& read_error() const { return error_; }
    std::uint64_t bytes_read() const { return offset_; }

private:
    std::string_view fill() {
        while (have_ < buffer_.size() && !at_end_) {
            auto got = platform::read_at(file_, offset_, buffer_.data() + have_, buffer_.size() - have_);
            if (!got) {
                failed_ = at_end_ = true;
                error_ = std::move(got).error();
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
    platform::LargeBuffer& buffer_;
    std::size_t have_ = 0;
    std::uint64_t offset_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
    bool broken_ = false;
    std::string error_;
};

}  // namespace

namespace {

// load_state from stan.json open as `file`, handing each block to `each_block`
// as it is read.
Result<Stan> read_state(platform::FileHandle file, BlocksKept kept, const EachBlock& each_block) {
    const auto before = platform::file_identity(file);
    if (!before) return fail(NO_CHAIN);
    platform::LargeBuffer& buffer = stream_buffer();
    if (buffer.size() == 0) return fail(out_of_memory());
    FileStream stream(file, before->size, buffer);
    auto stan = state_from_json_stream(stream, kept, each_block);
    // A piece grown for a token longer than a piece is not kept.
    const auto restore = [&] {
        if (buffer.size() != STREAM_BYTES) buffer = platform::LargeBuffer(STREAM_BYTES);
    };
    if (!stan && stream.broken()) {
        restore();
        return stan;
    }
    // The reader accepts nothing but well-formed UTF-8, so only a refused document
    // needs the pass that tells bytes that are not text from a bad document.
    const bool text = stan || stream.rest_is_utf8();
    // A plain read, never a mapping: a program that ignores the lock and shortens
    // the file meanwhile must not take the reader down. What it changed during
    // the read shows in the file's size or times, and the read then counts for
    // nothing.
    const auto after = platform::file_identity(file);
    const bool same = after && *after == *before && !stream.failed() &&
                      (!stan || stream.bytes_read() == before->size);
    restore();
    if (!same || !text) return fail(NO_CHAIN);
    return stan;
}

}  // namespace

Result<Stan> load_state(const std::filesystem::path& dir, BlocksKept kept) {
    auto opened = platform::open_for_reading(dir / STATE_FILE);
    if (!opened) return fail(NO_CHAIN);
    const platform::ScopedFile file(*opened);
    const std::lock_guard held(buffers_mutex);
    return read_state(file.get(), kept, {});
}

Result<bool> state_file_present(const std::filesystem::path& dir) { return platform::name_exists(dir / STATE_FILE); }

Result<void> state_file_readable(const std::filesystem::path& dir) {
    auto opened = platform::open_for_reading(dir / STATE_FILE);
    if (!opened) return fail(std::move(opened).error());
    const platform::ScopedFile file(*opened);
    const std::lock_guard held(buffers_mutex);
    platform::LargeBuffer& buffer = stream_buffer();
    if (buffer.size() == 0) return fail(out_of_memory());
    FileStream stream(file.get(), 0, buffer);  // the size is only the reader's hint
    stream.start();
    const bool text = stream.rest_is_utf8();
    if (stream.failed()) return fail(stream.read_error());
    if (!text) return fail(NOT_UTF8);
    return {};
}

Result<void> save_state(const std::filesystem::path& dir, const Stan& stan) {
    const std::string document = state_to_json(stan);
    auto created = create_temporary(dir);
    if (!created) return fail(std::move(created).error());
    const platform::ScopedFile tmp(*created);
    if (auto written = platform::write_all(tmp.get(), document); !written) return written;
    if (auto flushed = platform::flush_to_device(tmp.get()); !flushed) return flushed;
    return move_into_place(dir, tmp.get());
}

namespace {

// rewrite_state once stan.json is open as `file` and stan.json.tmp made as
// `tmp`, up to the flush of the temporary file.
Result<void> rewrite_into(platform::FileHandle file, platform::FileHandle tmp,
                          platform::LargeBuffer& out, const EachBlock& each_block,
                          const std::function<Result<void>(Stan&)>& change) {
    FileSink sink(tmp, out);
    json::Writer writer(sink);
    writer.state_begin();
    auto stan = [&] {
        const std::lock_guard held(buffers_mutex);
        return read_state(file, BlocksKept::last, [&](const Blok& b) {
            writer.state_block(b);
            if (each_block) each_block(b);
        });
    }();
    if (!stan) return fail(std::move(stan).error());
    // The blocks kept stand in the file already, so `change` may only append
    // blocks after them and change the fields after the block list: any other
    // change would be lost, and fails the rewrite instead.
    const std::vector<Blok> written = stan->bloki;
    if (auto changed = change(*stan); !changed) return changed;
    if (stan->bloki.size() < written.size() || !std::equal(written.begin(), written.end(), stan->bloki.begin()))
        return fail(WRITTEN_BLOCK_CHANGED);
    for (std::size_t i = written.size(); i < stan->bloki.size(); ++i) writer.state_block(stan->bloki[i]);
    writer.state_end(*stan);
    if (auto done = std::move(sink).result(); !done) return done;
    return platform::flush_to_device(tmp);
}

}  // namespace

Result<void> rewrite_state(const std::filesystem::path& dir, const EachBlock& each_block,
                           const std::function<Result<void>(Stan&)>& change) {
    // stan.json is opened before stan.json.tmp is made: a stan.json that is a
    // link to the temporary name is still read from the file it led to, which
    // the new temporary file never touches.
    auto opened = platform::open_for_reading(dir / STATE_FILE);
    if (!opened) return fail(NO_CHAIN);
    platform::ScopedFile file(*opened);
    // The blocks go to stan.json.tmp as they are read, through a buffer of this
    // rewrite's own: the stream buffer holds what is being read.
    platform::LargeBuffer out(OUT_BYTES);
    if (out.size() == 0) return fail(out_of_memory());
    auto created = create_temporary(dir);
    if (!created) return fail(std::move(created).error());
    const platform::ScopedFile tmp(*created);
    auto rewritten = rewrite_into(file.get(), tmp.get(), out, each_block, change);
    if (rewritten) {
        file.close();  // a system that refuses to replace a file open elsewhere: not by this one
        rewritten = move_into_place(dir, tmp.get());
    }
    // A rewrite that did not take effect leaves no partial file behind.
    if (!rewritten) remove_own_temporary(dir, tmp.get());
    return rewritten;
}

Result<Stan> load_state_locked(const std::filesystem::path& dir, BlocksKept kept) {
    auto lock = lock_data_dir(dir);
    if (!lock) return fail(std::move(lock).error());
    return load_state(dir, kept);
}

}  // namespace morvo
