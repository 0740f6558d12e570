// The system calls of the library on POSIX systems (Linux: open-file-description
// record locks, flock and getrandom).
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/random.h>
#endif

#include "ledger/random.h"
#include "ledger/standard_output.h"
#include "platform.h"
#include "platform_shared.h"
#include "ledger/unicode_space.h"

namespace morvo::platform {

namespace {

// strerror_r is the GNU variant (returns the text) or the XSI one (returns 0
// and fills the buffer), depending on the C library.
[[maybe_unused]] const char* strerror_text(char* result, const char*) { return result; }
[[maybe_unused]] const char* strerror_text(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;
}

int fd_of(FileHandle file) { return static_cast<int>(file); }

bool names_directory(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir, and once the directory is made, a sync of the directory that holds it:
// the new name is then on the disk, and a power cut cannot take away a directory
// that later saves wrote into. dir/.. is that directory, since dir was just made
// and is no link.
bool make_directory(const std::filesystem::path& dir, mode_t mode) {
    const std::filesystem::path holder = dir / "..";
    if (::mkdir(dir.c_str(), mode) != 0) return false;
    sync_directory(holder);
    return true;
}

// Like mkdir -p: on a missing parent, the parent is made first (with the usual
// mode), then this one with the given mode.
Result<void> make_directories(const std::filesystem::path& dir, mode_t mode) {
    if (dir.empty()) return {};
    if (make_directory(dir, mode)) return {};
    int err = errno;
    if (err == ENOENT) {
        std::filesystem::path parent = dir.parent_path();
        if (!parent.empty() && parent != dir) {
            if (auto made = make_directories(parent, 0777); !made) return made;
            if (make_directory(dir, mode)) return {};
            err = errno;
        }
    }
    if (names_directory(dir)) return {};
    return os_failure(err);
}

Result<FileHandle> open_file(const std::filesystem::path& file, int flags) {
    for (;;) {
        int fd = ::open(file.c_str(), flags | O_CLOEXEC, 0666);
        if (fd >= 0) return FileHandle{fd};
        if (errno != EINTR) return os_failure(errno);
    }
}

FileIdentity identity_of(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.index = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    id.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return id;
}

Result<FileIdentity> fstat_identity(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return os_failure(errno);
    return identity_of(st);
}

}  // namespace

Result<FileHandle> open_for_reading(const std::filesystem::path& file) {
    if (int code = fault_injection.read) return os_failure(code);
    // O_NONBLOCK: a fifo or a device of this name is opened at once instead of
    // waiting for a writer, and then refused; on a plain file the flag changes nothing.
    auto opened = open_file(file, O_RDONLY | O_NONBLOCK);
    if (!opened) return opened;
    struct stat st;
    const int err = ::fstat(fd_of(*opened), &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : -1;
    if (err == 0) return opened;
    ::close(fd_of(*opened));
    if (err > 0) return os_failure(err);
    if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
    return fail(NOT_A_REGULAR_FILE);
}

Result<std::size_t> read_at(FileHandle file, std::uint64_t offset, char* into, std::size_t n) {
    if (int code = fault_injection.read_at) return os_failure(code);
    n = injected_read_limit(offset, n);
    for (;;) {
        const ssize_t got = ::pread(fd_of(file), into, std::min<std::size_t>(n, SSIZE_MAX), static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return os_failure(errno);
    }
}

Result<FileIdentity> file_identity(FileHandle file) { return fstat_identity(fd_of(file)); }

namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
}

int out_of_memory_code() noexcept { return ENOMEM; }

void advise_huge_pages(void* p, std::size_t n) noexcept {
#ifdef MADV_HUGEPAGE
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + n) / HUGE_PAGE * HUGE_PAGE;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

SecretPages map_secret_pages(std::size_t size) noexcept {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return {};
#ifdef MADV_DONTDUMP
    ::madvise(p, size, MADV_DONTDUMP);
#endif
    return {p, ::mlock(p, size) == 0};
}

bool close_process_memory() noexcept {
    const rlimit no_core{0, 0};
    const bool no_core_file = ::setrlimit(RLIMIT_CORE, &no_core) == 0;
#if defined(__linux__)
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && no_core_file;
#else
    return false;  // no way to refuse ptrace to the same user here
#endif
}

std::string os_error_text(int code) {
    char buffer[256] = "";
    const char* message = strerror_text(strerror_r(code, buffer, sizeof buffer), buffer);
    std::string text = message != nullptr && *message != '\0'
                           ? std::string(message)
                           : "Unknown error " + std::to_string(code);
    return text + " (os error " + std::to_string(code) + ")";
}

Result<void> create_directories(const std::filesystem::path& dir) {
    if (int code = fault_injection.create_directories) return os_failure(code);
    // The data directory holds the key: only its owner may list or enter it.
    return make_directories(dir, 0700);
}

Result<FileHandle> open_shared_read_write(const std::filesystem::path& file) {
    if (int code = fault_injection.open_shared) return os_failure(code);
    return open_file(file, O_RDWR | O_CREAT);
}

Result<void> lock_exclusive(FileHandle file) {
    if (int code = fault_injection.lock) return os_failure(code);
    // Two kinds of lock, so that every kind of holder is waited for: a record
    // lock on the whole file (offset 0, length 0: to the end of any file), which
    // excludes record locks of either owner (the process, or the open file, the
    // kind the Windows programs under Wine take), and a flock, which scripts take
    // (flock(1)) and which record locks do not see. Both are owned by the open
    // file description, like the Windows lock by its handle, and always taken in
    // this order, so two holders of ours never wait for each other crosswise.
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    while (::fcntl(fd_of(file), F_OFD_SETLKW, &whole) != 0) {
        if (errno != EINTR) return os_failure(errno);
    }
    while (::flock(fd_of(file), LOCK_EX) != 0) {
        if (errno != EINTR) return os_failure(errno);
    }
    return {};
}

void close_file(FileHandle file) noexcept {
    if (file != NO_FILE) ::close(fd_of(file));
}

Result<FileHandle> create_exclusive(const std::filesystem::path& file) {
    if (int code = fault_injection.create) return os_failure(code);
    // Whatever bears the name goes first: a file left by an earlier save, a link
    // (removed itself, never its target), a directory if it is empty, a fifo; a
    // directory that holds files fails the creation.
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0) {
        const int removed = S_ISDIR(st.st_mode) ? ::rmdir(file.c_str()) : ::unlink(file.c_str());
        if (removed != 0 && errno != ENOENT) return os_failure(errno);
    }
    // O_EXCL with O_NOFOLLOW: a name that appears meanwhile, a link too, fails
    // the creation instead of being written through.
    return open_file(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
}

namespace {

// The device and inode a name leads to (through a link when follow_link), or
// nothing when there is no such file.
Result<std::optional<std::pair<dev_t, ino_t>>> file_at(const std::filesystem::path& path, bool follow_link) {
    struct stat st;
    if ((follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return os_failure(errno);
    }
    return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

Result<bool> leads_to(const std::filesystem::path& linked, const std::filesystem::path& file) {
    auto a = file_at(linked, true);
    if (!a) return fail(std::move(a).error());
    if (!*a) return false;
    auto b = file_at(file, false);
    if (!b) return fail(std::move(b).error());
    return *b && **a == **b;
}

Result<bool> is_same_file(FileHandle file, const std::filesystem::path& path, bool follow_link) {
    struct stat open_st;
    if (::fstat(fd_of(file), &open_st) != 0) return os_failure(errno);
    auto named = file_at(path, follow_link);
    if (!named) return fail(std::move(named).error());
    return *named && **named == std::pair{open_st.st_dev, open_st.st_ino};
}

Result<void> write_all(FileHandle file, std::string_view data) {
    if (int code = fault_injection.write) return os_failure(code);
    while (!data.empty()) {
        std::size_t chunk = std::min<std::size_t>(data.size(), SSIZE_MAX);
        if (fault_injection.max_write_chunk != 0)
            chunk = std::min(chunk, fault_injection.max_write_chunk);
        ssize_t n;
        if (write_stalls()) {
            n = 0;
        } else if (write_interrupted()) {
            n = -1;
            errno = EINTR;
        } else {
            n = ::write(fd_of(file), data.data(), chunk);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) return fail("failed to write whole buffer");
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}



void start_writeback([[maybe_unused]] FileHandle file, [[maybe_unused]] std::uint64_t offset,
                     [[maybe_unused]] std::uint64_t length) noexcept {
    if (fault_injection.during_writeback != nullptr) fault_injection.during_writeback();
#if defined(__linux__)
    ::sync_file_range(fd_of(file), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#endif
}

Result<void> flush_to_device(FileHandle file) {
    if (int code = fault_injection.flush) return os_failure(code);
    while (::fsync(fd_of(file)) != 0) {
        if (errno != EINTR) return os_failure(errno);
    }
    return {};
}

Result<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (int code = fault_injection.rename) return os_failure(code);
    if (::rename(from.c_str(), to.c_str()) != 0) return os_failure(errno);
    return {};
}

void sync_directory(const std::filesystem::path& dir) noexcept {
    if (fault_injection.sync_directory != 0) return;
    int fd;
    do fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    // A file system that cannot sync a directory (EINVAL) has nothing more to do.
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}


Result<FileHandle> create_private_new(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return os_failure(errno);
    // The mode given to open is narrowed by the umask; this one is exact.
    if (::fchmod(fd, 0600) != 0) {
        const int err = errno;
        ::close(fd);
        return os_failure(err);
    }
    return FileHandle{fd};
}

Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(__linux__)
    int moved = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (moved == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return os_failure(errno);
#endif
    // A file system without no-replace renames: a hard link refuses to replace too.
    if (::link(from.c_str(), to.c_str()) != 0) return os_failure(errno);
    ::unlink(from.c_str());
    return {};
}

Result<bool> name_exists(const std::filesystem::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return os_failure(errno);
}

Result<void> remove_file(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return os_failure(errno);
    return {};
}

}  // namespace morvo::platform

namespace morvo {

Result<void> os_random_bytes(std::span<std::uint8_t> out) {
    if (auto injected = platform::injected_random_failure(out); !injected) return injected;
    std::size_t done = 0;
    while (done < out.size()) {
#if defined(__linux__)
        ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            wipe(out.data(), out.size());
            return platform::os_failure(err);
        }
        done += static_cast<std::size_t>(n);  // a short read goes on from where it stopped
#else
        std::size_t chunk = std::min<std::size_t>(out.size() - done, 256);
        if (::getentropy(out.data() + done, chunk) != 0) {
            int err = errno;
            wipe(out.data(), out.size());
            return platform::os_failure(err);
        }
        done += chunk;
#endif
    }
    return {};
}

Result<void> write_standard_output(std::string_view text) {
    if (std::fflush(stdout) != 0) return platform::os_failure(errno);
    return platform::write_all(STDOUT_FILENO, text);
}

void write_standard_error(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void ignore_broken_pipe() noexcept { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace morvo

