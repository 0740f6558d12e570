// The data directory on Windows: saves and loads under wide paths, the system's
// error texts, a link in place of the temporary file, and the lock on zamek
// against another process.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "platform.h"
#include "test_dirs.h"

namespace morvo {
namespace {

using test::read_file;
using test::write_file;

Stan sample_state(std::uint64_t saldo) {
    Stan stan;
    Blok genesis;
    genesis.wersja = 3;
    genesis.wysokość = 7;
    stan.bloki.push_back(genesis);
    stan.salda["00ff"] = saldo;
    stan.udziały["ą"] = 2;
    return stan;
}

// Is zamek free right now? Asked through a separate handle, as another process would.
bool lock_is_free(const std::filesystem::path& dir) {
    HANDLE h = ::CreateFileW((dir / "zamek").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return true;
    OVERLAPPED overlapped{};
    const bool free = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                   0xFFFFFFFF, 0xFFFFFFFF, &overlapped);
    ::CloseHandle(h);
    return free;
}

// The folder of this test program, where the build puts its helper programs too.
std::filesystem::path program_dir() {
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(buffer, n)).parent_path();
}

class StorageWindowsTest : public test::InTempDir {
protected:
    void TearDown() override { platform::fault_injection = {}; }
};

TEST_F(StorageWindowsTest, SavesAndLoadsUnderAFolderWithPolishLetters) {
    const std::filesystem::path dir = std::filesystem::path(u8"Zażółć gęślą jaźń") / "dane";
    {
        auto lock = lock_data_dir(dir);
        ASSERT_TRUE(lock.has_value()) << lock.error();
        EXPECT_FALSE(lock_is_free(dir));
        ASSERT_TRUE(save_state(dir, sample_state(1)).has_value());
        ASSERT_TRUE(save_state(dir, sample_state(2)).has_value());
    }
    EXPECT_TRUE(lock_is_free(dir));
    EXPECT_FALSE(std::filesystem::exists(dir / "stan.json.tmp"));
    EXPECT_EQ(read_file(dir / "stan.json"), state_to_json(sample_state(2)));
    auto loaded = load_state_locked(dir);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, sample_state(2));
}

// The system's own message without its line end, then the code.
TEST_F(StorageWindowsTest, ErrorTextsAreTheSystemMessageAndTheCode) {
    for (int code : {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL,
                     ERROR_NO_DATA}) {
        SCOPED_TRACE(code);
        wchar_t message[512];
        DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(code), 0, message, 512, nullptr);
        ASSERT_GT(n, 0u);
        while (n > 0 && (message[n - 1] == L'\r' || message[n - 1] == L'\n' || message[n - 1] == L' '))
            --n;
        std::string expected(static_cast<std::size_t>(n), '\0');
        for (DWORD i = 0; i < n; ++i) expected[i] = static_cast<char>(message[i]);  // ASCII texts
        EXPECT_EQ(platform::os_error_text(code), expected + " (os error " + std::to_string(code) + ")");
    }
    // A real failure: a file where the data directory should be.
    write_file("dane", "a file where the directory should be");
    auto blocked = lock_data_dir("dane");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().find('\n'), std::string::npos);
    EXPECT_NE(blocked.error().find(" (os error "), std::string::npos) << blocked.error();
}

TEST_F(StorageWindowsTest, FailedSaveLeavesTheStateFileAsItWas) {
    const std::string before = state_to_json(sample_state(1));
    write_file("dane/stan.json", before);
    for (int* step : {&platform::fault_injection.create, &platform::fault_injection.write,
                      &platform::fault_injection.flush, &platform::fault_injection.rename}) {
        *step = ERROR_ACCESS_DENIED;
        auto saved = save_state("dane", sample_state(2));
        platform::fault_injection = {};
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), platform::os_error_text(ERROR_ACCESS_DENIED));
        EXPECT_EQ(read_file("dane/stan.json"), before);
    }
    ASSERT_TRUE(save_state("dane", sample_state(3)).has_value());
    EXPECT_EQ(read_file("dane/stan.json"), state_to_json(sample_state(3)));
}

// A link named stan.json.tmp is replaced by the new file, never written through.
TEST_F(StorageWindowsTest, TemporaryFileLinkIsReplacedNotFollowed) {
    struct Case {
        const char* name;
        BOOL (*make)(const wchar_t* link, const wchar_t* target);
    };
    const Case cases[] = {
        {"symbolic link",
         [](const wchar_t* link, const wchar_t* target) {
             return static_cast<BOOL>(::CreateSymbolicLinkW(link, target, 0));
         }},
        {"hard link",
         [](const wchar_t* link, const wchar_t* target) { return ::CreateHardLinkW(link, target, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("dane");
        write_file("elsewhere.txt", "not to be touched");
        std::filesystem::create_directory("dane");
        const std::filesystem::path target = std::filesystem::absolute("elsewhere.txt");
        if (!c.make(L"dane\\stan.json.tmp", target.c_str())) {
            std::cout << c.name << " not made here: " << platform::os_error_text(::GetLastError()) << "\n";
            continue;
        }
        ASSERT_TRUE(save_state("dane", sample_state(5)).has_value());
        EXPECT_EQ(read_file("elsewhere.txt"), "not to be touched");
        EXPECT_EQ(read_file("dane/stan.json"), state_to_json(sample_state(5)));
        EXPECT_FALSE(std::filesystem::is_symlink("dane/stan.json"));
    }
}

// The key file's steps: a file created exclusively and moved into place without
// replacing anything. (Its owner-only DACL is not checked here: Wine reports a
// DACL of its own making from the Unix mode.)
TEST_F(StorageWindowsTest, PrivateFileIsTheUsersAloneAndNeverReplaces) {
    auto created = platform::create_private_new("new.tmp");
    ASSERT_TRUE(created.has_value()) << created.error();
    ASSERT_TRUE(platform::write_all(*created, "secret").has_value());
    platform::close_file(*created);
    EXPECT_FALSE(platform::create_private_new("new.tmp").has_value());

    write_file("taken", "kept");
    auto refused = platform::rename_no_replace("new.tmp", "taken");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), platform::os_error_text(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(read_file("taken"), "kept");
    ASSERT_TRUE(platform::rename_no_replace("new.tmp", "free").has_value());
    EXPECT_EQ(read_file("free"), "secret");
    EXPECT_TRUE(platform::remove_file("free").has_value());
    EXPECT_TRUE(platform::remove_file("free").has_value());  // already gone: no error
    EXPECT_FALSE(std::filesystem::exists("free"));
}

// Another process holds zamek: the wallet waits, and goes on once it lets go.
TEST_F(StorageWindowsTest, WaitsForAnotherProcessToLetGo) {
    const std::filesystem::path dir = root() / u8"Zażółć" / "dane";
    std::filesystem::create_directories(dir);
    std::wstring command = L"\"" + (program_dir() / "lock_holder.exe").wstring() + L"\" \"" +
                           dir.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process))
        << platform::os_error_text(::GetLastError());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(dir / "held")) {
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(process.hProcess, &code);
        ASSERT_EQ(code, STILL_ACTIVE) << "the holder ended early";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder never took the lock";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(lock_is_free(dir));

    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        auto lock = lock_data_dir(dir);
        acquired = lock.has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(acquired.load());

    write_file(dir / "go", "x");
    waiter.join();
    EXPECT_TRUE(acquired.load());
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

}  // namespace
}  // namespace morvo
