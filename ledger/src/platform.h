// The operating system's services that the library uses. platform_posix.cpp and
// platform_windows.cpp implement them; the build picks one. Nothing else calls
// the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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
// (mode 0700 on POSIX), the parents get the usual mode.
[[nodiscard]] Result<void> create_directories(const std::filesystem::path& dir);

// Opens a file for reading and writing, creating it if missing, never truncating.
// Others may open, read, write and delete it meanwhile.
[[nodiscard]] Result<FileHandle> open_shared_read_write(const std::filesystem::path& file);

// Waits without limit for an exclusive lock on the whole of the file.
[[nodiscard]] Result<void> lock_exclusive(FileHandle file);

// Closes the file (which also drops any lock held through it). Accepts NO_FILE.
void close_file(FileHandle file) noexcept;

// The whole content of a file, read into a buffer sized from the file's length.
// A buffer outgrown by a file that grows meanwhile is wiped before it is freed,
// so a secret that the caller wipes after use leaves no copy behind.
[[nodiscard]] Result<std::string> read_whole_file(const std::filesystem::path& file);

// A read-only mapping of a whole file, released when this handle dies. Used for
// stan.json under the data directory's lock: every writer replaces that file by a
// rename and never rewrites it in place, so the mapped bytes cannot change.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept
        : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    MappedFile& operator=(MappedFile&& other) noexcept {
        if (this != &other) {
            release();
            base_ = std::exchange(other.base_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() { release(); }

    std::string_view text() const {
        return size_ == 0 ? std::string_view() : std::string_view(static_cast<const char*>(base_), size_);
    }

private:
    friend Result<MappedFile> map_whole_file(const std::filesystem::path& file);
    void release() noexcept;
    void* base_ = nullptr;
    std::size_t size_ = 0;
};

// Maps the file's whole content (an empty file gives empty text). Reading a large
// file this way costs no copy and no fresh zeroed buffer.
[[nodiscard]] Result<MappedFile> map_whole_file(const std::filesystem::path& file);

// Creates a file for writing, truncating an existing one. A link, or anything
// else than a plain file, of that name is replaced, never written through.
[[nodiscard]] Result<FileHandle> create_truncate(const std::filesystem::path& file);

// Writes all of data, retrying interrupted writes. A write that accepts no bytes
// fails with "failed to write whole buffer".
[[nodiscard]] Result<void> write_all(FileHandle file, std::string_view data);

// Flushes the file's data to its storage device.
[[nodiscard]] Result<void> flush_to_device(FileHandle file);

// Renames from over to in one step, replacing an existing to.
[[nodiscard]] Result<void> rename_replace(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

// Makes a rename inside dir durable (fsync of the directory on POSIX; Windows
// needs no such step). A save treats its failure as a missed chance only.
[[nodiscard]] Result<void> sync_directory(const std::filesystem::path& dir);

// Creates a new file for writing that only its owner may read or write. Fails if
// the name is taken, by a link too (which is never followed).
[[nodiscard]] Result<FileHandle> create_private_new(const std::filesystem::path& file);

// Renames from to `to` unless `to` exists; an existing `to` is kept and the rename
// fails.
[[nodiscard]] Result<void> rename_no_replace(const std::filesystem::path& from,
                                             const std::filesystem::path& to);

// Removes a file (a link itself, never its target). A missing file is no error.
[[nodiscard]] Result<void> remove_file(const std::filesystem::path& file);

// Makes a write to a closed pipe fail with an error instead of ending the program
// by a signal (POSIX). Windows has no such signal: the write fails already.
void ignore_broken_pipe() noexcept;

// Test hooks: a step whose code is nonzero fails with that system error code
// without calling the system, so tests can check what a failure leaves behind.
// Production code never sets them.
struct FaultInjection {
    int create_directories = 0;
    int open_shared = 0;
    int lock = 0;
    int read = 0;
    int create = 0;
    int write = 0;
    int write_stalls_after = -1;         // after this many writes, writes take 0 bytes; -1: never
    int write_interruptions = 0;         // this many writes are interrupted first (POSIX)
    std::size_t max_write_chunk = 0;     // a write takes at most this many bytes; 0: no limit
    int flush = 0;
    int rename = 0;
    int sync_directory = 0;
    int random = 0;
};
inline FaultInjection fault_injection;

}  // namespace morvo::platform
