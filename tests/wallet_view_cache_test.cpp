// The cached refresh: an unchanged stan.json gives the last view without a
// read; every kind of change gives a fresh one; errors are never kept.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "node_test_support.h"
#include "platform.h"
#include "send_action.h"
#include "test_dirs.h"
#include "wallet_view.h"

namespace morvo {
namespace {

using test::test_address;

// Versions settle after 50 ms here instead of 3 s; each wait below is longer.
constexpr std::int64_t SETTLE_NS = 50'000'000;
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

class WalletViewCacheTest : public test::InTempDir {
public:
    static void SetUpTestSuite() { parts_ = new test::TestKeyParts(3); }
    static void TearDownTestSuite() { delete parts_; }
    static test::TestKeyParts* parts_;

    void SetUp() override { platform::fault_injection.settle_ns = SETTLE_NS; }
    void TearDown() override { platform::fault_injection = {}; }

    Stan state(std::uint64_t saldo) const {
        Stan s = test::genesis_only();
        s.salda[to_hex(own_)] = saldo;
        return s;
    }
    // The view that a refresh without any cache gives now.
    WalletView uncached() const {
        auto view = refresh(dane(), key_);
        EXPECT_TRUE(view.has_value()) << view.error();
        return view.value_or(WalletView{});
    }

    Result<WalletKey> key_ = parts_->key();
    const Address own_ = parts_->address();
};
test::TestKeyParts* WalletViewCacheTest::parts_ = nullptr;

// A read that would fail proves that a view came from the cache.
Result<WalletView> refresh_without_reads(const Result<WalletKey>& key, RefreshCache& cache) {
    platform::fault_injection.read = EIO;
    auto view = refresh("dane", key, cache);
    platform::fault_injection.read = 0;
    return view;
}

TEST_F(WalletViewCacheTest, AnUnchangedFileGivesTheSameViewWithoutARead) {
    std::filesystem::create_directories(dane());
    ASSERT_TRUE(save_state(dane(), state(500)).has_value());
    settle();
    RefreshCache cache;
    const auto first = refresh(dane(), key_, cache);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(*first, uncached());
    for (int i = 0; i < 3; ++i) {
        const auto again = refresh_without_reads(key_, cache);
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(*again, *first);
    }
    EXPECT_EQ(cache.loads, 1u);
}

TEST_F(WalletViewCacheTest, EveryChangeGivesAFreshView) {
    const Stan before = state(500);
    struct Case {
        const char* name;
        std::function<void(const WalletViewCacheTest&)> change;
    };
    const Case cases[] = {
        // morvo block and morvo send both save through save_state: a new file renamed over.
        {"a save", [](const WalletViewCacheTest& t) { ASSERT_TRUE(save_state("dane", t.state(700)).has_value()); }},
        {"a send by the wallet",
         [](const WalletViewCacheTest& t) {
             const auto sent = send_transfer(*t.key_, to_hex(test_address(0x42)), "0.00000100", "dane");
             ASSERT_TRUE(sent.has_value()) << sent.error();
         }},
        // One digit changed in place: same file, same size, later times.
        {"an edit in place keeping the size",
         [](const WalletViewCacheTest&) {
             std::string doc = test::read_file("dane/stan.json");
             const std::size_t at = doc.find(": 500");
             ASSERT_NE(at, std::string::npos);
             doc[at + 2] = '9';
             const int fd = ::open("dane/stan.json", O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, doc.data(), doc.size(), 0), static_cast<ssize_t>(doc.size()));
             ::close(fd);
         }},
        // Another file of the same size whose times are set to the old one's.
        {"a file of the same size and time renamed over",
         [](const WalletViewCacheTest& t) {
             struct stat old{};
             ASSERT_EQ(::stat("dane/stan.json", &old), 0);
             const std::string doc = state_to_json(t.state(600));
             ASSERT_EQ(doc.size(), static_cast<std::size_t>(old.st_size));
             test::write_file("dane/other.json", doc);
             const timespec times[2] = {old.st_atim, old.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, "dane/other.json", times, 0), 0);
             ASSERT_EQ(::rename("dane/other.json", "dane/stan.json"), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dane());
        std::filesystem::create_directories(dane());
        ASSERT_TRUE(save_state(dane(), before).has_value());
        settle();
        RefreshCache cache;
        const auto first = refresh(dane(), key_, cache);
        ASSERT_TRUE(first.has_value()) << first.error();
        ASSERT_TRUE(refresh_without_reads(key_, cache).has_value());

        c.change(*this);
        const auto changed = refresh(dane(), key_, cache);
        ASSERT_TRUE(changed.has_value()) << changed.error();
        EXPECT_EQ(cache.loads, 2u);
        EXPECT_NE(*changed, *first);
        EXPECT_EQ(*changed, uncached());
        // The fresh view is reused in turn once its file has settled.
        settle();
        ASSERT_TRUE(refresh(dane(), key_, cache).has_value());
        const auto kept = refresh_without_reads(key_, cache);
        ASSERT_TRUE(kept.has_value()) << kept.error();
        EXPECT_EQ(*kept, *changed);
    }
}

TEST_F(WalletViewCacheTest, ErrorsAreNeverKept) {
    std::filesystem::create_directories(dane());
    RefreshCache cache;
    // No chain: the error each time, and a read each time.
    EXPECT_EQ(refresh(dane(), key_, cache).error(), "no chain yet. Run: morvo init");
    EXPECT_EQ(refresh(dane(), key_, cache).error(), "no chain yet. Run: morvo init");
    EXPECT_EQ(cache.loads, 2u);

    // A broken document that stays unchanged is parsed again at every refresh.
    test::write_file("dane/stan.json", "{\"bloki\": []}");
    settle();
    const std::string broken = state_from_json("{\"bloki\": []}").error();
    EXPECT_EQ(refresh(dane(), key_, cache).error(), broken);
    EXPECT_EQ(refresh(dane(), key_, cache).error(), broken);
    EXPECT_EQ(cache.loads, 4u);

    // A good file, cached; then the lock fails: the error, not the old view.
    ASSERT_TRUE(save_state(dane(), state(500)).has_value());
    settle();
    ASSERT_TRUE(refresh(dane(), key_, cache).has_value());
    platform::fault_injection.lock = EIO;
    const auto locked = refresh(dane(), key_, cache);
    platform::fault_injection.lock = 0;
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error(), platform::os_error_text(EIO));

    // A key error is given as it is, and the directory is not touched.
    const Result<WalletKey> no_key = fail("no key yet. Run: morvo init");
    EXPECT_EQ(refresh(dane(), no_key, cache).error(), "no key yet. Run: morvo init");

    // A file changed just before it is read is read again at the next refresh.
    platform::fault_injection.settle_ns = 0;  // the full 3 s
    ASSERT_TRUE(save_state(dane(), state(800)).has_value());
    const std::uint64_t loads = cache.loads;
    ASSERT_TRUE(refresh(dane(), key_, cache).has_value());
    ASSERT_TRUE(refresh(dane(), key_, cache).has_value());
    EXPECT_EQ(cache.loads, loads + 2);
}

// Another data directory or another key never gets the cached view.
TEST_F(WalletViewCacheTest, TheViewBelongsToItsDirectoryAndKey) {
    std::filesystem::create_directories(dane());
    ASSERT_TRUE(save_state(dane(), state(500)).has_value());
    std::filesystem::create_directories("elsewhere");
    ASSERT_TRUE(save_state("elsewhere", state(900)).has_value());
    settle();
    RefreshCache cache;
    ASSERT_TRUE(refresh(dane(), key_, cache).has_value());
    const auto other_dir = refresh("elsewhere", key_, cache);
    ASSERT_TRUE(other_dir.has_value());
    EXPECT_EQ(other_dir->spendable_text, "0.00000900");
    EXPECT_EQ(cache.loads, 2u);

    test::TestKeyParts other_parts(9);
    const Result<WalletKey> other_key = other_parts.key();
    const auto other = refresh("elsewhere", other_key, cache);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->address_hex, to_hex(other_parts.address()));
    EXPECT_EQ(cache.loads, 3u);
}

}  // namespace
}  // namespace morvo
