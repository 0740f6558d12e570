// The data directory on Windows: saves and loads under wide paths, the system's
// error texts, a link in place of the temporary file, and the lock on zamek
// against another process.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "ledger/texts.h"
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

// The DACL of a directory: whether it is protected from inheriting its parent's
// entries, and the SIDs that it lets in.
struct Access {
    bool protected_dacl = false;
    std::vector<std::string> allowed;
};
Access access_of(const std::filesystem::path& dir) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    Access a;
    if (::GetNamedSecurityInfoW(dir.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &sd) != ERROR_SUCCESS)
        return a;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(sd, &control, &revision);
    a.protected_dacl = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        LPSTR sid = nullptr;
        if (::ConvertSidToStringSidA(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &sid)) {
            a.allowed.emplace_back(sid);
            ::LocalFree(sid);
        }
    }
    ::LocalFree(sd);
    return a;
}

std::string current_user_sid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    ::CloseHandle(token);
    LPSTR sid = nullptr;
    ::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid);
    std::string s = sid;
    ::LocalFree(sid);
    return s;
}

// A data directory the lock creates lets in its user alone, and an existing
// directory is left as it is. (Wine reports a DACL of its own making from the
// Unix mode, which always names the system account too and is never protected,
// so only who else is let in is checked: no one.)
TEST_F(StorageWindowsTest, LockCreatesTheDataDirectoryPrivate) {
    std::filesystem::create_directory("old");
    const Access old_before = access_of("old");
    auto fresh = lock_data_dir("new/a/dane");
    auto existing = lock_data_dir("old");
    ASSERT_TRUE(fresh.has_value()) << fresh.error();
    ASSERT_TRUE(existing.has_value()) << existing.error();

    const std::string user = current_user_sid(), system = "S-1-5-18";
    const Access dane = access_of("new/a/dane");
    EXPECT_NE(std::find(dane.allowed.begin(), dane.allowed.end(), user), dane.allowed.end());
    for (const std::string& sid : dane.allowed) EXPECT_TRUE(sid == user || sid == system) << sid;
    EXPECT_EQ(access_of("old").protected_dacl, old_before.protected_dacl);
    EXPECT_EQ(access_of("old").allowed, old_before.allowed);
}

// Starts lock_holder with these arguments after the directory and waits until it
// holds what it was asked to hold (it then creates dir\held).
PROCESS_INFORMATION start_holder(const std::filesystem::path& dir, const std::wstring& more = L"") {
    std::filesystem::remove(dir / "held");
    std::wstring command = L"\"" + (program_dir() / "lock_holder.exe").wstring() + L"\" \"" +
                           dir.wstring() + L"\" " + more;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        ADD_FAILURE() << "lock_holder: " << platform::os_error_text(::GetLastError());
        return process;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(dir / "held")) {
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(process.hProcess, &code);
        if (code != STILL_ACTIVE) {
            ADD_FAILURE() << "the holder ended early";
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the holder never took hold";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return process;
}

// Waits for the holder to end and gives its exit code.
DWORD finish_holder(PROCESS_INFORMATION& process) {
    DWORD code = 1;
    if (process.hProcess == nullptr) return code;
    if (::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code;
}

// Another program has stan.json open without delete sharing, which refuses the
// replace while it lasts: a save waits out a short hold, and after a long one
// gives the system's error and leaves stan.json as it was.
TEST_F(StorageWindowsTest, SaveWaitsOutAShortHoldOfTheStateFile) {
    const std::filesystem::path dir = root() / u8"Zażółć" / "dane";
    std::filesystem::create_directories(dir);
    const std::string before = state_to_json(sample_state(1));
    write_file(dir / "stan.json", before);

    PROCESS_INFORMATION brief = start_holder(dir, L"stan.json 300");
    auto saved = save_state(dir, sample_state(2));
    EXPECT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(read_file(dir / "stan.json"), state_to_json(sample_state(2)));
    EXPECT_EQ(finish_holder(brief), 0u);

    PROCESS_INFORMATION long_hold = start_holder(dir, L"stan.json 6000");
    auto refused = save_state(dir, sample_state(3));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), platform::os_error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(read_file(dir / "stan.json"), state_to_json(sample_state(2)));
    EXPECT_EQ(finish_holder(long_hold), 0u);
    // Once the other program has closed the file, saving works again.
    ASSERT_TRUE(save_state(dir, sample_state(3)).has_value());
    EXPECT_EQ(read_file(dir / "stan.json"), state_to_json(sample_state(3)));
}

// Another process holds zamek: the wallet waits, and goes on once it lets go.
TEST_F(StorageWindowsTest, WaitsForAnotherProcessToLetGo) {
    const std::filesystem::path dir = root() / u8"Zażółć" / "dane";
    std::filesystem::create_directories(dir);
    PROCESS_INFORMATION process = start_holder(dir);
    ASSERT_NE(process.hProcess, nullptr);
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
    EXPECT_EQ(finish_holder(process), 0u);
}

// What happens to zamek while a save is paused just before its rename.
std::function<void()> while_paused;

// A save whose zamek was removed or replaced while it held the lock (zamek is
// opened with delete sharing), or whose stan.json.tmp another writer replaced,
// renames nothing and fails, so the other writer's document or the one before
// stays whole; it removes its own temporary file, never another writer's.
TEST_F(StorageWindowsTest, AWriterThatLostItsLockChangesNothing) {
    const std::filesystem::path dir = root() / u8"Zażółć" / "dane";
    const std::string before = state_to_json(sample_state(1));
    const std::string others = state_to_json(sample_state(3));
    // Each change made meanwhile says whether it took effect: a system may refuse
    // to replace a held zamek, or keep a deleted one under its name until its last
    // handle closes and open it again meanwhile (Wine does both). Every other
    // writer then locks that same file and waits, and the save may go on.
    const auto lock_file_reopens = [dir] {
        HANDLE h = ::CreateFileW((dir / "zamek").c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        ::CloseHandle(h);
        return true;
    };
    const auto replace = [](const std::filesystem::path& file, const std::string& content) {
        const std::filesystem::path made = std::filesystem::path(file) += ".new";
        write_file(made, content);
        const bool moved = ::MoveFileExW(made.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!moved) std::cout << "not replaced here: " << platform::os_error_text(::GetLastError()) << "\n";
        return moved;
    };
    struct Case {
        const char* name;
        std::function<bool()> meanwhile;
        std::string state_after;
        std::optional<std::string> tmp_after;
    };
    const Case cases[] = {
        {"zamek removed", [&] { return ::DeleteFileW((dir / "zamek").c_str()) && !lock_file_reopens(); }, before,
         std::nullopt},
        {"zamek replaced", [&] { return replace(dir / "zamek", ""); }, before, std::nullopt},
        {"zamek replaced and another writer saves",
         [&] {
             if (!replace(dir / "zamek", "")) return false;
             auto lock = lock_data_dir(dir);
             EXPECT_TRUE(lock.has_value()) << lock.error();
             auto saved = save_state(dir, sample_state(3));
             EXPECT_TRUE(saved.has_value()) << saved.error();
             return true;
         },
         others, std::nullopt},
        {"stan.json.tmp replaced by another writer's",
         [&] {
             if (!::MoveFileExW((dir / "stan.json.tmp").c_str(), (dir / "stan.json.old").c_str(), 0)) {
                 std::cout << "stan.json.tmp not moved here: " << platform::os_error_text(::GetLastError()) << "\n";
                 return false;
             }
             write_file(dir / "stan.json.tmp", "{");
             return true;
         },
         before, "{"},
    };
    const struct {
        const char* name;
        std::function<Result<void>()> save;
    } savers[] = {
        {"in memory", [&] { return save_state(dir, sample_state(2)); }},
        {"in one pass",
         [&] {
             return rewrite_state(dir, {}, [](Stan& s) -> Result<void> {
                 s.salda = sample_state(2).salda;
                 return {};
             });
         }},
    };
    for (const auto& saver : savers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(saver.name) + ", " + c.name);
            std::filesystem::remove_all(dir);
            write_file(dir / "stan.json", before);
            {
                auto lock = lock_data_dir(dir);
                ASSERT_TRUE(lock.has_value()) << lock.error();
                bool took_effect = false;
                while_paused = [&] { took_effect = c.meanwhile(); };
                platform::fault_injection.before_rename = [] { while_paused(); };
                auto saved = saver.save();
                platform::fault_injection = {};
                if (!took_effect) {
                    ASSERT_TRUE(saved.has_value()) << saved.error();
                    continue;
                }
                ASSERT_FALSE(saved.has_value());
                EXPECT_EQ(saved.error(), LOCK_FILE_REMOVED);
                EXPECT_EQ(read_file(dir / "stan.json"), c.state_after);
                if (c.tmp_after) {
                    EXPECT_EQ(read_file(dir / "stan.json.tmp"), *c.tmp_after);
                } else {
                    EXPECT_FALSE(std::filesystem::exists(dir / "stan.json.tmp"));
                }
            }
            auto next = lock_data_dir(dir);
            ASSERT_TRUE(next.has_value()) << next.error();
            ASSERT_TRUE(saver.save().has_value());
            EXPECT_EQ(read_file(dir / "stan.json"), state_to_json(sample_state(2)));
        }
    }
}

// A rewrite that is refused, or whose change touches a block already written,
// changes nothing and leaves no temporary file; a stan.json linked to the
// temporary name is read through the link, never truncated.
TEST_F(StorageWindowsTest, ARewriteKeepsTheChainWhateverItsChangeDoes) {
    const std::string before = state_to_json(sample_state(1));
    write_file("dane/stan.json", before);
    const auto refused = rewrite_state("dane", {}, [](Stan&) -> Result<void> { return fail("refused"); });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "refused");
    const auto touched = rewrite_state("dane", {}, [](Stan& s) -> Result<void> {
        s.bloki.back().nonce += 1;
        return {};
    });
    ASSERT_FALSE(touched.has_value());
    EXPECT_EQ(touched.error(), WRITTEN_BLOCK_CHANGED);
    EXPECT_EQ(read_file("dane/stan.json"), before);
    EXPECT_FALSE(std::filesystem::exists("dane/stan.json.tmp"));

    std::filesystem::rename("dane/stan.json", "dane/stan.json.tmp");
    if (!::CreateSymbolicLinkW(L"dane\\stan.json", L"stan.json.tmp", 0)) {
        std::cout << "symbolic link not made here: " << platform::os_error_text(::GetLastError()) << "\n";
        return;
    }
    if (!load_state("dane")) {
        std::cout << "a relative symbolic link is not followed here\n";
        return;
    }
    const auto rewritten = rewrite_state("dane", {}, [](Stan& s) -> Result<void> {
        s.salda = sample_state(2).salda;
        return {};
    });
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
    EXPECT_EQ(read_file("dane/stan.json"), state_to_json(sample_state(2)));
}

}  // namespace
}  // namespace morvo
