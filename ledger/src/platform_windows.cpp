// The system calls of the library on Windows (LockFileEx, MoveFileExW,
// BCryptGenRandom).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <windows.h>
#include <aclapi.h>
#include <bcrypt.h>
#include <ntsecapi.h>

#include "ledger/random.h"
#include "ledger/standard_output.h"
#include "platform.h"
#include "platform_shared.h"
#include "ledger/unicode_space.h"
// Last: in the tests' build it renames the Windows calls below to their counting
// wrappers.
#include "platform_windows_faults.h"

namespace morvo::platform {

namespace {

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle file_of(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

Failure last_error() { return os_failure(static_cast<int>(::GetLastError())); }

bool names_directory(const std::filesystem::path& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The SID of the user running this program, read from the process's token.
class CurrentUser {
public:
    // The system's error code, or 0 when the SID was read.
    DWORD read() noexcept {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return ::GetLastError();
        DWORD size = 0;
        const BOOL have_user = ::GetTokenInformation(token, TokenUser, buffer_, sizeof(buffer_), &size);
        const DWORD error = have_user ? 0 : ::GetLastError();
        ::CloseHandle(token);
        return error;
    }
    PSID sid() noexcept { return reinterpret_cast<TOKEN_USER*>(buffer_)->User.Sid; }

private:
    alignas(TOKEN_USER) unsigned char buffer_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
};

// A security descriptor with a protected DACL of one entry: full access for the
// user running this program, named by its SID. `inherit` holds the entry's
// inheritance flags, for a directory whose contents get the same entry.
class OwnerOnly {
public:
    Result<void> make(DWORD inherit) {
        CurrentUser current;
        if (const DWORD error = current.read()) return os_failure(static_cast<int>(error));
        PSID user = current.sid();
        PACL acl = reinterpret_cast<PACL>(acl_buffer_);
        if (!::InitializeAcl(acl, sizeof(acl_buffer_), ACL_REVISION) ||
            !::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, user) ||
            !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return last_error();
        return {};
    }
    SECURITY_ATTRIBUTES attributes() { return {sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE}; }

private:
    alignas(ACL) unsigned char acl_buffer_[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    SECURITY_DESCRIPTOR descriptor_;
};

// Creates dir, and its missing parents with the usual inherited access; dir itself
// is made with `attributes` (nullptr: the usual access too).
Result<void> make_directories(const std::filesystem::path& dir, SECURITY_ATTRIBUTES* attributes) {
    if (dir.empty()) return {};
    if (::CreateDirectoryW(dir.c_str(), attributes)) return {};
    DWORD err = ::GetLastError();
    if (err == ERROR_PATH_NOT_FOUND) {
        std::filesystem::path parent = dir.parent_path();
        if (!parent.empty() && parent != dir) {
            if (auto made = make_directories(parent, nullptr); !made) return made;
            if (::CreateDirectoryW(dir.c_str(), attributes)) return {};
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

// FILETIME counts 100 ns from 1601; file identities count ns from 1970.
std::int64_t unix_ns(std::int64_t filetime) { return (filetime - 116'444'736'000'000'000LL) * 100; }
std::int64_t unix_ns(FILETIME t) {
    return unix_ns(static_cast<std::int64_t>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime));
}

Result<FileIdentity> handle_identity(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(h, &info) ||
        !::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return last_error();
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    id.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    id.modified_ns = unix_ns(info.ftLastWriteTime);
    id.changed_ns = unix_ns(basic.ChangeTime.QuadPart);
    return id;
}

}  // namespace

Result<FileHandle> open_for_reading(const std::filesystem::path& file) {
    if (int code = fault_injection.read) return os_failure(code);
    auto opened = open_file(file, GENERIC_READ, OPEN_EXISTING);
    // Only a file on a disk: a device or a pipe behind a link of this name is
    // refused at once instead of read, perhaps for ever. (A directory cannot be
    // opened this way.)
    if (opened && ::GetFileType(handle_of(*opened)) != FILE_TYPE_DISK) {
        close_file(*opened);
        return fail(NOT_A_REGULAR_FILE);
    }
    return opened;
}

Result<std::size_t> read_at(FileHandle file, std::uint64_t offset, char* into, std::size_t n) {
    if (int code = fault_injection.read_at) return os_failure(code);
    n = injected_read_limit(offset, n);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(handle_of(file), into, static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30)), &got, &at)) {
        // Reading at or past the end is the end of the file, not an error.
        if (::GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
        return last_error();
    }
    return static_cast<std::size_t>(got);
}

Result<FileIdentity> file_identity(FileHandle file) { return handle_identity(handle_of(file)); }

int out_of_memory_code() noexcept { return ERROR_NOT_ENOUGH_MEMORY; }

void advise_huge_pages(void*, std::size_t) noexcept {}

SecretPages map_secret_pages(std::size_t size) noexcept {
    void* p = ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (p == nullptr) return {};
    bool locked = ::VirtualLock(p, size);
    if (!locked && ::GetLastError() == ERROR_WORKING_SET_QUOTA) {
        // A process may lock no more pages than its minimum working set holds:
        // that grows by the region, and the lock is tried once more.
        SIZE_T least = 0, most = 0;
        HANDLE self = ::GetCurrentProcess();
        locked = ::GetProcessWorkingSetSize(self, &least, &most) &&
                 ::SetProcessWorkingSetSize(self, least + size, most + size) && ::VirtualLock(p, size);
    }
    return {p, locked};
}

bool close_process_memory() noexcept {
    // Two entries, both allowing only what lets a process be seen, waited for
    // and ended (Task Manager): one for the user, one for OWNER RIGHTS, which
    // takes from the owner the right it otherwise keeps to rewrite this list.
    // Nothing of the same user may then open the process to read its memory.
    constexpr DWORD SEEN = PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE;
    CurrentUser current;
    if (current.read() != 0) return false;
    alignas(SID) unsigned char owner_rights[SECURITY_MAX_SID_SIZE];
    DWORD owner_rights_size = sizeof owner_rights;
    alignas(ACL) unsigned char acl_buffer[sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE)];
    PACL acl = reinterpret_cast<PACL>(acl_buffer);
    if (!::CreateWellKnownSid(WinCreatorOwnerRightsSid, nullptr, owner_rights, &owner_rights_size) ||
        !::InitializeAcl(acl, sizeof acl_buffer, ACL_REVISION) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, SEEN, current.sid()) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, SEEN, owner_rights))
        return false;
    return ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT,
                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                             nullptr) == ERROR_SUCCESS;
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
    // Open to its owner alone, like mode 0700: files made inside inherit that.
    OwnerOnly owner_only;
    if (auto made = owner_only.make(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE); !made) return made;
    SECURITY_ATTRIBUTES attributes = owner_only.attributes();
    return make_directories(dir, &attributes);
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

Result<FileHandle> create_exclusive(const std::filesystem::path& file) {
    if (int code = fault_injection.create) return os_failure(code);
    // Whatever bears the name goes first: a file left by an earlier save, a link
    // or junction (removed itself, never its target), an empty directory. The
    // attributes read are the link's own.
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(file.c_str())
                                                                          : ::DeleteFileW(file.c_str());
        if (!removed && ::GetLastError() != ERROR_FILE_NOT_FOUND) return last_error();
    }
    // CREATE_NEW: a name that appears meanwhile fails the creation;
    // FILE_FLAG_OPEN_REPARSE_POINT: a link is not followed either.
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    return file_of(h);
}

namespace {

// The volume and file index of what path names, or nothing when it is missing.
Result<std::optional<std::pair<DWORD, std::uint64_t>>> file_index_at(const std::filesystem::path& path,
                                                                      bool follow_link) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        // ERROR_ACCESS_DENIED: a name whose file is being deleted.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_ACCESS_DENIED)
            return std::optional<std::pair<DWORD, std::uint64_t>>{};
        return os_failure(static_cast<int>(err));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info);
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    if (!known) return os_failure(static_cast<int>(err));
    return std::optional{std::pair{info.dwVolumeSerialNumber,
                                   static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow}};
}

}  // namespace

Result<bool> leads_to(const std::filesystem::path& linked, const std::filesystem::path& file) {
    auto a = file_index_at(linked, true);
    if (!a) return fail(std::move(a).error());
    auto b = file_index_at(file, false);
    if (!b) return fail(std::move(b).error());
    return *a && *b && **a == **b;
}

Result<bool> is_same_file(FileHandle file, const std::filesystem::path& path, bool follow_link) {
    BY_HANDLE_FILE_INFORMATION open_info{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandle(handle_of(file), &open_info) ||
        !::GetFileInformationByHandleEx(handle_of(file), FileStandardInfo, &standard, sizeof standard))
        return last_error();
    // A file deleted while open (delete sharing allows it) keeps its name until
    // the last handle closes, but is on its way out.
    if (standard.DeletePending) return false;
    auto named = file_index_at(path, follow_link);
    if (!named) return fail(std::move(named).error());
    return *named && **named == std::pair{open_info.dwVolumeSerialNumber,
                                          static_cast<std::uint64_t>(open_info.nFileIndexHigh) << 32 |
                                              open_info.nFileIndexLow};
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

namespace {

// A console takes UTF-16 text: a console's own code page (852 in a Polish
// Windows, 866 in a Russian one) would show UTF-8 bytes as other letters.
// The write's result, or nothing when h is no console.
std::optional<Result<void>> write_console(HANDLE h, std::string_view text) {
    DWORD mode = 0;
    if (!::GetConsoleMode(h, &mode)) return std::nullopt;
    std::wstring wide;
    if (!text.empty()) {
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        wide.resize(static_cast<std::size_t>(std::max(n, 0)));
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    }
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        DWORD written = 0;
        if (!::WriteConsoleW(h, rest.data(), static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192)), &written,
                             nullptr))
            return last_error();
        if (written == 0) return fail("failed to write whole buffer");
        rest.remove_prefix(written);
    }
    return Result<void>{};
}

}  // namespace

// FlushFileBuffers does it all.
void start_writeback(FileHandle, std::uint64_t, std::uint64_t) noexcept {
    if (fault_injection.during_writeback != nullptr) fault_injection.during_writeback();
}

Result<void> flush_to_device(FileHandle file) {
    if (int code = fault_injection.flush) return os_failure(code);
    if (!::FlushFileBuffers(handle_of(file))) return last_error();
    return {};
}

Result<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (int code = fault_injection.rename) return os_failure(code);
    // Returns once the rename is on the disk, so no later step can undo it.
    // Another program that has `to` open without delete sharing (a virus scanner,
    // a sync client) refuses the replace for as long as it keeps the file open,
    // usually a moment: the replace is tried again for up to about 1.5 s before
    // that error is given.
    constexpr DWORD RETRY_FOR_MS = 1500;
    const ULONGLONG started = ::GetTickCount64();
    for (DWORD pause_ms = 10;; pause_ms = std::min<DWORD>(pause_ms * 2, 200)) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        const DWORD err = ::GetLastError();
        const bool held_by_another =
            err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
        if (!held_by_another || ::GetTickCount64() - started >= RETRY_FOR_MS) return os_failure(static_cast<int>(err));
        ::Sleep(pause_ms);
    }
}

// NTFS makes renames and new names durable by itself; there is no directory
// handle to flush.
void sync_directory(const std::filesystem::path&) noexcept {}


Result<FileHandle> create_private_new(const std::filesystem::path& file) {
    OwnerOnly owner_only;
    if (auto made = owner_only.make(0); !made) return fail(std::move(made).error());
    SECURITY_ATTRIBUTES attributes = owner_only.attributes();
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    return file_of(h);
}

Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return last_error();
    return {};
}

Result<bool> name_exists(const std::filesystem::path& path) {
    // The attributes of a link are its own: it is not followed.
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return false;
    return os_failure(static_cast<int>(err));
}

Result<void> remove_file(const std::filesystem::path& file) {
    // DeleteFileW removes a symbolic link itself, not what it points to.
    if (!::DeleteFileW(file.c_str())) {
        DWORD err = ::GetLastError();
        if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND)
            return os_failure(static_cast<int>(err));
    }
    return {};
}

}  // namespace morvo::platform

namespace morvo {

Result<void> os_random_bytes(std::span<std::uint8_t> out) {
    if (auto injected = platform::injected_random_failure(out); !injected) return injected;
    std::size_t done = 0;
    while (done < out.size()) {
        ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
        if (BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out.data() + done, chunk,
                                             BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            done += chunk;
            continue;
        }
        // RtlGenRandom, which advapi32 exports as SystemFunction036.
        if (!::RtlGenRandom(out.data() + done, chunk)) {
            DWORD err = ::GetLastError();
            wipe(out.data(), out.size());
            return platform::os_failure(static_cast<int>(err != 0 ? err : ERROR_GEN_FAILURE));
        }
        done += chunk;
    }
    return {};
}

Result<void> write_standard_output(std::string_view text) {
    // The C library writes what stdio holds through its own descriptor and keeps
    // the system's code of a failed write in _doserrno.
    _doserrno = 0;
    if (std::fflush(stdout) != 0)
        return platform::os_failure(_doserrno != 0 ? static_cast<int>(_doserrno) : ERROR_WRITE_FAULT);
    if (auto written = platform::write_console(::GetStdHandle(STD_OUTPUT_HANDLE), text)) return *written;
    std::string lines;
    lines.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text) {
        if (c == '\n') lines.push_back('\r');
        lines.push_back(c);
    }
    return platform::write_all(reinterpret_cast<platform::FileHandle>(::GetStdHandle(STD_OUTPUT_HANDLE)), lines);
}

void write_standard_error(std::string_view text) {
    std::fflush(stderr);
    if (!platform::write_console(::GetStdHandle(STD_ERROR_HANDLE), text)) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

void ignore_broken_pipe() noexcept {}

}  // namespace morvo
