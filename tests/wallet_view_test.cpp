// The wallet view: refresh on the data directory, and every field built from a state.
#include <gtest/gtest.h>

#include "ledger/storage.h"
#include "node_test_support.h"
#include "test_dirs.h"
#include "wallet_view.h"

namespace morvo {
namespace {

using test::plain_transfer;
using test::test_address;

// The key parts are built once per suite in SetUpTestSuite and freed in TearDownTestSuite, so
// every test here sees the same wallet key and the same own address.
class WalletViewTest : public test::InTempDir {
protected:
    static void SetUpTestSuite() { parts_ = new test::TestKeyParts(3); }
    static void TearDownTestSuite() { delete parts_; }
    static test::TestKeyParts* parts_;

    // Member initialisers run when gtest builds each test's fixture, which happens after
    // SetUpTestSuite, so parts_ is already set when these are read.
    Result<WalletKey> key_ = parts_->key();
    const Address own_ = parts_->address();
    const std::string own_hex_ = to_hex(own_);
};
test::TestKeyParts* WalletViewTest::parts_ = nullptr;

using test::seed;

// Refresh must give the key's error before it looks at the data directory: the directory still
// missing afterwards shows that nothing there was created.
TEST_F(WalletViewTest, KeyErrorIsReturnedWithoutTouchingTheDirectory) {
    const Result<WalletKey> no_key = fail("no key yet. Run: morvo init");
    const auto view = refresh(dane(), no_key);
    ASSERT_FALSE(view.has_value());
    EXPECT_EQ(view.error(), "no key yet. Run: morvo init");
    EXPECT_FALSE(std::filesystem::exists(dane()));
}

// For the empty file only the fragment giving the position is checked, so the rest of the parser's
// wording can change without breaking this test.
TEST_F(WalletViewTest, StorageErrorsPassThrough) {
    const auto none = refresh(dane(), key_);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), "no chain yet. Run: morvo init");

    test::write_file(dane() / "stan.json", "");
    const auto empty = refresh(dane(), key_);
    ASSERT_FALSE(empty.has_value());
    EXPECT_NE(empty.error().find(" at line 1 column "), std::string::npos) << empty.error();
}

// A state without blocks breaks the chain's invariant; it is reported, not crashed on.
TEST_F(WalletViewTest, EmptyChainGivesTheLedgerText) {
    // A default Stan has an empty bloki. Saving it succeeds, so the error can only come when the
    // view is built from it.
    Stan broken;
    broken.salda[own_hex_] = 5;
    std::filesystem::create_directories(dane());
    ASSERT_TRUE(save_state(dane(), broken).has_value());
    const auto view = refresh(dane(), key_);
    ASSERT_FALSE(view.has_value());
    EXPECT_EQ(view.error(), "genesis jest zawsze");
    // build_view alone gives the same text, so a caller holding a state in memory gets the error
    // too.
    EXPECT_EQ(build_view(broken, *key_).error(), "genesis jest zawsze");
}

// Worked figures: own seeds of 3, 1 and 2 coins lock 6.00000000. The two 9-unit own seeds with a
// flag set and the other address's seed appear nowhere in the view. Only the two transfers sent
// from own_ appear in outgoing. A pot of 100 split over four single shares gives 25 each.
TEST_F(WalletViewTest, EveryFieldFromAFullState) {
    const Address other = test_address(0x11), third = test_address(0xee);
    Stan s = test::genesis_only();
    s.bloki.emplace_back();
    // The view's height is the last block's. At 359, one short of a multiple of 360, one block is
    // left.
    s.bloki.back().wysokość = 359;
    s.salda = {{own_hex_, 123456789}, {to_hex(other), 5}};
    s.ziarna = {seed(own_, 300000000, 500), seed(other, 7, 1),         seed(own_, 100000000, 400),
                seed(own_, 9, 1, true),     seed(own_, 9, 1, false, true), seed(own_, 200000000, 400)};
    s.okno_pula = 100;
    s.udziały = {{"00" + std::string(62, '0'), 1}, {"01" + std::string(62, '0'), 1}, {"02" + std::string(62, '0'), 1}};
    s.udziały[own_hex_] = 1;
    s.oczekujace = {plain_transfer(own_, other, 150000000), plain_transfer(other, own_, 1),
                    plain_transfer(own_, third, 1)};
    std::filesystem::create_directories(dane());
    ASSERT_TRUE(save_state(dane(), s).has_value());

    const auto view = refresh(dane(), key_);
    ASSERT_TRUE(view.has_value()) << view.error();
    WalletView expected;
    expected.address_hex = own_hex_;
    expected.spendable_text = "1.23456789";
    expected.locked_text = "6.00000000";
    expected.pot_text = "0.00000100";
    // Four holders of one share: 25 each, the greatest key takes the remainder.
    expected.part_text = "0.00000025";
    // Seeds come ordered by their second number and then by amount, not in the order of ziarna.
    expected.seeds = {{"1.00000000", 400}, {"2.00000000", 400}, {"3.00000000", 500}};
    expected.outgoing = {{"1.50000000", to_hex(other)}, {"0.00000001", to_hex(third)}};
    expected.height = 359;
    expected.own_shares = 1;
    expected.total_shares = 4;
    expected.blocks_left = 1;
    expected.seed_count = 3;
    EXPECT_EQ(*view, expected);
}

// Three single shares split a pot of 100 as 33, 33 and 34, and the extra unit goes to the greatest
// key. own_is_last is read from the map because own_hex_ depends on the key parts. Blocks left are
// 360 minus height modulo 360: 0 gives 360, 361 gives 359 and 720 gives 360.
TEST_F(WalletViewTest, PartWithRemainderAndHeightBoundaries) {
    Stan s = test::genesis_only();
    s.okno_pula = 100;
    s.udziały = {{"00" + std::string(62, '0'), 1}, {"01" + std::string(62, '0'), 1}};
    s.udziały[own_hex_] = 1;
    const bool own_is_last = s.udziały.rbegin()->first == own_hex_;

    const struct {
        std::uint64_t height, left;
    } heights[] = {{0, 360}, {359, 1}, {360, 360}, {361, 359}, {720, 360}};
    for (const auto& h : heights) {
        // genesis_only leaves one block, so back() exists and only its height is changed each
        // round.
        s.bloki.back().wysokość = h.height;
        const auto view = build_view(s, *key_);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->height, h.height);
        EXPECT_EQ(view->blocks_left, h.left);
        EXPECT_EQ(view->part_text, own_is_last ? "0.00000034" : "0.00000033");
        EXPECT_EQ(view->spendable_text, "0.00000000");  // no salda entry
        EXPECT_EQ(view->locked_text, "0.00000000");
        EXPECT_TRUE(view->seeds.empty());
        EXPECT_EQ(view->seed_count, 0u);
    }
}

}  // namespace
}  // namespace morvo
