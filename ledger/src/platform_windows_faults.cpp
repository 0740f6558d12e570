// The counting wrappers of platform_windows_faults.h, in the tests' build of the
// library on Windows only. They allocate nothing, so that the allocator's own
// failures can be counted too.
#if defined(_WIN32) && defined(MORVO_TEST_HOOKS)

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#define MORVO_COUNTED_CALLS_ITSELF
#include "platform_windows_faults.h"

namespace {

// The kind comes from MORVO_FAULT_KIND when the sweep starts; none stays in place when the
// variable is unset or names no known kind.
enum class Kind { none, error, sharing, short_io, malloc, trace };

// What a counted call can do, for the kinds that count only some calls.
enum Traits : unsigned { ANY = 0, SHARES = 1, MOVES = 2 };

// All wrappers share one Sweep, so call numbers run across every counted Windows call and
// allocation in the process, in the order they are made.
struct Sweep {
    Kind kind = Kind::none;
    long at = 0;
    // The single counter for both strikes and morvo_allocation_fails; it grows only for calls the
    // current kind counts.
    long count = 0;
    bool started = false;
    // The log file's path; left empty, log_line writes nothing.
    char log[1024] = {};
    // Handles opened from a dane path; empty slots hold nullptr. Once all 64 are taken, further
    // handles are not recorded, and calls on them go uncounted.
    HANDLE dane_handles[64] = {};
};
Sweep sweep;

// A case-sensitive substring test anywhere in the path, so both "C:\\data\\dane\\x" and a file
// named "danes" count.
bool names_dane(LPCWSTR path) { return path != nullptr && std::wcsstr(path, L"dane") != nullptr; }

bool dane_handle(HANDLE h) {
    // Rejecting nullptr keeps empty table slots from matching, and INVALID_HANDLE_VALUE is never
    // recorded.
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    for (HANDLE held : sweep.dane_handles)
        if (held == h) return true;
    return false;
}

void note_handle(HANDLE h, LPCWSTR path) {
    // Only successful opens of dane paths are recorded, in the first free slot.
    if (h == INVALID_HANDLE_VALUE || !names_dane(path)) return;
    for (HANDLE& held : sweep.dane_handles)
        if (held == nullptr) {
            held = h;
            return;
        }
}

void forget_handle(HANDLE h) {
    // Clears every slot equal to h, so a handle value that Windows reuses after a close starts
    // uncounted.
    for (HANDLE& held : sweep.dane_handles)
        if (held == h) held = nullptr;
}

// Appends "what n call path" to the log, keeping the caller's last error.
void log_line(const char* what, long n, const char* call, LPCWSTR path) {
    if (sweep.log[0] == '\0') return;
    // Opening and writing the log would overwrite the error set by set_failure or by the real
    // call, so it is saved and put back at the end.
    const DWORD error = ::GetLastError();
    char line[1024];
    int len = std::snprintf(line, sizeof line, "%s %ld %s ", what, n, call);
    // The conversion writes at most the space left minus two, terminator included; the -1 drops
    // the terminator from len, and the spare byte leaves room for the newline.
    if (path != nullptr && len > 0)
        len += ::WideCharToMultiByte(CP_UTF8, 0, path, -1, line + len, static_cast<int>(sizeof line) - len - 2,
                                     nullptr, nullptr) - 1;
    if (len < 0) len = 0;
    line[len++] = '\n';
    // Opened and closed for each line, in append mode and shared, so the line is on disk even if
    // the process dies at the injected fault.
    HANDLE f = ::CreateFileA(sweep.log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(f, line, static_cast<DWORD>(len), &written, nullptr);
        ::CloseHandle(f);
    }
    ::SetLastError(error);
}

// Whether this call, which touches dane or not, is the one to fail.
bool strikes(bool touches, unsigned traits, const char* call, LPCWSTR path) {
    // Calls made before morvo_start_fault_sweep, or that touch no dane path or handle, are neither
    // counted nor failed.
    if (!sweep.started || !touches) return false;
    switch (sweep.kind) {
        case Kind::none:
        case Kind::malloc: return false;
        // sharing counts only calls marked SHARES and short only those marked MOVES; error and
        // trace count every call that touches dane.
        case Kind::sharing: if (!(traits & SHARES)) return false; break;
        case Kind::short_io: if (!(traits & MOVES)) return false; break;
        default: break;
    }
    // With error and MORVO_FAULT_AT=3, the third counted call is struck and every call after it
    // passes through; trace numbers and logs each call and fails none.
    const long n = ++sweep.count;
    if (sweep.kind == Kind::trace) {
        log_line("call", n, call, path);
        return false;
    }
    if (n != sweep.at) return false;
    log_line("injected", n, call, path);
    return true;
}

// Fails the call: the sharing kind's error, or the call's usual one.
void set_failure(DWORD usual, DWORD shared = 0) {
    ::SetLastError(sweep.kind == Kind::sharing && shared != 0 ? shared : usual);
}

}  // namespace

namespace {

// The variable's value into `into`; false when it is unset or does not fit.
bool environment(const char* name, char* into, DWORD size) {
    const DWORD n = ::GetEnvironmentVariableA(name, into, size);
    // GetEnvironmentVariableA returns 0 when the variable is unset and the needed size, terminator
    // included, when it is too big, so n < size means the whole value fit.
    return n > 0 && n < size;
}

}  // namespace

// Reads the three variables once; a missing MORVO_FAULT_AT leaves at at 0, which no counted call
// number reaches for the kinds strikes handles.
void morvo_start_fault_sweep() noexcept {
    char text[64];
    if (environment("MORVO_FAULT_KIND", text, sizeof text)) {
        sweep.kind = !std::strcmp(text, "error")     ? Kind::error
                     : !std::strcmp(text, "sharing") ? Kind::sharing
                     : !std::strcmp(text, "short")   ? Kind::short_io
                     : !std::strcmp(text, "malloc")  ? Kind::malloc
                     : !std::strcmp(text, "trace")   ? Kind::trace
                                                     : Kind::none;
    }
    // Text that is not a number makes atol return 0.
    if (environment("MORVO_FAULT_AT", text, sizeof text)) sweep.at = std::atol(text);
    // Two bytes short of sweep.log, so the value still fits after the "Z:" prefix is added.
    char log[sizeof sweep.log - 2];
    if (environment("MORVO_FAULT_LOG", log, sizeof log))
        std::snprintf(sweep.log, sizeof sweep.log, "%s%s", log[0] == '/' ? "Z:" : "", log);
    // Set last, so no call is counted before the kind, index and log are all in place.
    sweep.started = true;
}

bool morvo_allocation_fails() noexcept {
    if (!sweep.started || sweep.kind != Kind::malloc) return false;
    const long n = ++sweep.count;
    if (n == sweep.at) log_line("injected", n, "allocation", nullptr);
    // Fails from the n-th allocation on: with at=5, allocations 1 to 4 succeed and 5 and later
    // fail, and only the fifth is logged.
    return n >= sweep.at;
}

HANDLE WINAPI morvo_counted_CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                        DWORD disposition, DWORD flags, HANDLE templ) {
    if (strikes(names_dane(path), SHARES, "CreateFileW", path)) {
        // An open of an existing file fails with access denied; any other disposition fails with
        // disk full. The sharing kind uses a sharing violation instead.
        set_failure(disposition == OPEN_EXISTING ? ERROR_ACCESS_DENIED : ERROR_DISK_FULL, ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = ::CreateFileW(path, access, share, security, disposition, flags, templ);
    // Recorded after the real open, so later reads, writes and locks on this handle are counted.
    note_handle(h, path);
    return h;
}

BOOL WINAPI morvo_counted_CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
    if (strikes(names_dane(path), ANY, "CreateDirectoryW", path)) return set_failure(ERROR_DISK_FULL), FALSE;
    return ::CreateDirectoryW(path, security);
}

BOOL WINAPI morvo_counted_RemoveDirectoryW(LPCWSTR path) {
    if (strikes(names_dane(path), SHARES, "RemoveDirectoryW", path))
        return set_failure(ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION), FALSE;
    return ::RemoveDirectoryW(path);
}

BOOL WINAPI morvo_counted_DeleteFileW(LPCWSTR path) {
    if (strikes(names_dane(path), SHARES, "DeleteFileW", path))
        return set_failure(ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION), FALSE;
    return ::DeleteFileW(path);
}

BOOL WINAPI morvo_counted_MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    // Counted when either path names dane; the log shows the target path.
    if (strikes(names_dane(from) || names_dane(to), SHARES, "MoveFileExW", to))
        return set_failure(ERROR_IO_DEVICE, ERROR_SHARING_VIOLATION), FALSE;
    return ::MoveFileExW(from, to, flags);
}

DWORD WINAPI morvo_counted_GetFileAttributesW(LPCWSTR path) {
    if (strikes(names_dane(path), ANY, "GetFileAttributesW", path))
        return set_failure(ERROR_ACCESS_DENIED), INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(path);
}

BOOL WINAPI morvo_counted_ReadFile(HANDLE h, LPVOID into, DWORD n, LPDWORD got, LPOVERLAPPED at) {
    // Only transfers of two bytes or more carry MOVES, since half of a one-byte transfer would be
    // nothing. With short and n=10, the real call moves 5 bytes and reports success.
    if (strikes(dane_handle(h), SHARES | (n >= 2 ? MOVES : ANY), "ReadFile", nullptr)) {
        if (sweep.kind == Kind::short_io) return ::ReadFile(h, into, n / 2, got, at);
        // For error and sharing the count of bytes moved is set to zero, as for a real failed
        // call.
        if (got != nullptr) *got = 0;
        return set_failure(ERROR_READ_FAULT, ERROR_LOCK_VIOLATION), FALSE;
    }
    return ::ReadFile(h, into, n, got, at);
}

BOOL WINAPI morvo_counted_WriteFile(HANDLE h, LPCVOID from, DWORD n, LPDWORD written, LPOVERLAPPED at) {
    if (strikes(dane_handle(h), SHARES | (n >= 2 ? MOVES : ANY), "WriteFile", nullptr)) {
        if (sweep.kind == Kind::short_io) return ::WriteFile(h, from, n / 2, written, at);
        if (written != nullptr) *written = 0;
        return set_failure(ERROR_DISK_FULL, ERROR_LOCK_VIOLATION), FALSE;
    }
    return ::WriteFile(h, from, n, written, at);
}

BOOL WINAPI morvo_counted_LockFileEx(HANDLE h, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at) {
    if (strikes(dane_handle(h), SHARES, "LockFileEx", nullptr))
        return set_failure(ERROR_IO_DEVICE, ERROR_LOCK_VIOLATION), FALSE;
    return ::LockFileEx(h, flags, reserved, low, high, at);
}

BOOL WINAPI morvo_counted_FlushFileBuffers(HANDLE h) {
    if (strikes(dane_handle(h), ANY, "FlushFileBuffers", nullptr)) return set_failure(ERROR_IO_DEVICE), FALSE;
    return ::FlushFileBuffers(h);
}

BOOL WINAPI morvo_counted_GetFileInformationByHandle(HANDLE h, LPBY_HANDLE_FILE_INFORMATION info) {
    if (strikes(dane_handle(h), ANY, "GetFileInformationByHandle", nullptr))
        return set_failure(ERROR_IO_DEVICE), FALSE;
    return ::GetFileInformationByHandle(h, info);
}

BOOL WINAPI morvo_counted_GetFileInformationByHandleEx(HANDLE h, FILE_INFO_BY_HANDLE_CLASS what, LPVOID info,
                                                       DWORD size) {
    if (strikes(dane_handle(h), ANY, "GetFileInformationByHandleEx", nullptr))
        return set_failure(ERROR_IO_DEVICE), FALSE;
    return ::GetFileInformationByHandleEx(h, what, info, size);
}

BOOL WINAPI morvo_counted_SetFileInformationByHandle(HANDLE h, FILE_INFO_BY_HANDLE_CLASS what, LPVOID info,
                                                     DWORD size) {
    if (strikes(dane_handle(h), SHARES, "SetFileInformationByHandle", nullptr))
        return set_failure(ERROR_IO_DEVICE, ERROR_SHARING_VIOLATION), FALSE;
    return ::SetFileInformationByHandle(h, what, info, size);
}

DWORD WINAPI morvo_counted_GetFileType(HANDLE h) {
    if (strikes(dane_handle(h), ANY, "GetFileType", nullptr)) return set_failure(ERROR_IO_DEVICE), FILE_TYPE_UNKNOWN;
    return ::GetFileType(h);
}

// Closes the handle even when it reports a failure, as Windows does.
BOOL WINAPI morvo_counted_CloseHandle(HANDLE h) {
    // strikes runs before forget_handle so the handle is still recognized; the slot is then freed
    // and the real close made whether or not this call is struck.
    const bool struck = strikes(dane_handle(h), ANY, "CloseHandle", nullptr);
    forget_handle(h);
    const BOOL closed = ::CloseHandle(h);
    if (struck) return set_failure(ERROR_IO_DEVICE), FALSE;
    return closed;
}

LPVOID WINAPI morvo_counted_VirtualAlloc(LPVOID at, SIZE_T size, DWORD type, DWORD protection) {
    // Only commits are counted; a reservation without MEM_COMMIT goes straight through.
    if ((type & MEM_COMMIT) && morvo_allocation_fails()) return ::SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    return ::VirtualAlloc(at, size, type, protection);
}

#endif  // _WIN32 && MORVO_TEST_HOOKS
