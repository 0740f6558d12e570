// The node tool when the system fails it: one send, one block 2, one seed and
// one init, each run from the same start with one fault injected by
// fault_preload.c: the n-th system call touching dane failing with its usual
// error, with EINTR, or moving half its bytes, for every n; and the allocator
// failing from the n-th allocation on, for every n. The Windows program (under
// Wine, MORVO_TOOL_SYSTEM=windows) is its test build, which injects the faults
// itself (platform_windows_faults.h): EINTR has no Windows counterpart, and the
// calls another program's open or lock can fail get ERROR_SHARING_VIOLATION or
// ERROR_LOCK_VIOLATION instead. After each run stan.json
// holds the state before or the state after, and nothing else; the exit status
// and the message say which; the next run of the same command goes through; and
// no transfer is lost or doubled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/signatures.h"
#include "ledger/state_json.h"
#include "ledger/texts.h"
#include "node_test_support.h"
#include "node_tool_support.h"
#include "test_dirs.h"

namespace morvo {
namespace {

namespace fs = std::filesystem;
using test::RunResult;

std::string& preload() {
    static std::string path;
    return path;
}

constexpr std::uint64_t MVO = 100000000;
const std::string OTHER = to_hex(test::test_address(0x6b));

// What a run changed, as the state shows it and as the run says: the number of
// changes (transfers queued, seeds locked, blocks written, chains made), or -1
// for a state that is neither the one before nor one after.
struct Outcome {
    int in_state = -1;
    int claimed = -1;
    bool key_left = false;  // init: the new key was left without a chain
};

// The counts of one sweep, for the closing line.
struct Tally {
    int runs = 0, faults = 0, unchanged = 0, changed = 0;
};

std::optional<Stan> parsed(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    auto s = state_from_json(test::read_file(file));
    if (!s) return std::nullopt;
    return std::move(*s);
}

// How many changes the run says it made: none on an error alone, one when it
// succeeded or names its change beside a failure; for block, the blocks named.
int claimed_changes(const RunResult& r, const std::string& change) {
    if (r.status != 0 && r.status != 1) return -1;  // killed by a signal: no word at all
    if (change == "blocks") {
        int shown = 0;
        for (std::size_t at = 0; (at = r.out.find("block ", at)) != std::string::npos; ++at)
            if (at == 0 || r.out[at - 1] == '\n') ++shown;
        std::smatch m;
        static const std::regex one("; block ([0-9]+) was written"), two("; blocks ([0-9]+) to ([0-9]+) were written");
        if (std::regex_search(r.err, m, two)) return std::max(shown, std::stoi(m[2]) - std::stoi(m[1]) + 1);
        if (std::regex_search(r.err, m, one)) return std::max(shown, 1);
        return shown;
    }
    if (r.status == 0) return 1;
    return r.err.find("; " + change + "\n") != std::string::npos ? 1 : 0;
}

class NodeToolFaults : public test::InTempDir {
protected:
    fs::path run_dir() const { return root() / "run"; }
    fs::path run_dane() const { return run_dir() / "dane"; }

    // The start every run begins from: a chain with two transfers queued, or
    // nothing at all (for init).
    void make_start(bool with_chain) {
        fs::create_directories(run_dir());
        if (!with_chain) return;
        ASSERT_EQ(test::run_morvo(run_dir(), {"init"}).status, 0);
        for (const char* amount : {"1", "2"}) ASSERT_EQ(test::run_morvo(run_dir(), {"send", OTHER, amount}).status, 0);
        for (const char* f : {"stan.json", "klucz.kopacz"}) start_[f] = test::read_file(run_dane() / f);
        start_state_ = *parsed(run_dane() / "stan.json");
        own_ = start_state_.bloki.at(0).znalazca;
    }

    void restore_start() {
        fs::remove_all(run_dir());
        fs::create_directories(run_dir());
        if (start_.empty()) return;
        fs::create_directories(run_dane());
        for (const auto& [name, bytes] : start_) test::write_file(run_dane() / name, bytes);
        test::write_file(run_dane() / "zamek", "");
    }

    // Runs morvo with fault_preload.c set to kind at n; whether the fault came.
    RunResult run_faulted(const std::vector<std::string>& args, const std::string& kind, long n, bool& struck) {
        const fs::path log = root() / "faults.log";
        fs::remove(log);
        if (!preload().empty()) ::setenv("LD_PRELOAD", preload().c_str(), 1);
        ::setenv("MORVO_FAULT_KIND", kind.c_str(), 1);
        ::setenv("MORVO_FAULT_AT", std::to_string(n).c_str(), 1);
        ::setenv("MORVO_FAULT_LOG", log.c_str(), 1);
        RunResult r = test::run_morvo(run_dir(), args, "faulted");
        for (const char* name : {"LD_PRELOAD", "MORVO_FAULT_KIND", "MORVO_FAULT_AT", "MORVO_FAULT_LOG"}) ::unsetenv(name);
        struck = fs::exists(log) && fs::file_size(log) > 0;
        return r;
    }

    // For every kind of fault and every n: runs args, judges what it left with
    // judge, runs it again unfaulted and checks the end state with settle.
    void sweep(const std::vector<std::string>& args, const std::string& change,
               const std::function<Outcome(const RunResult&)>& judge,
               const std::function<void(const Outcome&, const RunResult& next)>& settle) {
        const std::vector<std::string> kinds = test::windows_tool()
                                                    ? std::vector<std::string>{"error", "sharing", "short", "malloc"}
                                                    : std::vector<std::string>{"error", "eintr", "short", "malloc"};
        for (const std::string& kind : kinds) {
            Tally tally;
            for (long n = 1;; ++n) {
                SCOPED_TRACE(kind + " at " + std::to_string(n));
                restore_start();
                bool struck = false;
                const RunResult r = run_faulted(args, kind, n, struck);
                ++tally.runs;
                if (!struck) {
                    // Fewer calls than n: the run went through untouched.
                    EXPECT_EQ(r.status, 0) << r.err;
                    break;
                }
                ++tally.faults;
                Outcome o = judge(r);
                o.claimed = claimed_changes(r, change);
                ASSERT_GE(o.in_state, 0) << "stan.json holds neither the state before nor one after; " << r.err;
                ASSERT_EQ(o.claimed, o.in_state)
                    << "exit " << r.status << "; stdout: " << r.out << "stderr: " << r.err;
                (o.in_state == 0 ? tally.unchanged : tally.changed)++;
                const RunResult next = test::run_morvo(run_dir(), args, "next");
                settle(o, next);
                if (HasFatalFailure()) return;
            }
            std::printf("%s, %s: %d runs, %d faults: %d left the state before, %d changed it\n", args[0].c_str(),
                        kind.c_str(), tally.runs, tally.faults, tally.unchanged, tally.changed);
        }
    }

    std::map<std::string, std::string> start_;
    Stan start_state_;
    Address own_{};
};

TEST_F(NodeToolFaults, Send) {
    make_start(true);
    const auto transfers_after = [&](std::size_t added) -> bool {
        const auto s = parsed(run_dane() / "stan.json");
        if (!s || s->oczekujace.size() != start_state_.oczekujace.size() + added) return false;
        Stan without = *s;
        without.oczekujace.resize(start_state_.oczekujace.size());
        if (without != start_state_) return false;
        // The numbers run on without a gap, each transfer signed and for 0.25 MVO.
        for (std::size_t i = start_state_.oczekujace.size(); i < s->oczekujace.size(); ++i) {
            const Przelew& p = s->oczekujace[i];
            if (p.numer != i || p.kwota != MVO / 4 || to_hex(p.odbiorca) != OTHER || !verify_transfer(p)) return false;
        }
        return true;
    };
    sweep(
        {"send", OTHER, "0.25"}, "the transfer was queued",
        [&](const RunResult&) {
            Outcome o;
            if (test::read_file(run_dane() / "stan.json") == start_.at("stan.json")) o.in_state = 0;
            else if (transfers_after(1)) o.in_state = 1;
            return o;
        },
        [&](const Outcome& o, const RunResult& next) {
            ASSERT_EQ(next.status, 0) << next.err;
            ASSERT_TRUE(transfers_after(static_cast<std::size_t>(o.in_state) + 1)) << "a transfer lost or doubled";
        });
}

TEST_F(NodeToolFaults, BlockTwo) {
    make_start(true);
    const std::size_t height = start_state_.bloki.size() - 1;
    // The chain with k more blocks: the first takes both queued transfers, the
    // balances moved once, the pot has k rewards more.
    const auto blocks_after = [&](std::size_t k) -> bool {
        const auto s = parsed(run_dane() / "stan.json");
        if (!s || s->bloki.size() != start_state_.bloki.size() + k || !s->oczekujace.empty()) return false;
        for (std::size_t i = 0; i <= height; ++i)
            if (!(s->bloki[i] == start_state_.bloki[i])) return false;
        if (s->bloki[height + 1].przelewy != start_state_.oczekujace) return false;
        for (std::size_t i = height + 2; i < s->bloki.size(); ++i)
            if (!s->bloki[i].przelewy.empty()) return false;
        return s->salda.at(to_hex(own_)) == start_state_.salda.at(to_hex(own_)) - 3 * MVO &&
               s->salda.at(OTHER) == 3 * MVO && s->okno_pula == start_state_.okno_pula + k * 10 * MVO;
    };
    sweep(
        {"block", "2"}, "blocks",
        [&](const RunResult&) {
            Outcome o;
            if (test::read_file(run_dane() / "stan.json") == start_.at("stan.json")) o.in_state = 0;
            for (int k = 1; k <= 2 && o.in_state < 0; ++k)
                if (blocks_after(static_cast<std::size_t>(k))) o.in_state = k;
            return o;
        },
        [&](const Outcome& o, const RunResult& next) {
            ASSERT_EQ(next.status, 0) << next.err;
            ASSERT_TRUE(blocks_after(static_cast<std::size_t>(o.in_state) + 2)) << "a transfer lost or doubled";
        });
}

TEST_F(NodeToolFaults, Seed) {
    make_start(true);
    const auto seeds_after = [&](std::size_t added) -> bool {
        const auto s = parsed(run_dane() / "stan.json");
        if (!s || s->ziarna.size() != added) return false;
        Stan without = *s;
        without.ziarna.clear();
        without.salda[to_hex(own_)] += added * 5 * MVO;
        if (without != start_state_) return false;
        for (const Ziarno& z : s->ziarna)
            if (z.kwota != 5 * MVO || z.właściciel != own_ || z.powrót != 7) return false;
        return true;
    };
    sweep(
        {"seed", "5", "7"}, "the seed was locked",
        [&](const RunResult&) {
            Outcome o;
            if (test::read_file(run_dane() / "stan.json") == start_.at("stan.json")) o.in_state = 0;
            else if (seeds_after(1)) o.in_state = 1;
            return o;
        },
        [&](const Outcome& o, const RunResult& next) {
            ASSERT_EQ(next.status, 0) << next.err;
            ASSERT_TRUE(seeds_after(static_cast<std::size_t>(o.in_state) + 1)) << "a seed lost or doubled";
        });
}

TEST_F(NodeToolFaults, Init) {
    make_start(false);
    // A chain made by init: its genesis pays the key in dane.
    const auto chain_for_key = [&]() -> bool {
        const auto s = parsed(run_dane() / "stan.json");
        auto key = load_wallet_key(run_dane());
        return s && key && s->bloki.size() == 1 && s->bloki[0].znalazca == own_address(*key);
    };
    sweep(
        {"init"}, "the key and the chain were made",
        [&](const RunResult& r) {
            Outcome o;
            const bool key = fs::exists(run_dane() / "klucz.kopacz");
            if (!fs::exists(run_dane() / "stan.json")) {
                // Nothing made, or (only when memory ran out twice) a key said to be left.
                o.key_left = r.err.find("the new key was left in dane/klucz.kopacz without a chain") != std::string::npos;
                if (key == o.key_left) o.in_state = 0;
            } else if (key && chain_for_key()) {
                o.in_state = 1;
            }
            return o;
        },
        [&](const Outcome& o, const RunResult& next) {
            if (o.in_state == 1) {
                ASSERT_EQ(next.status, 1);
                ASSERT_EQ(next.err, "dane already holds a chain; nothing was changed\n");
            } else {
                ASSERT_EQ(next.status, 0) << next.err;
            }
            ASSERT_TRUE(chain_for_key());
        });
}

// The directory init makes is on the disk before anything goes into it: the
// directory that holds it is synced right after the mkdir, as a save syncs dane
// after its rename. The calls are read from a traced run.
TEST_F(NodeToolFaults, InitMakesDaneDurable) {
    make_start(false);
    bool struck = false;
    const RunResult r = run_faulted({"init"}, "trace", 0, struck);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> calls;
    std::istringstream log(test::read_file(root() / "faults.log"));
    for (std::string line; std::getline(log, line);) calls.push_back(line.substr(line.find(' ', 5) + 1));
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto made = at("mkdir dane");
    ASSERT_LT(made, static_cast<long>(calls.size()));
    ASSERT_LT(made + 2, static_cast<long>(calls.size()));
    EXPECT_EQ(calls[static_cast<std::size_t>(made) + 1], "open dane/..");
    EXPECT_EQ(calls[static_cast<std::size_t>(made) + 2], "fsync dane/..");
    EXPECT_LT(made + 2, at("open dane/zamek")) << "zamek was made before dane was on the disk";
}

// A send paused after it flushed stan.json.tmp, just before it moves it into
// place, while its zamek is removed (as a user removes a "stale" lock file) and
// a block is written under a new zamek, paused in turn after its first write or
// run to its end. The chain stays whole, and each command says it made its
// change only when the change is in stan.json.
TEST_F(NodeToolFaults, ASaveThatLostItsLockChangesNothing) {
    make_start(true);
    const std::vector<std::string> send = {"send", OTHER, "3"}, block = {"block"};
    // The number of the counted call that comes after the first `call` on
    // stan.json.tmp in a traced run of args.
    const auto call_after = [&](const std::vector<std::string>& args, const std::string& call) -> long {
        restore_start();
        bool struck = false;
        const RunResult r = run_faulted(args, "trace", 0, struck);
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream log(test::read_file(root() / "faults.log"));
        for (std::string line; std::getline(log, line);) {
            std::istringstream words(line);
            std::string what, name, path;
            long n = 0;
            words >> what >> n >> name >> path;
            if (name == call && path.ends_with("stan.json.tmp")) return n + 1;
        }
        ADD_FAILURE() << "no " << call << " of stan.json.tmp in the trace of " << args[0];
        return 0;
    };
    const long send_pause = call_after(send, "fsync");
    const long block_pause = call_after(block, "write");
    ASSERT_FALSE(HasFailure());

    const auto start_paused = [&](const std::vector<std::string>& args, long at, const std::string& tag) {
        const fs::path log = root() / ("pause-" + tag + ".log");
        fs::remove(log);
        fs::remove(log.string() + ".go");
        ::setenv("LD_PRELOAD", preload().c_str(), 1);
        ::setenv("MORVO_FAULT_KIND", "pause", 1);
        ::setenv("MORVO_FAULT_AT", std::to_string(at).c_str(), 1);
        ::setenv("MORVO_FAULT_LOG", log.c_str(), 1);
        const pid_t pid = test::start_morvo(run_dir(), args, root() / (".out-" + tag), root() / (".err-" + tag));
        for (const char* name : {"LD_PRELOAD", "MORVO_FAULT_KIND", "MORVO_FAULT_AT", "MORVO_FAULT_LOG"}) ::unsetenv(name);
        for (int i = 0; i < 6000 && !fs::exists(log); ++i) ::usleep(10000);
        EXPECT_TRUE(fs::exists(log)) << args[0] << " never paused";
        return std::pair{pid, log};
    };
    const auto go_on = [&](const std::pair<pid_t, fs::path>& paused, const std::string& tag) {
        test::write_file(paused.second.string() + ".go", "");
        RunResult r;
        r.status = test::wait_status(paused.first);
        r.out = test::read_file(root() / (".out-" + tag));
        r.err = test::read_file(root() / (".err-" + tag));
        return r;
    };

    for (const bool block_paused : {true, false}) {
        SCOPED_TRACE(block_paused ? "the block paused after its first write" : "the block run to its end");
        restore_start();
        const auto paused_send = start_paused(send, send_pause, "send");
        ASSERT_FALSE(HasFailure());
        fs::remove(run_dane() / "zamek");
        RunResult block_run;
        if (block_paused) {
            const auto paused_block = start_paused(block, block_pause, "block");
            ASSERT_FALSE(HasFailure());
            const RunResult send_run = go_on(paused_send, "send");
            block_run = go_on(paused_block, "block");
            EXPECT_EQ(send_run.status, 1) << send_run.out << send_run.err;
            EXPECT_EQ(send_run.err, std::string(LOCK_FILE_REMOVED) + "\n");
        } else {
            block_run = test::run_morvo(run_dir(), block, "block");
            const RunResult send_run = go_on(paused_send, "send");
            EXPECT_EQ(send_run.status, 1) << send_run.out << send_run.err;
            EXPECT_EQ(send_run.err, std::string(LOCK_FILE_REMOVED) + "\n");
        }
        EXPECT_EQ(block_run.status, 0) << block_run.err;
        const auto s = parsed(run_dane() / "stan.json");
        ASSERT_TRUE(s.has_value()) << "stan.json no longer reads";
        EXPECT_EQ(s->bloki.size(), start_state_.bloki.size() + 1);
        EXPECT_TRUE(s->oczekujace.empty());
        EXPECT_FALSE(fs::exists(run_dane() / "stan.json.tmp"));
    }
}

}  // namespace
}  // namespace morvo

// node_tool_faults PATH_TO_MORVO PATH_TO_FAULT_PRELOAD [gtest flags]
// With MORVO_TOOL_SYSTEM=windows: node_tool_faults PATH_TO_MORVO [gtest flags]
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int wanted = morvo::test::windows_tool() ? 2 : 3;
    if (argc < wanted) {
        std::fprintf(stderr, "usage: %s PATH_TO_MORVO%s [gtest flags]\n", argv[0],
                     wanted == 3 ? " PATH_TO_FAULT_PRELOAD" : "");
        return 2;
    }
    morvo::test::morvo_exe() = std::filesystem::absolute(argv[1]).string();
    if (wanted == 3) morvo::preload() = std::filesystem::absolute(argv[2]).string();
    return RUN_ALL_TESTS();
}
