// The fault sweep's seam in the tests' build of the library (MORVO_TEST_HOOKS) on
// Windows. Included by platform_windows.cpp after <windows.h>: each Windows call
// there that can touch the data directory goes through a counting wrapper of the
// same signature, which fails the n-th counted call the way Windows fails it, or
// lets the call through. In every other build nothing here exists and the calls go
// straight to Windows.
//
// Counted, once morvo_start_fault_sweep has run: calls whose path names "dane",
// and calls on handles opened from such a path. Environment:
//   MORVO_FAULT_KIND  error: the n-th counted call fails with its usual error
//                            (ERROR_DISK_FULL when it writes or creates)
//                     sharing: the n-th of the calls that can meet another
//                            program's open or lock fails with
//                            ERROR_SHARING_VIOLATION (opens, renames, deletes) or
//                            ERROR_LOCK_VIOLATION (reads, writes, locks)
//                     short: the n-th read or write of two bytes or more moves half
//                     malloc: operator new (the test build of morvo.exe counts it)
//                            and VirtualAlloc fail from the n-th call on
//                     trace: nothing fails; every counted call is logged
//   MORVO_FAULT_AT    n, from 1
//   MORVO_FAULT_LOG   a file (a Unix path is taken on drive Z:, as under Wine) that
//                     gets one line per injected fault, "injected N CALL PATH", and
//                     per counted call when tracing
#pragma once

#ifdef MORVO_TEST_HOOKS

// Starts counting; called first thing by the test build of morvo.exe. Before it,
// and without MORVO_FAULT_KIND, every call goes through.
void morvo_start_fault_sweep() noexcept;
// Whether this allocation is to fail (the malloc kind).
bool morvo_allocation_fails() noexcept;

HANDLE WINAPI morvo_counted_CreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
BOOL WINAPI morvo_counted_CreateDirectoryW(LPCWSTR, LPSECURITY_ATTRIBUTES);
BOOL WINAPI morvo_counted_RemoveDirectoryW(LPCWSTR);
BOOL WINAPI morvo_counted_DeleteFileW(LPCWSTR);
BOOL WINAPI morvo_counted_MoveFileExW(LPCWSTR, LPCWSTR, DWORD);
DWORD WINAPI morvo_counted_GetFileAttributesW(LPCWSTR);
BOOL WINAPI morvo_counted_ReadFile(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
BOOL WINAPI morvo_counted_WriteFile(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
BOOL WINAPI morvo_counted_LockFileEx(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED);
BOOL WINAPI morvo_counted_FlushFileBuffers(HANDLE);
BOOL WINAPI morvo_counted_GetFileInformationByHandle(HANDLE, LPBY_HANDLE_FILE_INFORMATION);
BOOL WINAPI morvo_counted_GetFileInformationByHandleEx(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
BOOL WINAPI morvo_counted_SetFileInformationByHandle(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
DWORD WINAPI morvo_counted_GetFileType(HANDLE);
BOOL WINAPI morvo_counted_CloseHandle(HANDLE);
LPVOID WINAPI morvo_counted_VirtualAlloc(LPVOID, SIZE_T, DWORD, DWORD);

#ifndef MORVO_COUNTED_CALLS_ITSELF
#define CreateFileW morvo_counted_CreateFileW
#define CreateDirectoryW morvo_counted_CreateDirectoryW
#define RemoveDirectoryW morvo_counted_RemoveDirectoryW
#define DeleteFileW morvo_counted_DeleteFileW
#define MoveFileExW morvo_counted_MoveFileExW
#define GetFileAttributesW morvo_counted_GetFileAttributesW
#define ReadFile morvo_counted_ReadFile
#define WriteFile morvo_counted_WriteFile
#define LockFileEx morvo_counted_LockFileEx
#define FlushFileBuffers morvo_counted_FlushFileBuffers
#define GetFileInformationByHandle morvo_counted_GetFileInformationByHandle
#define GetFileInformationByHandleEx morvo_counted_GetFileInformationByHandleEx
#define SetFileInformationByHandle morvo_counted_SetFileInformationByHandle
#define GetFileType morvo_counted_GetFileType
#define CloseHandle morvo_counted_CloseHandle
#define VirtualAlloc morvo_counted_VirtualAlloc
#endif

#endif  // MORVO_TEST_HOOKS
