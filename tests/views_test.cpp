// Balance views on small hand-made states: heights, balances, seeds, the window split, the queue.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "ledger/amounts.h"
#include "ledger/views.h"
#include "node_test_support.h"

namespace morvo {
namespace {

using test::genesis_only;
using test::plain_transfer;
using test::seed;

// The last byte is set so that no address built here is all zero, even addr(0). The first byte
// keeps the addresses apart.
Address addr(std::uint8_t first) {
    Address a{};
    a[0] = first;
    a[31] = 1;
    return a;
}

// Only the last block's height is read. An empty chain is an error, not height 0.
TEST(ChainHeight, LastBlockOnlyAndEmptyChain) {
    Stan s;
    const auto empty = chain_height(s);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), "genesis jest zawsze");

    s.bloki.resize(3);
    s.bloki[0].wysokość = 50;
    s.bloki[1].wysokość = 7;
    s.bloki[2].wysokość = 3;  // not increasing: still the last block decides
    EXPECT_EQ(chain_height(s).value(), 3u);
    EXPECT_EQ(chain_height(genesis_only()).value(), 0u);
}

// The result is 360 - h % 360, so a multiple of 360 gives a full 360, never 0. For example, 361
// gives 360 - 1 = 359.
TEST(BlocksUntilWindowPays, Boundaries) {
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 360}, {1, 359}, {359, 1}, {360, 360}, {361, 359}, {720, 360},
        {std::numeric_limits<std::uint64_t>::max(), 360 - std::numeric_limits<std::uint64_t>::max() % 360}};
    for (const auto& [h, left] : cases) EXPECT_EQ(blocks_until_window_pays(h), left) << h;
}

// Only the balance map counts, and the lookup uses the exact hex text. An uppercase key with 77 is
// not found.
TEST(SpendableBalance, ExactKeyLookup) {
    const Address me = addr(0xab);
    Stan s = genesis_only();
    EXPECT_EQ(spendable_balance(s, me), 0u);
    s.ziarna.push_back(seed(me, 1000, 5));
    s.udziały[to_hex(me)] = 9;
    s.okno_pula = 500;
    EXPECT_EQ(spendable_balance(s, me), 0u);  // seeds and shares are not spendable
    std::string upper = to_hex(me);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    s.salda[upper] = 77;  // capitals do not match
    EXPECT_EQ(spendable_balance(s, me), 0u);
    s.salda[to_hex(me)] = 42;
    EXPECT_EQ(spendable_balance(s, me), 42u);
}

// Returned and burnt seeds are skipped, giving a total of 10 + 20 + 30 + 40 + 50 = 150. The list
// is sorted by return height, ties keep insertion order (20, 30, 40), and a passed return height
// does not drop a seed.
TEST(Granary, ActiveSeedsOnlyStableByReturn) {
    const Address me = addr(1), other = addr(2);
    Stan s = genesis_only();
    EXPECT_EQ(granary_total(s, me), 0u);
    EXPECT_TRUE(granary_seeds(s, me).empty());

    s.ziarna = {
        seed(me, 10, 900),
        seed(me, 20, 100),
        seed(other, 1000, 50),
        seed(me, 30, 100),
        seed(me, 4000, 10, /*oddane=*/true),
        seed(me, 5000, 10, false, /*spalone=*/true),
        seed(me, 40, 100),
        seed(me, 50, 0),  // return height passed: still active
    };
    EXPECT_EQ(granary_total(s, me), 150u);
    const std::vector<SeedEntry> expected = {{50, 0}, {20, 100}, {30, 100}, {40, 100}, {10, 900}};
    EXPECT_EQ(granary_seeds(s, me), expected);
    EXPECT_EQ(granary_seeds(s, other), (std::vector<SeedEntry>{{1000, 50}}));
}

// Each holder gets floor(pot * share / sum) and the greatest key takes the remainder. 100 over
// 1:1:1 gives 33, 33, 34. With 101 over 1:1:0, "c" gets the leftover 1 despite a zero share. A
// zero pot, no shares or all-zero shares give no payouts.
TEST(WindowPayouts, SplitsAndRemainder) {
    const struct {
        std::uint64_t pot;
        TextMap shares;
        std::vector<Payout> expected;
    } cases[] = {
        {100, {{"a", 1}, {"b", 1}, {"c", 1}}, {{"a", 33}, {"b", 33}, {"c", 34}}},
        {100, {{"a", 3}, {"b", 1}}, {{"a", 75}, {"b", 25}}},
        {101, {{"a", 1}, {"b", 1}, {"c", 0}}, {{"a", 50}, {"b", 50}, {"c", 1}}},
        {100, {{"a", 0}, {"b", 5}}, {{"a", 0}, {"b", 100}}},
        {0, {{"a", 1}}, {}},
        {100, {}, {}},
        {100, {{"a", 0}, {"b", 0}}, {}},
        // The product needs 128 bits.
        {std::numeric_limits<std::uint64_t>::max(),
         {{"a", std::numeric_limits<std::uint64_t>::max() - 1}, {"b", 1}},
         {{"a", std::numeric_limits<std::uint64_t>::max() - 1}, {"b", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pot);
        EXPECT_EQ(window_payouts(c.pot, c.shares), c.expected);
    }
}

// Shares whose sum passes 64 bits still split within the pot.
TEST(WindowPayouts, ShareSumBeyond64Bits) {
    // The sum is 2 * MAX + 2 = 2^65. The big holders get floor(1000 * MAX / 2^65) = 499 each, and
    // "c" gets 0 plus the remainder 1000 - 998 = 2.
    const std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
    const auto p = window_payouts(1000, {{"a", big}, {"b", big}, {"c", 2}});
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].amount, 499u);
    EXPECT_EQ(p[1].amount, 499u);
    EXPECT_EQ(p[2].amount, 2u);
}

TEST(WindowShares, OwnTotalAndPart) {
    const Address me = addr(0x80);
    const std::string mine = to_hex(me);
    Stan s = genesis_only();
    s.okno_pula = 100;
    EXPECT_EQ(total_window_shares(s), 0u);
    EXPECT_EQ(own_window_shares(s, me), 0u);
    EXPECT_EQ(own_window_part(s, me), 0u);

    // "80…" sorts above "00…" and "11…", so this address is the greatest key and gets 33 + 1 = 34.
    s.udziały = {{"00" + std::string(62, '1'), 1}, {"11" + std::string(62, '1'), 1}, {mine, 1}};
    EXPECT_EQ(total_window_shares(s), 3u);
    EXPECT_EQ(own_window_shares(s, me), 1u);
    EXPECT_EQ(own_window_part(s, me), 34u);  // greatest key takes the remainder

    // Now "ee…" and "ff…" sort higher, so the remainder goes elsewhere and this address gets 33.
    s.udziały = {{mine, 1}, {"ff" + std::string(62, '1'), 1}, {"ee" + std::string(62, '1'), 1}};
    EXPECT_EQ(own_window_part(s, me), 33u);

    s.udziały = {{mine, 7}};
    s.okno_pula = 0;
    EXPECT_EQ(own_window_part(s, me), 0u);  // no pot, no part
    s.okno_pula = 5;
    EXPECT_EQ(own_window_part(s, addr(0x81)), 0u);  // no entry
}

// own_window_part takes a shortcut; it must agree with the full split.
TEST(WindowShares, PartAgreesWithFullSplit) {
    // A fixed seed keeps the 500 rounds reproducible. The shifts spread pots and shares across
    // magnitudes, and about a quarter of the shares are zero.
    std::mt19937_64 rng(99);
    for (int round = 0; round < 500; ++round) {
        Stan s = genesis_only();
        s.okno_pula = rng() >> (rng() % 64);
        std::vector<Address> holders;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) {
            Address a{};
            for (auto& b : a) b = static_cast<std::uint8_t>(rng());
            holders.push_back(a);
            s.udziały[to_hex(a)] = rng() % 4 == 0 ? 0 : rng() >> (rng() % 64);
        }
        const auto payouts = window_payouts(s.okno_pula, s.udziały);
        for (const Address& a : holders) {
            // An address missing from the payouts, as with a zero pot, must get 0.
            std::uint64_t expected = 0;
            for (const Payout& p : payouts)
                if (p.address_text == to_hex(a)) expected = p.amount;
            ASSERT_EQ(own_window_part(s, a), expected);
        }
    }
}

// Own pending transfers are kept in queue order, own-to-own included, and transfers already in
// blocks are ignored. The total is 5 + 7 + 11 = 23, and the other address has 1000.
TEST(Outgoing, OwnPendingInQueueOrder) {
    const Address me = addr(3), other = addr(4);
    Stan s = genesis_only();
    EXPECT_TRUE(outgoing_pending(s, me).empty());
    EXPECT_EQ(pending_outgoing_total(s, me), 0u);
    s.oczekujace = {plain_transfer(me, other, 5), plain_transfer(other, me, 1000), plain_transfer(me, me, 7),
                    plain_transfer(me, other, 11)};
    s.bloki[0].przelewy = {plain_transfer(me, other, 500)};  // in a block: not pending
    const auto out = outgoing_pending(s, me);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], s.oczekujace[0]);
    EXPECT_EQ(out[1], s.oczekujace[2]);
    EXPECT_EQ(out[2], s.oczekujace[3]);
    EXPECT_EQ(pending_outgoing_total(s, me), 23u);
    EXPECT_EQ(pending_outgoing_total(s, other), 1000u);
}

}  // namespace
}  // namespace morvo
