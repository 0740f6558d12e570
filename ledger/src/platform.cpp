// The system calls of the library: a POSIX half (Linux, with flock and
// getrandom) and a Windows half (LockFileEx, MoveFileExW, BCryptGenRandom).
#include "platform.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "ledger/random.h"
#include "unicode_space.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>
#else
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif
#endif

namespace morvo::platform {

namespace {

// memset through a volatile pointer, so the compiler cannot drop a wipe of a
// buffer that is freed right after.
void* (*const volatile memset_volatile)(void*, int, std::size_t) = std::memset;

void wipe(void* p, std::size_t n) noexcept {
    if (n != 0) memset_volatile(p, 0, n);
}

Failure os_failure(int code) { return fail(os_error_text(code)); }

// The write_stalls_after test hook: counts writes down to the stalled ones.
bool write_stalls() {
    int& left = fault_injection.write_stalls_after;
    if (left < 0) return false;
    if (left == 0) return true;
    --left;
    return false;
}

// Doubles a read buffer, wiping the old allocation: the file may be a secret.
void grow(std::string& buffer) {
    std::string bigger(std::max<std::size_t>(buffer.size() * 2, 4096), '\0');
    std::memcpy(bigger.data(), buffer.data(), buffer.size());
    wipe(buffer.data(), buffer.size());
    buffer.swap(bigger);
}

}  // namespace

MappedFile::MappedFile(MappedFile&& other) noexcept : base_(other.base_), size_(other.size_) {
    other.base_ = nullptr;
    other.size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

#ifndef _WIN32
// ---------------------------------------------------------------- POSIX half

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

// Like mkdir -p: on a missing parent, the parent is made first, then this one.
Result<void> make_directories(const std::filesystem::path& dir) {
    if (dir.empty()) return {};
    if (::mkdir(dir.c_str(), 0777) == 0) return {};
    int err = errno;
    if (err == ENOENT) {
        std::filesystem::path parent = dir.parent_path();
        if (!parent.empty() && parent != dir) {
            if (auto made = make_directories(parent); !made) return made;
            if (::mkdir(dir.c_str(), 0777) == 0) return {};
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

}  // namespace

void MappedFile::release() noexcept {
    if (base_ != nullptr) ::munmap(base_, size_);
    base_ = nullptr;
    size_ = 0;
}

Result<MappedFile> map_whole_file(const std::filesystem::path& file) {
    if (int code = fault_injection.read) return os_failure(code);
    auto opened = open_file(file, O_RDONLY);
    if (!opened) return fail(std::move(opened).error());
    const int fd = fd_of(*opened);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return os_failure(err);
    }
    MappedFile mapped;
    if (st.st_size > 0) {
        // No MAP_POPULATE: the kernel maps cached pages in batches as the reader
        // walks forward, which measured faster than populating up front.
        void* base = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (base == MAP_FAILED) {
            int err = errno;
            ::close(fd);
            return os_failure(err);
        }
        mapped.base_ = base;
        mapped.size_ = static_cast<std::size_t>(st.st_size);
    }
    ::close(fd);
    return mapped;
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
    return make_directories(dir);
}

Result<FileHandle> open_shared_read_write(const std::filesystem::path& file) {
    if (int code = fault_injection.open_shared) return os_failure(code);
    return open_file(file, O_RDWR | O_CREAT);
}

Result<void> lock_exclusive(FileHandle file) {
    if (int code = fault_injection.lock) return os_failure(code);
    while (::flock(fd_of(file), LOCK_EX) != 0) {
        if (errno != EINTR) return os_failure(errno);
    }
    return {};
}

void close_file(FileHandle file) noexcept {
    if (file != NO_FILE) ::close(fd_of(file));
}

Result<std::string> read_whole_file(const std::filesystem::path& file) {
    if (int code = fault_injection.read) return os_failure(code);
    auto opened = open_file(file, O_RDONLY);
    if (!opened) return fail(std::move(opened).error());
    const int fd = fd_of(*opened);
    struct stat st;
    std::size_t hint = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    // One byte more than the length, so the end of the file is seen without growing.
    std::string content(hint + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == content.size()) grow(content);
        ssize_t n = ::read(fd, content.data() + length, content.size() - length);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            wipe(content.data(), content.size());
            return os_failure(err);
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    content.resize(length);
    return content;
}

Result<FileHandle> create_truncate(const std::filesystem::path& file) {
    if (int code = fault_injection.create) return os_failure(code);
    return open_file(file, O_WRONLY | O_CREAT | O_TRUNC);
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
        } else if (fault_injection.write_interruptions > 0) {
            --fault_injection.write_interruptions;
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

Result<void> sync_directory(const std::filesystem::path& dir) {
    if (int code = fault_injection.sync_directory) return os_failure(code);
    auto opened = open_file(dir, O_RDONLY | O_DIRECTORY);
    if (!opened) return fail(std::move(opened).error());
    int err = 0;
    while (::fsync(fd_of(*opened)) != 0) {
        if (errno == EINTR) continue;
        // EINVAL: this file system cannot sync a directory; nothing more to do.
        if (errno != EINVAL) err = errno;
        break;
    }
    ::close(fd_of(*opened));
    if (err != 0) return os_failure(err);
    return {};
}

}  // namespace morvo::platform

namespace morvo {

Result<void> os_random_bytes(std::span<std::uint8_t> out) {
    using platform::fault_injection;
    if (int code = fault_injection.random) {
        platform::wipe(out.data(), out.size());
        return platform::os_failure(code);
    }
    std::size_t done = 0;
    while (done < out.size()) {
#if defined(__linux__)
        ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            platform::wipe(out.data(), out.size());
            return platform::os_failure(err);
        }
        done += static_cast<std::size_t>(n);  // a short read goes on from where it stopped
#else
        std::size_t chunk = std::min<std::size_t>(out.size() - done, 256);
        if (::getentropy(out.data() + done, chunk) != 0) {
            int err = errno;
            platform::wipe(out.data(), out.size());
            return platform::os_failure(err);
        }
        done += chunk;
#endif
    }
    return {};
}

}  // namespace morvo

#else
// -------------------------------------------------------------- Windows half

namespace {

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle file_of(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

Failure last_error() { return os_failure(static_cast<int>(::GetLastError())); }

bool names_directory(const std::filesystem::path& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<void> make_directories(const std::filesystem::path& dir) {
    if (dir.empty()) return {};
    if (::CreateDirectoryW(dir.c_str(), nullptr)) return {};
    DWORD err = ::GetLastError();
    if (err == ERROR_PATH_NOT_FOUND) {
        std::filesystem::path parent = dir.parent_path();
        if (!parent.empty() && parent != dir) {
            if (auto made = make_directories(parent); !made) return made;
            if (::CreateDirectoryW(dir.c_str(), nullptr)) return {};
            err = ::GetLastError();
        }
    }
    if (names_directory(dir)) return {};
    return os_failure(static_cast<int>(err));
}

// Every file is opened shared for reading, writing and deleting, so the node
// tool can open, replace or remove it meanwhile.
Result<FileHandle> open_file(const std::filesystem::path& file, DWORD access, DWORD disposition) {
    HANDLE h = ::CreateFileW(file.c_str(), access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    return file_of(h);
}

}  // namespace

void MappedFile::release() noexcept {
    if (base_ != nullptr) ::UnmapViewOfFile(base_);
    base_ = nullptr;
    size_ = 0;
}

Result<MappedFile> map_whole_file(const std::filesystem::path& file) {
    if (int code = fault_injection.read) return os_failure(code);
    auto opened = open_file(file, GENERIC_READ, OPEN_EXISTING);
    if (!opened) return fail(std::move(opened).error());
    HANDLE h = handle_of(*opened);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size)) {
        Failure failure = last_error();
        ::CloseHandle(h);
        return failure;
    }
    MappedFile mapped;
    if (size.QuadPart > 0) {
        // The view keeps the mapping alive; both handles can go at once.
        HANDLE mapping = ::CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
        void* base = mapping != nullptr ? ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
        if (base == nullptr) {
            Failure failure = last_error();
            if (mapping != nullptr) ::CloseHandle(mapping);
            ::CloseHandle(h);
            return failure;
        }
        ::CloseHandle(mapping);
        mapped.base_ = base;
        mapped.size_ = static_cast<std::size_t>(size.QuadPart);
    }
    ::CloseHandle(h);
    return mapped;
}

std::string os_error_text(int code) {
    wchar_t buffer[2048];
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(code), 0, buffer, 2048, nullptr);
    std::string message;
    if (n > 0) {
        int size = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0,
                                         nullptr, nullptr);
        message.resize(static_cast<std::size_t>(std::max(size, 0)));
        ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), message.data(), size,
                              nullptr, nullptr);
        // The system's messages end in CR LF.
        while (std::size_t s = unicode_space_before(message, message.size()))
            message.resize(message.size() - s);
    } else {
        message = "OS Error " + std::to_string(code);
    }
    return message + " (os error " + std::to_string(code) + ")";
}

Result<void> create_directories(const std::filesystem::path& dir) {
    if (int code = fault_injection.create_directories) return os_failure(code);
    return make_directories(dir);
}

Result<FileHandle> open_shared_read_write(const std::filesystem::path& file) {
    if (int code = fault_injection.open_shared) return os_failure(code);
    return open_file(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
}

Result<void> lock_exclusive(FileHandle file) {
    if (int code = fault_injection.lock) return os_failure(code);
    // The whole possible range: offset 0 in the OVERLAPPED, both length words all ones.
    OVERLAPPED overlapped{};
    if (!::LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                      &overlapped))
        return last_error();
    return {};
}

void close_file(FileHandle file) noexcept {
    if (file != NO_FILE) ::CloseHandle(handle_of(file));
}

Result<std::string> read_whole_file(const std::filesystem::path& file) {
    if (int code = fault_injection.read) return os_failure(code);
    auto opened = open_file(file, GENERIC_READ, OPEN_EXISTING);
    if (!opened) return fail(std::move(opened).error());
    HANDLE h = handle_of(*opened);
    LARGE_INTEGER size{};
    std::size_t hint = ::GetFileSizeEx(h, &size) && size.QuadPart > 0
                           ? static_cast<std::size_t>(size.QuadPart)
                           : 0;
    std::string content(hint + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == content.size()) grow(content);
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - length, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(h, content.data() + length, want, &got, nullptr)) {
            DWORD err = ::GetLastError();
            ::CloseHandle(h);
            wipe(content.data(), content.size());
            return os_failure(static_cast<int>(err));
        }
        if (got == 0) break;
        length += got;
    }
    ::CloseHandle(h);
    content.resize(length);
    return content;
}

Result<FileHandle> create_truncate(const std::filesystem::path& file) {
    if (int code = fault_injection.create) return os_failure(code);
    return open_file(file, GENERIC_WRITE, CREATE_ALWAYS);
}

Result<void> write_all(FileHandle file, std::string_view data) {
    if (int code = fault_injection.write) return os_failure(code);
    while (!data.empty()) {
        std::size_t chunk = std::min<std::size_t>(data.size(), 1u << 30);
        if (fault_injection.max_write_chunk != 0)
            chunk = std::min(chunk, fault_injection.max_write_chunk);
        DWORD written = 0;
        if (!write_stalls() &&
            !::WriteFile(handle_of(file), data.data(), static_cast<DWORD>(chunk), &written, nullptr))
            return last_error();
        if (written == 0) return fail("failed to write whole buffer");
        data.remove_prefix(written);
    }
    return {};
}

Result<void> flush_to_device(FileHandle file) {
    if (int code = fault_injection.flush) return os_failure(code);
    if (!::FlushFileBuffers(handle_of(file))) return last_error();
    return {};
}

Result<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (int code = fault_injection.rename) return os_failure(code);
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return last_error();
    return {};
}

Result<void> sync_directory(const std::filesystem::path&) {
    // NTFS makes the rename durable by itself; there is no directory handle to flush.
    if (int code = fault_injection.sync_directory) return os_failure(code);
    return {};
}

}  // namespace morvo::platform

namespace morvo {

Result<void> os_random_bytes(std::span<std::uint8_t> out) {
    using platform::fault_injection;
    if (int code = fault_injection.random) {
        platform::wipe(out.data(), out.size());
        return platform::os_failure(code);
    }
    std::size_t done = 0;
    while (done < out.size()) {
        ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
        if (BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out.data() + done, chunk,
                                             BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            done += chunk;
            continue;
        }
        // RtlGenRandom, exported by advapi32 as SystemFunction036.
        using RtlGenRandomFn = BOOLEAN(WINAPI*)(PVOID, ULONG);
        HMODULE advapi = ::LoadLibraryW(L"advapi32.dll");
        auto rtl_gen_random =
            advapi != nullptr ? reinterpret_cast<RtlGenRandomFn>(reinterpret_cast<void*>(
                                    ::GetProcAddress(advapi, "SystemFunction036")))
                              : nullptr;
        if (rtl_gen_random == nullptr || !rtl_gen_random(out.data() + done, chunk)) {
            DWORD err = ::GetLastError();
            platform::wipe(out.data(), out.size());
            return platform::os_failure(static_cast<int>(err != 0 ? err : ERROR_GEN_FAILURE));
        }
        done += chunk;
    }
    return {};
}

}  // namespace morvo

#endif
