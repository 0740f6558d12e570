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
#include "ledger/storage.h"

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

// The identity of the file at this path now (no read access needed).
[[nodiscard]] Result<FileIdentity> file_identity(const std::filesystem::path& file);

// Opens an existing file for reading (shared on Windows).
[[nodiscard]] Result<FileHandle> open_for_reading(const std::filesystem::path& file);
// Reads up to n bytes where the file stands; 0 at its end. Interrupted reads are retried.
[[nodiscard]] Result<std::size_t> read_some(FileHandle file, char* into, std::size_t n);
// The identity of an open file.
[[nodiscard]] Result<FileIdentity> open_file_identity(FileHandle file);

// Asks for huge pages behind the whole 2 MiB pages inside [p, p + n), so a large
// array filled front to back takes one fault per 2 MiB. Advice only; no effect on
// systems without it.
void advise_huge_pages(void* p, std::size_t n) noexcept;

// Makes room at the heap's top for about `bytes` of small allocations to come,
// backed by huge pages, so that filling them costs a few faults instead of one
// per 4 KiB page; release_heap_reserve lets the heap shrink back as usual. Only
// speed depends on it; systems without it do nothing.
void reserve_heap(std::size_t bytes) noexcept;
void release_heap_reserve() noexcept;

// Nanoseconds since 1970 on the clock that stamps files' change times.
[[nodiscard]] std::int64_t file_clock_now_ns();

// A buffer for file reads that is kept between reads, so that a file read
// again and again lands in memory that is already mapped. Large buffers are
// backed by huge pages where the system offers them. The content is not wiped:
// use read_whole_file for secrets.
class ReadBuffer {
public:
    ReadBuffer() = default;
    ReadBuffer(ReadBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          capacity_(std::exchange(other.capacity_, 0)),
          size_(std::exchange(other.size_, 0)) {}
    ReadBuffer& operator=(ReadBuffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            capacity_ = std::exchange(other.capacity_, 0);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer() { release(); }

    // The bytes of the last successful read; empty after a failed one.
    std::string_view text() const { return {data_, size_}; }
    std::size_t capacity() const { return capacity_; }

    // Room for at least n bytes at data(), for a caller that reads into the
    // buffer itself; the old content is not kept, and text() is empty.
    [[nodiscard]] bool reserve(std::size_t n) noexcept;
    char* data() { return data_; }

private:
    friend Result<FileIdentity> read_whole_file_into(const std::filesystem::path& file, ReadBuffer& buffer);
    void release() noexcept;
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// Reads the whole file into the buffer with plain reads and returns the identity
// of what was read. A file that changes while it is read (another size at the
// end than at the start, or other times) fails with FILE_CHANGED_WHILE_READ, so
// a reader never gets bytes from two versions of it.
[[nodiscard]] Result<FileIdentity> read_whole_file_into(const std::filesystem::path& file, ReadBuffer& buffer);
inline constexpr const char* FILE_CHANGED_WHILE_READ = "the file changed while it was read";

// The system's error code for memory that could not be had (ENOMEM,
// ERROR_NOT_ENOUGH_MEMORY).
[[nodiscard]] int out_of_memory_code() noexcept;

// Whether the file holds exactly these bytes now: read again in small pieces
// and compared. For a file changed so shortly before it was read that a change
// during the read might have kept its times.
[[nodiscard]] bool file_holds(const std::filesystem::path& file, std::string_view expected);

// Creates a file for writing, truncating an existing one. A link, or anything
// else than a plain file, of that name is replaced, never written through.
[[nodiscard]] Result<FileHandle> create_truncate(const std::filesystem::path& file);

// Writes all of data, retrying interrupted writes. A write that accepts no bytes
// fails with "failed to write whole buffer".
[[nodiscard]] Result<void> write_all(FileHandle file, std::string_view data);

// Writes all of text to the process's standard output, after anything stdio
// still holds for it, so the order of the output is kept; unbuffered, and
// failing as write_all does. On Windows each LF goes out as CR LF, the line end
// of the system's text output.
[[nodiscard]] Result<void> write_standard_output(std::string_view text);

// Writes text to the process's standard error stream, at once. On Windows this
// and write_standard_output write to a console as UTF-16 text, so every letter
// shows whatever the console's code page; files and pipes get the UTF-8 bytes.
void write_standard_error(std::string_view text);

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
    int identity = 0;                    // file_identity
    // Called between the reads of read_whole_file_into, after this many bytes
    // (tests change the file there); nullptr: never.
    void (*during_read)() = nullptr;
    std::size_t during_read_after = 0;
    // When nonzero, how long before a read a file's last change must lie for its
    // version to count as settled (instead of the 3 s that covers coarse clocks).
    std::int64_t settle_ns = 0;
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
