// The operating system's services that the library uses. platform_posix.cpp and
// platform_windows.cpp implement them; the build picks one. Nothing else calls
// the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "ledger/result.h"

namespace morvo::platform {

// An open file: a descriptor on POSIX, a HANDLE on Windows. -1 is none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle NO_FILE = -1;

// "<the system's message> (os error N)" for a system error code (errno, or
// GetLastError on Windows).
[[nodiscard]] std::string os_error_text(int code);

// Creates dir and any missing parents. An existing directory is not an error and
// keeps its mode; a directory made for dir itself is open to its owner alone
// (mode 0700 on POSIX), the parents get the usual mode. Each directory made is
// made durable in the one that holds it (sync_directory).
[[nodiscard]] Result<void> create_directories(const std::filesystem::path& dir);

// Opens a file for reading and writing, creating it if missing, never truncating.
// Others may open, read, write and delete it meanwhile.
[[nodiscard]] Result<FileHandle> open_shared_read_write(const std::filesystem::path& file);

// Waits without limit for an exclusive lock on the whole of the file. On POSIX
// both a record lock and a flock, in that order, so that a holder of either kind
// is waited for.
[[nodiscard]] Result<void> lock_exclusive(FileHandle file);

// Closes the file (which also drops any lock held through it). Accepts NO_FILE.
void close_file(FileHandle file) noexcept;

// An open file that is closed when this goes out of scope, on every way out.
class ScopedFile {
public:
    explicit ScopedFile(FileHandle file) noexcept : file_(file) {}
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    ~ScopedFile() { close_file(file_); }
    [[nodiscard]] FileHandle get() const noexcept { return file_; }
    // Closes the file now.
    void close() noexcept { close_file(std::exchange(file_, NO_FILE)); }

private:
    FileHandle file_;
};

// A large read or write buffer from the heap, not zeroed: nothing (nullptr) when
// there is no memory. Huge pages do not pay here: pieces large enough for them
// read more slowly than the stream's small ones (bench/stream_choices.sh).
[[nodiscard]] inline char* allocate_buffer(std::size_t size) noexcept;
inline void release_buffer(char* data) noexcept { delete[] data; }

// size() is the size asked for, 0 when no memory could be had.
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t size) noexcept : size_(size), data_(allocate_buffer(size)) {
        if (data_ == nullptr) size_ = 0;
    }
    LargeBuffer(LargeBuffer&& other) noexcept
        : size_(std::exchange(other.size_, 0)), data_(std::exchange(other.data_, nullptr)) {}
    LargeBuffer& operator=(LargeBuffer&& other) noexcept {
        if (this != &other) {
            release_buffer(data_);
            size_ = std::exchange(other.size_, 0);
            data_ = std::exchange(other.data_, nullptr);
        }
        return *this;
    }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    ~LargeBuffer() { release_buffer(data_); }

    [[nodiscard]] char* data() noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }

private:
    std::size_t size_ = 0;
    char* data_ = nullptr;
};

// The system's error code for memory that could not be had (ENOMEM,
// ERROR_NOT_ENOUGH_MEMORY).
[[nodiscard]] int out_of_memory_code() noexcept;

// Asks for huge pages behind the whole 2 MiB pages inside [p, p + n), so that
// a large buffer written front to back takes one page fault per 2 MiB instead
// of one per 4 KiB. Advice only: systems without it do nothing.
void advise_huge_pages(void* p, std::size_t n) noexcept;

// What tells one version of a file from another: the file itself (device and
// index) and its size and modification and change times in nanoseconds. A file
// replaced by a rename gets a new index; an edit in place changes the times.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Opens an existing plain file for reading (shared on Windows), never waiting:
// a fifo, a device or a directory of that name fails at once, a directory with
// the system's EISDIR, the others with NOT_A_REGULAR_FILE.
[[nodiscard]] Result<FileHandle> open_for_reading(const std::filesystem::path& file);
inline constexpr const char* NOT_A_REGULAR_FILE = "not a regular file";
// Reads up to n bytes from the given offset; 0 at the file's end. Interrupted
// reads are retried.
[[nodiscard]] Result<std::size_t> read_at(FileHandle file, std::uint64_t offset, char* into, std::size_t n);
// The identity of an open file.
[[nodiscard]] Result<FileIdentity> file_identity(FileHandle file);

// Creates a new file for writing, never one that another writer may have open:
// whatever bears the name (a file, a link, an empty directory) is removed first,
// and the file is then created exclusively, so a name that appears meanwhile
// fails the creation. A link is never written through.
[[nodiscard]] Result<FileHandle> create_exclusive(const std::filesystem::path& file);

// Whether `linked`, a link followed, leads to the file that `file` names (file
// itself is not followed): a link or a second name for it. False when either
// name is missing.
[[nodiscard]] Result<bool> leads_to(const std::filesystem::path& linked, const std::filesystem::path& file);

// Whether path names the open file itself now (the same device and file index).
// follow_link: a link at path counts for the file it leads to; otherwise for
// itself. False when nothing bears the name.
[[nodiscard]] Result<bool> is_same_file(FileHandle file, const std::filesystem::path& path, bool follow_link);

// Writes all of data, retrying interrupted writes. A write that accepts no bytes
// fails with "failed to write whole buffer".
[[nodiscard]] Result<void> write_all(FileHandle file, std::string_view data);

// Starts writing the given range of the file to its storage device, without
// waiting: a flush that follows has less left to wait for. Advice only; systems
// without it do nothing.
void start_writeback(FileHandle file, std::uint64_t offset, std::uint64_t length) noexcept;

// Flushes the file's data to its storage device.
[[nodiscard]] Result<void> flush_to_device(FileHandle file);

// Renames from over to in one step, replacing an existing to.
[[nodiscard]] Result<void> rename_replace(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

// Makes a rename or a new name inside dir durable (fsync of the directory on
// POSIX; Windows needs no such step). Its failure is a missed chance only and is
// not reported: every caller has made its change by then, and must not take it
// for one that failed.
void sync_directory(const std::filesystem::path& dir) noexcept;

// Creates a new file for writing that only its owner may read or write. Fails if
// the name is taken, by a link too (which is never followed).
[[nodiscard]] Result<FileHandle> create_private_new(const std::filesystem::path& file);

// Renames from to `to` unless `to` exists; an existing `to` is kept and the rename
// fails.
[[nodiscard]] Result<void> rename_no_replace(const std::filesystem::path& from,
                                             const std::filesystem::path& to);

// Whether anything has this name: a file, a directory, a link (even one that
// leads nowhere). Fails when the name cannot be looked at.
[[nodiscard]] Result<bool> name_exists(const std::filesystem::path& path);

// Removes a file (a link itself, never its target). A missing file is no error.
[[nodiscard]] Result<void> remove_file(const std::filesystem::path& file);

// Fresh zeroed pages for secrets, size bytes (a whole number of pages), left
// out of core dumps and, where the system lets the process, locked in RAM so
// that they are never written to swap. base is nullptr when no pages could be
// had at all.
struct SecretPages {
    void* base = nullptr;
    bool locked = false;
};
[[nodiscard]] SecretPages map_secret_pages(std::size_t size) noexcept;

// Closes this process's memory to the other processes of the same user. Linux:
// not dumpable, which refuses them ptrace and /proc/PID/mem and writes no core
// file, and a core file size limit of 0 besides. Windows: an access list on the
// process that lets them only see it, wait for it and end it. False when the
// system refused.
[[nodiscard]] bool close_process_memory() noexcept;

// Test hooks: a step whose code is nonzero fails with that system error code
// without calling the system, so tests can check what a failure leaves behind.
// Only the tests' build of the library (MORVO_TEST_HOOKS) can set them; in every
// other build they are constants that are never set, and the checks fall away.
struct FaultInjection {
    int create_directories = 0;
    int open_shared = 0;
    int lock = 0;
    int read = 0;
    int read_at = 0;  // every read_at fails with it (checked before during_read runs)
    // Called once by read_at before it reads at this offset (tests change the
    // file there), and free to set itself again for a later one; nullptr: never.
    void (*during_read)() = nullptr;
    std::size_t during_read_after = 0;
    int create = 0;
    int write = 0;
    int write_stalls_after = -1;         // after this many writes, writes take 0 bytes; -1: never
    int write_interruptions = 0;         // this many writes are interrupted first (POSIX)
    std::size_t max_write_chunk = 0;     // a write takes at most this many bytes; 0: no limit
    void (*during_writeback)() = nullptr;  // called by each start_writeback
    int flush = 0;
    // Called once by a save after its flush, before it checks its lock and moves
    // the file into place (tests run another writer there); nullptr: never.
    void (*before_rename)() = nullptr;
    int rename = 0;
    int sync_directory = 0;
    int random = 0;
    int allocate_buffer = 0;  // nonzero: allocate_buffer has no memory
};
#ifdef MORVO_TEST_HOOKS
inline FaultInjection fault_injection;
#else
inline constexpr FaultInjection fault_injection{};
#endif

inline char* allocate_buffer(std::size_t size) noexcept {
    if (fault_injection.allocate_buffer != 0) return nullptr;
    return new (std::nothrow) char[size];
}

// Runs the before_rename test hook, once.
inline void injected_pause_before_rename() {
#ifdef MORVO_TEST_HOOKS
    if (auto hook = std::exchange(fault_injection.before_rename, nullptr)) hook();
#endif
}

}  // namespace morvo::platform
