// The node tool under pressure: concurrent senders, block writer and status
// readers on one data directory, and processes killed at random moments.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "ledger/amounts.h"
#include "ledger/mldsa65.h"
#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "node_tool_support.h"
#include "test_dirs.h"

namespace morvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::run_morvo;

class NodeToolStress : public test::InTempDir {
protected:
    void SetUp() override {
        const auto r = run_morvo(root(), {"init"});
        ASSERT_EQ(r.status, 0) << r.err;
        own_hex_ = r.out.substr(0, 64);
        recipient_ = std::string(62, '7') + "01";
    }

    Stan parse(const std::string& bytes) {
        auto s = state_from_json(bytes);
        if (!s) throw std::runtime_error("stan.json does not parse: " + s.error());
        return std::move(*s);
    }

    std::string own_hex_;
    std::string recipient_;
};

// Two senders on the same key, a block writer and a status reader, all at once.
TEST_F(NodeToolStress, Contention) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::mutex mutex;
    std::set<std::uint64_t> queued;  // amounts are unique per send
    std::vector<std::string> failures;
    std::atomic<int> sends{0}, blocks{0}, reads{0};
    const auto note_failure = [&](const std::string& what) {
        std::lock_guard guard(mutex);
        failures.push_back(what);
    };

    const auto sender = [&](int which) {
        for (std::uint64_t i = 0; Clock::now() < deadline; ++i) {
            const std::uint64_t units = 2 * i + 1 + static_cast<std::uint64_t>(which);
            const std::string amount = format_amount(units);
            const auto r = run_morvo(root(), {"send", recipient_, amount}, "send" + std::to_string(which));
            if (r.status == 0 && r.out == amount + " queued. It enters with the next block.\n") {
                std::lock_guard guard(mutex);
                queued.insert(units);
            } else {
                note_failure("send " + amount + ": " + std::to_string(r.status) + " " + r.err);
            }
            ++sends;
        }
    };
    const auto block_writer = [&] {
        while (Clock::now() < deadline) {
            const auto r = run_morvo(root(), {"block"}, "block");
            if (r.status != 0 || !r.err.empty()) note_failure("block: " + std::to_string(r.status) + " " + r.err);
            ++blocks;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    const auto status_reader = [&] {
        while (Clock::now() < deadline) {
            const auto r = run_morvo(root(), {"status"}, "status");
            if (r.status != 0 || r.out.rfind("address_hex: " + own_hex_ + "\nheight: ", 0) != 0 ||
                r.out.find("\nseed_count: ") == std::string::npos)
                note_failure("status: " + std::to_string(r.status) + " " + r.err);
            ++reads;
        }
    };

    std::vector<std::thread> threads;
    threads.emplace_back(sender, 0);
    threads.emplace_back(sender, 1);
    threads.emplace_back(block_writer);
    threads.emplace_back(status_reader);
    for (auto& t : threads) t.join();

    for (const auto& f : failures) ADD_FAILURE() << f;
    std::printf("sends %d, blocks %d, status reads %d\n", sends.load(), blocks.load(), reads.load());
    EXPECT_GT(blocks.load(), 5);

    // Every queued transfer is in exactly one place, blocks first, then the queue,
    // and the sender's numbers run 0, 1, 2, ... in that order.
    const Stan s = parse(test::read_file(dane() / "stan.json"));
    std::vector<const Przelew*> own;
    for (const Blok& b : s.bloki)
        for (const Przelew& p : b.przelewy) own.push_back(&p);
    std::size_t in_blocks = own.size();
    for (const Przelew& p : s.oczekujace) own.push_back(&p);
    std::multiset<std::uint64_t> seen;
    for (std::size_t i = 0; i < own.size(); ++i) {
        EXPECT_EQ(to_hex(own[i]->nadawca), own_hex_);
        EXPECT_EQ(own[i]->numer, i) << "transfer " << i;
        seen.insert(own[i]->kwota);
    }
    EXPECT_EQ(std::set<std::uint64_t>(seen.begin(), seen.end()).size(), seen.size()) << "a transfer twice";
    EXPECT_EQ(std::set<std::uint64_t>(seen.begin(), seen.end()), queued);
    std::printf("%zu transfers queued, %zu in blocks, %zu pending\n", queued.size(), in_blocks,
                own.size() - in_blocks);
}

// Runs command to its end in a copy of the data directory and returns the
// state it leaves, with the time it took.
std::pair<std::string, Clock::duration> finished_in_copy(const fs::path& scratch, const fs::path& dane,
                                                         const std::vector<std::string>& args) {
    fs::remove_all(scratch);
    fs::create_directories(scratch / "dane");
    for (const char* f : {"stan.json", "klucz.kopacz"}) fs::copy_file(dane / f, scratch / "dane" / f);
    const auto start = Clock::now();
    const auto r = run_morvo(scratch, args, "scratch");
    const auto took = Clock::now() - start;
    if (r.status != 0) throw std::runtime_error("scratch run failed: " + r.err);
    return {test::read_file(scratch / "dane" / "stan.json"), took};
}

// Kills morvo with SIGKILL at random moments of a command, 150 times, the
// moments drawn from a fixed seed so that every run of the test kills at the
// same ones. The state file always parses and is either the state before or the
// state after. `normalise` makes the parts that differ between two complete runs
// equal (a hedged signature, a block's time) before the bytes are compared.
// Gives how many kills left the state after.
int kill_at_random(const fs::path& root, const fs::path& dane, const std::vector<std::string>& args,
                   const std::function<void()>& prepare,
                   const std::function<void(Stan& killed, const Stan& after)>& normalise) {
    std::mt19937_64 rng(0x6d6f72766f);
    int unchanged = 0, completed = 0;
    for (int round = 0; round < 150; ++round) {
        prepare();
        const std::string before = test::read_file(dane / "stan.json");
        const auto [after, took] = finished_in_copy(root / "scratch", dane, args);
        const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 3 / 2 + 1;
        const auto delay = std::chrono::microseconds(static_cast<long>(rng() % static_cast<std::uint64_t>(limit)));

        const pid_t pid = test::start_morvo(root, args, root / ".out-kill", root / ".err-kill");
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        test::wait_status(pid);

        const std::string now = test::read_file(dane / "stan.json");
        auto parsed = state_from_json(now);
        EXPECT_TRUE(parsed.has_value()) << "round " << round << ": " << parsed.error();
        if (!parsed) return -1;
        if (now == before) {
            ++unchanged;
            continue;
        }
        auto after_state = state_from_json(after);
        EXPECT_TRUE(after_state.has_value());
        if (!after_state) return -1;
        normalise(*parsed, *after_state);
        EXPECT_EQ(state_to_json(*parsed), after) << "round " << round << ": neither before nor after";
        if (state_to_json(*parsed) != after) return -1;
        ++completed;
    }
    std::printf("killed runs: %d left the state before, %d the state after\n", unchanged, completed);
    return completed;
}

// The own transfers of the chain, in its blocks and then in its queue: numbered
// 0, 1, 2, ... without a gap or a number twice, and as many as were queued.
void expect_every_transfer_once(const fs::path& dane, const std::string& own_hex, std::size_t queued) {
    auto s = state_from_json(test::read_file(dane / "stan.json"));
    ASSERT_TRUE(s.has_value()) << s.error();
    std::vector<std::uint64_t> numbers;
    for (const Blok& b : s->bloki)
        for (const Przelew& p : b.przelewy) numbers.push_back(p.numer);
    for (const Przelew& p : s->oczekujace) {
        EXPECT_EQ(to_hex(p.nadawca), own_hex);
        numbers.push_back(p.numer);
    }
    EXPECT_EQ(numbers.size(), queued) << "a transfer lost or doubled";
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i) << "transfer " << i;
}

TEST_F(NodeToolStress, KilledAtRandomDuringSend) {
    const fs::path dane_dir = root() / "dane";
    int n = 0;
    const int completed = kill_at_random(
        root(), dane_dir, {"send", recipient_, "0.001"},
        [&] {
            // Keep the queue short and the balance ample: a block every ten rounds.
            if (++n % 10 == 0) {
                ASSERT_EQ(run_morvo(root(), {"block"}).status, 0);
            }
        },
        [&](Stan& killed, const Stan& after) {
            ASSERT_FALSE(killed.oczekujace.empty());
            Przelew& p = killed.oczekujace.back();
            static constexpr std::uint8_t ctx[] = {'m', 'o', 'r', 'v', 'o', '-', 'v', '3'};
            ASSERT_EQ(p.pq_pub.size(), mldsa65::PUBLIC_KEY_BYTES);
            EXPECT_TRUE(mldsa65::verify(p.pq_pub.data(), transfer_message(p), ctx, p.pq_podpis));
            p.pq_podpis = after.oczekujace.back().pq_podpis;
        });
    ASSERT_GE(completed, 0);
    // The transfers of the kills that completed, all in the chain once.
    ASSERT_EQ(run_morvo(root(), {"block"}).status, 0);
    expect_every_transfer_once(dane_dir, own_hex_, static_cast<std::size_t>(completed));
}

TEST_F(NodeToolStress, KilledAtRandomDuringBlock) {
    const fs::path dane_dir = root() / "dane";
    std::size_t queued = 0;
    const int completed = kill_at_random(
        root(), dane_dir, {"block"},
        [&] {
            // Something for the block to take.
            ASSERT_EQ(run_morvo(root(), {"send", recipient_, "0.01"}).status, 0);
            ++queued;
        },
        [](Stan& killed, const Stan& after) {
            ASSERT_FALSE(killed.bloki.empty());
            killed.bloki.back().czas = after.bloki.back().czas;
        });
    ASSERT_GE(completed, 0);
    // Every queued transfer once, in the blocks of the kills that completed or
    // still in the queue.
    expect_every_transfer_once(dane_dir, own_hex_, queued);
    const auto s = state_from_json(test::read_file(dane_dir / "stan.json"));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->bloki.size(), static_cast<std::size_t>(completed) + 1);
}

}  // namespace
}  // namespace morvo

int main(int argc, char** argv) { return morvo::test::run_node_tool_tests(argc, argv); }
