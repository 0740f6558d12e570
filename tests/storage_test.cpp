// The data directory: loading errors, atomic saves, what failed saves leave
// behind, and the lock on zamek against other holders.
#include "ledger/storage.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <csignal>
#include <thread>

#include "ledger/state_json.h"
#include "ledger/texts.h"
#include "platform.h"
#include "test_dirs.h"

namespace morvo {
namespace {

using test::read_file;
using test::write_file;

constexpr const char* NO_CHAIN = "no chain yet. Run: morvo init";

Stan sample_state(std::uint64_t saldo) {
    Stan stan;
    Blok genesis;
    genesis.wersja = 3;
    genesis.wysokość = 7;
    genesis.poprzedni[0] = 0xab;
    stan.bloki.push_back(genesis);
    stan.salda["00ff"] = saldo;
    stan.udziały["ą"] = 2;
    Przelew p;
    p.kwota = 5;
    p.pq_pub = {1, 2, 3};
    p.ed_podpis = {0xff};
    stan.oczekujace.push_back(p);
    return stan;
}

// A write lock on the whole file, for fcntl.
struct flock whole_file_lock() {
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return whole;
}

// Is zamek free right now? Asked through a separate open, as another process would.
bool lock_is_free() {
    int fd = ::open("dane/zamek", O_RDWR);
    if (fd < 0) return true;
    struct flock whole = whole_file_lock();
    bool free = ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
    ::close(fd);
    return free;
}

class StorageTest : public test::InTempDir {
protected:
    void TearDown() override { platform::fault_injection = {}; }
};

TEST_F(StorageTest, LoadFailures) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string expected;
    };
    const Case cases[] = {
        {"directory missing", [] {}, NO_CHAIN},
        {"stan.json missing", [] { std::filesystem::create_directory("dane"); }, NO_CHAIN},
        {"stan.json is a directory", [] { std::filesystem::create_directories("dane/stan.json"); },
         NO_CHAIN},
        {"not UTF-8", [] { write_file("dane/stan.json", "{\"bloki\": \"\xc0\x80\"}"); }, NO_CHAIN},
        {"lone continuation byte", [] { write_file("dane/stan.json", "\x80"); }, NO_CHAIN},
        // Bytes that are not text win over a syntax error met before them.
        {"syntax error, then not UTF-8", [] { write_file("dane/stan.json", "{\"bloki\" [] \xff"); },
         NO_CHAIN},
        // A good state with a stray byte in a key that the reader skips.
        {"not UTF-8 in a skipped key",
         [] {
             write_file("dane/stan.json", "{\"\xfe\": 1," + state_to_json(sample_state(1)).substr(1));
         },
         NO_CHAIN},
        {"read fails",
         [] {
             write_file("dane/stan.json", state_to_json(sample_state(1)));
             platform::fault_injection.read = EACCES;
         },
         NO_CHAIN},
        // An empty file is read fine; the JSON reader reports it, not the loader.
        {"empty stan.json", [] { write_file("dane/stan.json", ""); },
         "EOF while parsing a value at line 1 column 0"},
        {"not a state", [] { write_file("dane/stan.json", "{\"bloki\": []}"); },
         state_from_json("{\"bloki\": []}").error()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("dane");
        c.setup();
        auto loaded = load_state_locked(dane());
        platform::fault_injection = {};
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), c.expected);
        // The lock file is always there afterwards, still empty, and free again.
        EXPECT_TRUE(std::filesystem::is_regular_file("dane/zamek"));
        EXPECT_EQ(std::filesystem::file_size("dane/zamek"), 0u);
        EXPECT_TRUE(lock_is_free());
    }
}

// The two ways to save: the whole document made in memory first, and stan.json
// read and written back in one pass. The one-pass save here changes the state
// in the file, a sample state, into another that differs from it only in its
// balance, and so must give the same file and fail the same way.
// A failed one-pass save removes its partial temporary file; the save in memory
// leaves it for the next save to replace.
struct Saver {
    const char* name;
    Result<void> (*save)(const std::filesystem::path&, const Stan&);
    bool keeps_failed_tmp;
};
const Saver SAVERS[] = {
    {"in memory", &save_state, true},
    {"in one pass",
     [](const std::filesystem::path& dir, const Stan& target) {
         return rewrite_state(dir, {}, [&](Stan& s) -> Result<void> {
             s.salda = target.salda;
             return {};
         });
     },
     false},
};

// Calls f in a thread and gives its result, or fails the test when f has not
// returned within five seconds; unblock then lets f go so the test can end.
template <class F>
auto within_seconds(F f, const std::function<void()>& unblock) {
    auto running = std::async(std::launch::async, f);
    if (running.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting after 5 s";
        unblock();
    }
    return running.get();
}

// Opens a fifo's writing end once, which lets a reader blocked in its open go on
// (and then read its end).
void open_and_close_writer(const char* fifo) {
    const int fd = ::open(fifo, O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

// Whatever else than a plain file bears the state file's name fails the load at
// once with the text of a missing chain: a fifo (for which no writer may ever
// come), a device, a directory. state_file_readable names the cause, and it reads
// a document in pieces without taking a UTF-8 sequence cut at a piece's end
// for a bad one.
TEST_F(StorageTest, WhatIsNotAPlainFileFailsTheLoadAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string cause;  // empty: the file reads as text
    };
    // A sequence cut at 16 MiB, where a piece of the stream ends (its size divides 16 MiB).
    const std::string cut_sequence = std::string((std::size_t{16} << 20) - 2, ' ') + "\"\xc4\x85\"";
    const Case cases[] = {
        {"fifo", [] { ASSERT_EQ(::mkfifo("dane/stan.json", 0600), 0); }, platform::NOT_A_REGULAR_FILE},
        {"link to a fifo",
         [] {
             ASSERT_EQ(::mkfifo("dane/rura", 0600), 0);
             std::filesystem::create_symlink("rura", "dane/stan.json");
         },
         platform::NOT_A_REGULAR_FILE},
        {"link to a device", [] { std::filesystem::create_symlink("/dev/zero", "dane/stan.json"); },
         platform::NOT_A_REGULAR_FILE},
        {"directory", [] { std::filesystem::create_directory("dane/stan.json"); },
         "Is a directory (os error 21)"},
        {"broken link", [] { std::filesystem::create_symlink("nowhere", "dane/stan.json"); },
         "No such file or directory (os error 2)"},
        {"not UTF-8", [] { write_file("dane/stan.json", "{\"bloki\": \"\xc0\x80\"}"); }, "not UTF-8 text"},
        {"a sequence across two pieces", [&] { write_file("dane/stan.json", cut_sequence); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("dane");
        std::filesystem::create_directory("dane");
        c.plant();
        const auto unblock = [] {
            open_and_close_writer("dane/stan.json");
            open_and_close_writer("dane/rura");
        };
        const auto readable = within_seconds([] { return state_file_readable(dane()); }, unblock);
        EXPECT_EQ(readable ? "" : readable.error(), c.cause);
        if (c.cause.empty()) continue;
        const auto loaded = within_seconds([] { return load_state_locked(dane()); }, unblock);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), NO_CHAIN);
    }
}

TEST_F(StorageTest, SaveReplacesTheFileAndLoadsBack) {
    for (const Saver& saver : SAVERS) {
        SCOPED_TRACE(saver.name);
        std::filesystem::remove_all("dane");
        std::filesystem::create_directory("dane");
        write_file("dane/stan.json.tmp", std::string(100000, 'x'));  // a stale earlier save
        write_file("dane/stan.json", state_to_json(sample_state(1)));

        auto first = load_state(dane());  // the stale tmp does not matter
        ASSERT_TRUE(first.has_value()) << first.error();
        EXPECT_EQ(*first, sample_state(1));

        const Stan next = sample_state(2);
        ASSERT_TRUE(saver.save(dane(), next).has_value());
        EXPECT_FALSE(std::filesystem::exists("dane/stan.json.tmp"));
        const std::string written = read_file("dane/stan.json");
        EXPECT_EQ(written, state_to_json(next));
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), '}');

        auto again = load_state_locked(dane());
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(*again, next);
    }
}

TEST_F(StorageTest, InterruptedAndShortWritesStillWriteEverything) {
    std::filesystem::create_directory("dane");
    write_file("dane/stan.json", state_to_json(sample_state(1)));
    const Stan stan = sample_state(3);
    for (const Saver& saver : SAVERS) {
        SCOPED_TRACE(saver.name);
        platform::fault_injection.write_interruptions = 3;
        platform::fault_injection.max_write_chunk = 7;
        ASSERT_TRUE(saver.save(dane(), stan).has_value());
        platform::fault_injection = {};
        EXPECT_EQ(read_file("dane/stan.json"), state_to_json(stan));
    }
}

TEST_F(StorageTest, FailedSaveLeavesTheStateFileAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> inject;
        std::string expected;
        bool tmp_left;
    };
    const Case cases[] = {
        {"create", [] { platform::fault_injection.create = EACCES; },
         "Permission denied (os error 13)", false},
        {"write", [] { platform::fault_injection.write = EIO; }, "Input/output error (os error 5)",
         true},
        {"write accepts nothing", [] { platform::fault_injection.write_stalls_after = 0; },
         "failed to write whole buffer", true},
        {"write accepts nothing midway",
         [] {
             platform::fault_injection.max_write_chunk = 10;
             platform::fault_injection.write_stalls_after = 3;
         },
         "failed to write whole buffer", true},
        {"flush", [] { platform::fault_injection.flush = EIO; }, "Input/output error (os error 5)",
         true},
        {"rename", [] { platform::fault_injection.rename = EXDEV; },
         "Invalid cross-device link (os error 18)", true},
    };
    for (const Saver& saver : SAVERS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(saver.name) + ", " + c.name);
            std::filesystem::remove_all("dane");
            const std::string before = state_to_json(sample_state(1));
            write_file("dane/stan.json", before);
            c.inject();
            auto saved = saver.save(dane(), sample_state(2));
            platform::fault_injection = {};
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error(), c.expected);
            EXPECT_EQ(read_file("dane/stan.json"), before);
            EXPECT_EQ(std::filesystem::exists("dane/stan.json.tmp"), c.tmp_left && saver.keeps_failed_tmp);
            // The next save truncates the leftover and goes through.
            ASSERT_TRUE(saver.save(dane(), sample_state(4)).has_value());
            EXPECT_EQ(read_file("dane/stan.json"), state_to_json(sample_state(4)));
            EXPECT_FALSE(std::filesystem::exists("dane/stan.json.tmp"));
        }
    }
}

// Once the rename has happened the new state is in place and the save is done:
// a directory sync that fails is not reported, or the caller would repeat a save
// that already took effect.
TEST_F(StorageTest, DirectorySyncFailureDoesNotUndoASave) {
    write_file("dane/stan.json", state_to_json(sample_state(1)));
    platform::fault_injection.sync_directory = EIO;
    auto saved = save_state(dane(), sample_state(2));
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(read_file("dane/stan.json"), state_to_json(sample_state(2)));
    EXPECT_FALSE(std::filesystem::exists("dane/stan.json.tmp"));
}

// save_state run in a child process that holds no root rights, so that directory
// permissions bind it as they bind a user; under root (as in CI) the child becomes
// nobody first. Gives "saved", the save's error text, or "cannot drop root: ...".
// The child reaches "dane" relative to the working directory, which it must be
// able to search; the directories above it need not be open to nobody.
std::string save_as_ordinary_user(const Stan& stan) {
    if (::chmod(".", 0711) != 0) return "cannot open the working directory to others";
    int report[2];
    if (::pipe(report) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(report[0]);
        std::string text;
        constexpr uid_t NOBODY = 65534;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
            text = std::string("cannot drop root: ") + std::strerror(errno);
        } else if (::geteuid() == 0 || ::getuid() == 0) {
            text = "cannot drop root: still root";
        } else {
            auto saved = save_state("dane", stan);
            text = saved ? "saved" : saved.error();
        }
        const bool sent = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + text;
    return text;
}

// A directory the user may not write into refuses the save and keeps stan.json;
// one the user may write into but not list takes it, and says so.
TEST_F(StorageTest, DirectoryPermissionsForAnOrdinaryUser) {
    struct Case {
        const char* name;
        std::filesystem::perms mode;
        std::string result;
        std::uint64_t saldo_after;
    };
    using std::filesystem::perms;
    const Case cases[] = {
        {"read-only 0555", perms(0555), "Permission denied (os error 13)", 1},
        {"write-only 0333", perms(0333), "saved", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("dane");
        write_file("dane/stan.json", state_to_json(sample_state(1)));
        std::filesystem::permissions("dane", c.mode);
        const std::string result = save_as_ordinary_user(sample_state(2));
        std::filesystem::permissions("dane", perms(0755));
        EXPECT_EQ(result, c.result);
        const std::string content = read_file("dane/stan.json");
        EXPECT_TRUE(content == state_to_json(sample_state(c.saldo_after)))
            << "stan.json now reads " << content.size() << " bytes";
        EXPECT_FALSE(std::filesystem::exists("dane/stan.json.tmp"));
    }
}

// Whatever already bears the temporary file's name, the save writes a new regular
// file: it never writes through a link to another file, nor stops at a directory
// or a fifo of that name.
TEST_F(StorageTest, SaveReplacesWhateverHoldsTheTemporaryName) {
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"symlink to a file", [] { std::filesystem::create_symlink("../victim", "dane/stan.json.tmp"); }},
        {"symlink to nothing yet",
         [] { std::filesystem::create_symlink("../not-there", "dane/stan.json.tmp"); }},
        {"symlink to stan.json", [] { std::filesystem::create_symlink("stan.json", "dane/stan.json.tmp"); }},
        {"hard link to a file", [] { std::filesystem::create_hard_link("victim", "dane/stan.json.tmp"); }},
        {"empty directory", [] { std::filesystem::create_directory("dane/stan.json.tmp"); }},
        {"fifo", [] { ASSERT_EQ(::mkfifo("dane/stan.json.tmp", 0600), 0); }},
    };
    const std::string victim = "a file elsewhere, not to be touched";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("dane");
        std::filesystem::remove("not-there");
        write_file("victim", victim);
        write_file("dane/stan.json", state_to_json(sample_state(1)));
        c.plant();

        auto saved = save_state(dane(), sample_state(2));
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_TRUE(read_file("victim") == victim) << "the victim was written through the link";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("not-there")));
        const auto status = std::filesystem::symlink_status("dane/stan.json");
        EXPECT_EQ(status.type(), std::filesystem::file_type::regular);
        EXPECT_EQ(std::filesystem::hard_link_count("dane/stan.json"), 1u);
        EXPECT_TRUE(read_file("dane/stan.json") == state_to_json(sample_state(2)));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("dane/stan.json.tmp")));
    }
}

// A directory of that name that holds files is not emptied: the save fails and
// stan.json stays as it was.
TEST_F(StorageTest, SaveRefusesAFullDirectoryOfTheTemporaryName) {
    const std::string before = state_to_json(sample_state(1));
    write_file("dane/stan.json", before);
    write_file("dane/stan.json.tmp/kept", "x");
    auto saved = save_state(dane(), sample_state(2));
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "Directory not empty (os error 39)");
    EXPECT_EQ(read_file("dane/stan.json"), before);
    EXPECT_EQ(read_file("dane/stan.json.tmp/kept"), "x");
}

// The data directory holds the key, so the lock makes it private when it creates
// it; parents it has to make get the usual mode, and an existing directory keeps
// the mode its owner gave it.
TEST_F(StorageTest, LockCreatesTheDataDirectoryPrivate) {
    using std::filesystem::perms;
    const mode_t previous = ::umask(022);
    auto fresh = lock_data_dir("new/a/dane");
    write_file("old/zamek", "");
    std::filesystem::permissions("old", perms(0751));
    auto existing = lock_data_dir("old");
    ::umask(previous);
    ASSERT_TRUE(fresh.has_value()) << fresh.error();
    ASSERT_TRUE(existing.has_value()) << existing.error();
    const auto mode = [](const char* dir) {
        return std::filesystem::status(dir).permissions() & perms::all;
    };
    EXPECT_EQ(mode("new/a/dane"), perms(0700));
    EXPECT_EQ(mode("new/a"), perms(0755));
    EXPECT_EQ(mode("new"), perms(0755));
    EXPECT_EQ(mode("old"), perms(0751));
}

TEST_F(StorageTest, LockErrorsCarryTheSystemText) {
    write_file("dane", "a file where the directory should be");
    auto blocked = lock_data_dir(dane());
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error(), "File exists (os error 17)");
    EXPECT_EQ(load_state_locked(dane()).error(), "File exists (os error 17)");

    std::filesystem::remove("dane");
    platform::fault_injection.lock = ENOLCK;
    auto refused = lock_data_dir(dane());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "No locks available (os error 37)");
}

TEST_F(StorageTest, LockCreatesParentsAndNeverTruncatesZamek) {
    write_file("deep/er/dane/zamek", "left by someone");
    {
        auto lock = lock_data_dir("deep/er/dane");
        ASSERT_TRUE(lock.has_value()) << lock.error();
    }
    EXPECT_EQ(read_file("deep/er/dane/zamek"), "left by someone");
    EXPECT_TRUE(lock_data_dir("new/a/b/dane").has_value());
    EXPECT_TRUE(std::filesystem::is_regular_file("new/a/b/dane/zamek"));
}

TEST_F(StorageTest, LockIsHeldExactlyWhileTheHandleLives) {
    auto lock = lock_data_dir(dane());
    ASSERT_TRUE(lock.has_value()) << lock.error();
    EXPECT_FALSE(lock_is_free());

    DataDirLock moved = std::move(*lock);  // ownership moves, the lock stays
    lock->release();                       // releasing the moved-from handle does nothing
    EXPECT_FALSE(lock_is_free());

    moved.release();
    EXPECT_TRUE(lock_is_free());
    {
        auto again = lock_data_dir(dane());
        ASSERT_TRUE(again.has_value());
        EXPECT_FALSE(lock_is_free());
    }
    EXPECT_TRUE(lock_is_free());

    auto loaded = load_state_locked(dane());  // fails (no stan.json) and lets go
    EXPECT_FALSE(loaded.has_value());
    EXPECT_TRUE(lock_is_free());
}

// Another process holds zamek with each kind of lock a program or a script may
// take: a process-owned record lock (the Windows programs under Wine), an
// open-file-description lock, a flock (flock(1) in a shell script). The wallet
// waits, and goes on once it lets go.
TEST_F(StorageTest, WaitsForEveryKindOfHolderToLetGo) {
    struct Kind {
        const char* name;
        int (*hold)(int fd);
    };
    const Kind kinds[] = {
        {"record lock",
         [](int fd) {
             struct flock whole = whole_file_lock();
             return ::fcntl(fd, F_SETLKW, &whole);
         }},
        {"open file description lock",
         [](int fd) {
             struct flock whole = whole_file_lock();
             return ::fcntl(fd, F_OFD_SETLKW, &whole);
         }},
        {"flock", [](int fd) { return ::flock(fd, LOCK_EX); }},
    };
    std::filesystem::create_directory("dane");
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        int held[2], go[2];
        ASSERT_EQ(::pipe(held), 0);
        ASSERT_EQ(::pipe(go), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int fd = ::open("dane/zamek", O_RDWR | O_CREAT, 0666);
            if (fd < 0 || kind.hold(fd) != 0) ::_exit(1);
            char c = 'x';
            if (::write(held[1], &c, 1) != 1) ::_exit(1);
            if (::read(go[0], &c, 1) != 1) ::_exit(1);
            ::_exit(0);  // exiting closes the file and drops the lock
        }
        char c;
        ASSERT_EQ(::read(held[0], &c, 1), 1);

        std::atomic<bool> acquired{false};
        std::thread waiter([&] {
            auto lock = lock_data_dir(dane());
            acquired = lock.has_value();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(acquired.load());

        ASSERT_EQ(::write(go[1], "x", 1), 1);
        waiter.join();
        EXPECT_TRUE(acquired.load());
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        for (int fd : {held[0], held[1], go[0], go[1]}) ::close(fd);
    }
}

// Both kinds of lock are taken by every holder in the same order, so two of
// ours contending never wait for each other crosswise: many locks taken and
// let go by two processes at once all come through.
TEST_F(StorageTest, TwoHoldersOfBothKindsNeverWaitForEachOther) {
    std::filesystem::create_directory("dane");
    const auto take_many = [] {
        for (int i = 0; i < 300; ++i)
            if (!lock_data_dir("dane")) return false;
        return true;
    };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(take_many() ? 0 : 1);
    EXPECT_TRUE(within_seconds(take_many, [&] { ::kill(child, SIGKILL); }));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What another writer does while a save is paused just before its rename, the
// save's own zamek having been removed meanwhile (users remove "stale" lock
// files): the other writer locks a new zamek and goes on.
std::function<void()> while_paused;

// A writer whose lock file was removed during its save renames nothing: the
// state file is then the other writer's whole document or the one before, never
// a mixture, and the paused save fails, so no change is reported that is not in
// stan.json. Its own temporary file goes; another writer's stays.
TEST_F(StorageTest, AWriterThatLostItsLockChangesNothing) {
    const std::string before = state_to_json(sample_state(1));
    const std::string others = state_to_json(sample_state(3));
    const std::string partial = others.substr(0, others.size() / 2);
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        std::string state_after;
        std::optional<std::string> tmp_after;  // nothing: no stan.json.tmp
    };
    const Case cases[] = {
        {"zamek removed", [] { std::filesystem::remove("dane/zamek"); }, before, std::nullopt},
        {"zamek replaced by another file",
         [] {
             write_file("dane/zamek.new", "");
             std::filesystem::rename("dane/zamek.new", "dane/zamek");
         },
         before, std::nullopt},
        {"another writer saves",
         [&] {
             std::filesystem::remove("dane/zamek");
             auto lock = lock_data_dir(dane());
             ASSERT_TRUE(lock.has_value()) << lock.error();
             auto saved = save_state(dane(), sample_state(3));
             ASSERT_TRUE(saved.has_value()) << saved.error();
         },
         others, std::nullopt},
        {"another writer rewrites",
         [&] {
             std::filesystem::remove("dane/zamek");
             auto lock = lock_data_dir(dane());
             ASSERT_TRUE(lock.has_value()) << lock.error();
             auto saved = rewrite_state(dane(), {}, [](Stan& s) -> Result<void> {
                 s.salda = sample_state(3).salda;
                 return {};
             });
             ASSERT_TRUE(saved.has_value()) << saved.error();
         },
         others, std::nullopt},
        {"another writer is still writing",
         [&] {
             std::filesystem::remove("dane/zamek");
             auto lock = lock_data_dir(dane());
             ASSERT_TRUE(lock.has_value()) << lock.error();
             auto tmp = platform::create_exclusive("dane/stan.json.tmp");
             ASSERT_TRUE(tmp.has_value()) << tmp.error();
             const platform::ScopedFile file(*tmp);
             ASSERT_TRUE(platform::write_all(file.get(), partial).has_value());
         },
         before, partial},
    };
    for (const Saver& saver : SAVERS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(saver.name) + ", " + c.name);
            std::filesystem::remove_all("dane");
            write_file("dane/stan.json", before);
            auto lock = lock_data_dir(dane());
            ASSERT_TRUE(lock.has_value()) << lock.error();
            while_paused = c.meanwhile;
            platform::fault_injection.before_rename = [] { while_paused(); };
            auto saved = saver.save(dane(), sample_state(2));
            platform::fault_injection = {};
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error(), LOCK_FILE_REMOVED);
            EXPECT_TRUE(read_file("dane/stan.json") == c.state_after);
            if (c.tmp_after) {
                EXPECT_TRUE(read_file("dane/stan.json.tmp") == *c.tmp_after);
            } else {
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("dane/stan.json.tmp")));
            }
            // The next writer, under the lock now in the directory, goes through.
            lock->release();
            auto next = lock_data_dir(dane());
            ASSERT_TRUE(next.has_value()) << next.error();
            ASSERT_TRUE(saver.save(dane(), sample_state(4)).has_value());
            EXPECT_TRUE(read_file("dane/stan.json") == state_to_json(sample_state(4)));
        }
    }
}

// A writer that waited on a zamek that was removed meanwhile locks the one now
// in the directory, and so waits for its holder, instead of going on beside it.
TEST_F(StorageTest, AWaiterOnARemovedLockFileTakesTheNewOne) {
    auto first = lock_data_dir(dane());
    ASSERT_TRUE(first.has_value()) << first.error();
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        auto lock = lock_data_dir(dane());
        acquired = lock.has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the waiter waits on the first zamek
    std::filesystem::remove("dane/zamek");
    std::optional<Result<DataDirLock>> second;
    second.emplace(lock_data_dir(dane()));
    ASSERT_TRUE(second->has_value()) << second->error();
    first->release();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(acquired.load()) << "took the removed zamek beside the holder of the new one";
    second.reset();
    waiter.join();
    EXPECT_TRUE(acquired.load());
}

// With stan.json a link to the temporary file's name, a save reads the chain
// through the link and writes a new file, never truncating or removing the one
// it reads, even when it fails: stan.json becomes a plain file holding the new
// state, or the chain as it was.
TEST_F(StorageTest, AStateFileLinkedToTheTemporaryNameKeepsTheChain) {
    const std::string before = state_to_json(sample_state(1));
    const auto plant = [&] {
        std::filesystem::remove_all("dane");
        write_file("dane/stan.json.tmp", before);
        std::filesystem::create_symlink("stan.json.tmp", "dane/stan.json");
    };
    plant();
    auto refused = rewrite_state(dane(), {}, [](Stan&) -> Result<void> { return fail("refused"); });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "refused");
    EXPECT_TRUE(read_file("dane/stan.json") == before);
    plant();
    platform::fault_injection.write = EIO;
    ASSERT_FALSE(save_state(dane(), sample_state(2)).has_value());
    platform::fault_injection = {};
    EXPECT_TRUE(read_file("dane/stan.json") == before);
    for (const Saver& saver : SAVERS) {
        SCOPED_TRACE(saver.name);
        plant();
        auto saved = saver.save(dane(), sample_state(2));
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(std::filesystem::symlink_status("dane/stan.json").type(), std::filesystem::file_type::regular);
        EXPECT_TRUE(read_file("dane/stan.json") == state_to_json(sample_state(2)));
    }
    // Two names of one file stay as they are: the save fails and changes nothing.
    for (const Saver& saver : SAVERS) {
        SCOPED_TRACE(std::string(saver.name) + ", hard link");
        std::filesystem::remove_all("dane");
        write_file("dane/stan.json", before);
        std::filesystem::create_hard_link("dane/stan.json", "dane/stan.json.tmp");
        auto saved = saver.save(dane(), sample_state(2));
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), STATE_FILE_LINKED);
        EXPECT_TRUE(read_file("dane/stan.json") == before);
    }
}

// A one-pass change may append blocks and change what follows the block list;
// the blocks it was handed are in the file already, so a change to them or their
// removal fails the rewrite, changes nothing and leaves no temporary file.
TEST_F(StorageTest, ARewriteThatChangesAWrittenBlockFails) {
    struct Case {
        const char* name;
        void (*change)(Stan&);
    };
    const Case cases[] = {
        {"the last block changed", [](Stan& s) { s.bloki.back().nonce += 1; }},
        {"the last block removed", [](Stan& s) { s.bloki.pop_back(); }},
        {"the last block replaced by a new one",
         [](Stan& s) {
             Blok b = s.bloki.back();
             ++b.wysokość;
             s.bloki.back() = b;
         }},
    };
    Stan two = sample_state(1);
    Blok second = two.bloki.back();
    ++second.wysokość;
    two.bloki.push_back(second);
    const std::string before = state_to_json(two);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("dane/stan.json", before);
        auto rewritten = rewrite_state(dane(), {}, [&](Stan& s) -> Result<void> {
            s.okno_pula += 1;
            c.change(s);
            return {};
        });
        ASSERT_FALSE(rewritten.has_value());
        EXPECT_EQ(rewritten.error(), WRITTEN_BLOCK_CHANGED);
        EXPECT_TRUE(read_file("dane/stan.json") == before);
        EXPECT_FALSE(std::filesystem::exists("dane/stan.json.tmp"));
    }
    // A refused change leaves no temporary file either.
    auto refused = rewrite_state(dane(), {}, [](Stan&) -> Result<void> { return fail("refused"); });
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(std::filesystem::exists("dane/stan.json.tmp"));
}

}  // namespace
}  // namespace morvo
