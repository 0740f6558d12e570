// Queueing a transfer: check order and texts, numbering, the balance rule, and the signatures.
#include <gtest/gtest.h>

#include <limits>

#include "ledger/transfers.h"
#include "ledger/views.h"
#include "node_test_support.h"
#include "platform.h"

namespace morvo {
namespace {

using test::plain_transfer;
using test::test_address;

// Expected refusal text for any amount that, added to the sender's own pending outgoing total,
// exceeds the sender's balance entry, including when there is no entry at all.
constexpr const char* TOO_LOW =
    "spendable balance is too low. The granary and the open window do not move with a transfer";
// Used to probe the balance check for 64-bit wrap-around.
constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

// The key parts are built once per suite and freed after it. Each test gets the key and its
// address from them, plus a fresh genesis-only state.
class QueueTransfer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { parts_ = new test::TestKeyParts(7); }
    static void TearDownTestSuite() { delete parts_; }

    // Relies on gtest running SetUpTestSuite before any fixture is constructed, since parts_ is
    // null until then.
    QueueTransfer() : key_(parts_->key()), own_(parts_->address()) { stan_ = test::genesis_only(); }

    // The entry is keyed by the address's hex text, the same key the balance lookup uses.
    void set_balance(std::uint64_t amount) { stan_.salda[to_hex(own_)] = amount; }

    static test::TestKeyParts* parts_;
    WalletKey key_;
    Address own_;
    Stan stan_;
    const Address other_ = test_address(0x99);
};
test::TestKeyParts* QueueTransfer::parts_ = nullptr;

// The incoming pending transfer of 5, the seed of 1,000,000, the window pot and the share all sit
// beside a balance of 100. 101 is refused, so none of them raise the limit.
TEST_F(QueueTransfer, RefusalsInOrderLeaveTheStateAlone) {
    set_balance(100);
    stan_.oczekujace.push_back(plain_transfer(other_, own_, 5));
    stan_.ziarna.push_back({.id = {}, .właściciel = own_, .kwota = 1'000'000, .start = 0, .powrót = 9,
                            .spalone = false, .oddane = false});
    stan_.okno_pula = 1'000'000;
    stan_.udziały[to_hex(own_)] = 1;
    // Each refusal is compared against this copy, so a refused call may neither queue anything nor
    // touch any other field.
    const Stan before = stan_;
    const struct {
        Address recipient;
        std::uint64_t amount;
        const char* text;
    } cases[] = {
        {Address{}, 0, "amount is zero"},  // the amount is checked before the recipient
        {other_, 0, "amount is zero"},
        {Address{}, 1, "empty recipient"},
        {other_, 101, TOO_LOW},  // seeds and the window never count
        {other_, MAX, TOO_LOW},
    };
    for (const auto& c : cases) {
        const auto r = queue_transfer(stan_, key_, c.recipient, c.amount);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.text);
        EXPECT_EQ(stan_, before);
    }
}

// With no balance entry the limit is zero, so even 1 is refused and nothing is queued.
TEST_F(QueueTransfer, NoBalanceEntryCanSendNothing) {
    for (const std::uint64_t amount : {std::uint64_t{1}, std::uint64_t{100000000}, MAX}) {
        const auto r = queue_transfer(stan_, key_, other_, amount);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), TOO_LOW);
    }
    EXPECT_TRUE(stan_.oczekujace.empty());
}

TEST_F(QueueTransfer, PendingTransfersCountAgainstTheBalance) {
    set_balance(100);
    // The first call passes with 0 + 100 <= 100. The second needs 100 + 1 = 101 > 100, so it is
    // refused and the queue keeps one entry.
    ASSERT_TRUE(queue_transfer(stan_, key_, other_, 100).has_value());  // equality passes
    const auto second = queue_transfer(stan_, key_, other_, 1);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), TOO_LOW);
    EXPECT_EQ(stan_.oczekujace.size(), 1u);
}

// A pending total near the top of the range must not wrap round into a small sum.
TEST_F(QueueTransfer, PendingTotalDoesNotWrap) {
    // In 64 bits, 1 + MAX would wrap to 0 and pass a naive check against MAX.
    set_balance(MAX);
    stan_.oczekujace.push_back(plain_transfer(own_, other_, 1));
    const auto r = queue_transfer(stan_, key_, other_, MAX);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), TOO_LOW);

    // In 64 bits, MAX + MAX wraps to MAX - 1, and adding 2 wraps to 0, so a wrapping sum would let
    // this through.
    stan_.oczekujace = {plain_transfer(own_, other_, MAX), plain_transfer(own_, other_, MAX)};
    const auto r2 = queue_transfer(stan_, key_, other_, 2);
    ASSERT_FALSE(r2.has_value());
    EXPECT_EQ(r2.error(), TOO_LOW);
    EXPECT_EQ(stan_.oczekujace.size(), 2u);
}

TEST_F(QueueTransfer, NumberCountsBlocksGenesisAndQueue) {
    set_balance(1000);
    // This call also queues the transfer, which is why the queue is cleared next.
    EXPECT_EQ(queue_transfer(stan_, key_, other_, 1)->numer, 0u);

    stan_.oczekujace.clear();
    // Own sends in blocks: 1 in genesis and 2 in the next block, where the own-to-own transfer
    // counts. The queue adds 1 more, giving 4.
    stan_.bloki[0].przelewy.push_back(plain_transfer(own_, other_, 1));  // genesis counts
    stan_.bloki.emplace_back();
    stan_.bloki.back().przelewy = {plain_transfer(own_, other_, 1), plain_transfer(other_, own_, 1),
                                   plain_transfer(own_, own_, 1)};
    stan_.bloki.emplace_back();
    stan_.bloki.back().przelewy = {plain_transfer(other_, other_, 1)};
    stan_.oczekujace = {plain_transfer(other_, own_, 1), plain_transfer(own_, other_, 1),
                        plain_transfer(other_, own_, 1)};
    const auto r = queue_transfer(stan_, key_, other_, 1);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->numer, 4u);  // 3 in blocks and 1 pending; the others' transfers do not count
}

// Others' pending 1000 and MAX, and a block transfer to own, change neither the number (0) nor the
// pending total: 10 against 10 passes.
TEST_F(QueueTransfer, OthersDoNotChangeNumberOrPendingTotal) {
    set_balance(10);
    stan_.oczekujace = {plain_transfer(other_, own_, 1000), plain_transfer(other_, other_, MAX)};
    stan_.bloki[0].przelewy = {plain_transfer(other_, own_, 3)};
    const auto r = queue_transfer(stan_, key_, other_, 10);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->numer, 0u);
}

// Own-to-own 6 is queued and counts as outgoing. Then 6 + 5 = 11 > 10 is refused, while 6 + 4 = 10
// passes with number 1.
TEST_F(QueueTransfer, ToOwnAddressIsQueuedAndCounts) {
    set_balance(10);
    const auto first = queue_transfer(stan_, key_, own_, 6);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->odbiorca, own_);
    EXPECT_EQ(queue_transfer(stan_, key_, other_, 5).error(), TOO_LOW);
    const auto second = queue_transfer(stan_, key_, own_, 4);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->numer, 1u);
}

// The returned transfer must be exactly the entry appended at the back of the queue, after the
// existing incoming one.
TEST_F(QueueTransfer, ReturnedTransferIsTheSignedLastEntry) {
    set_balance(500);
    stan_.oczekujace.push_back(plain_transfer(other_, own_, 1));
    const auto r = queue_transfer(stan_, key_, other_, 250);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(stan_.oczekujace.size(), 2u);
    EXPECT_EQ(stan_.oczekujace.back(), *r);

    const Przelew& p = *r;
    EXPECT_EQ(p.nadawca, own_);
    EXPECT_EQ(p.odbiorca, other_);
    EXPECT_EQ(p.kwota, 250u);
    EXPECT_EQ(p.ed_pub, parts_->ed_pub);
    EXPECT_TRUE(std::equal(p.pq_pub.begin(), p.pq_pub.end(), parts_->pk.begin(), parts_->pk.end()));
    // An Ed25519 detached signature is 64 bytes. libsodium's verify returns 0 on success.
    ASSERT_EQ(p.ed_podpis.size(), 64u);
    ASSERT_EQ(p.pq_podpis.size(), mldsa65::SIGNATURE_BYTES);

    const auto message = transfer_message(p);
    EXPECT_EQ(crypto_sign_verify_detached(p.ed_podpis.data(), message.data(), message.size(), p.ed_pub.data()), 0);
    // The ML-DSA context bytes must match those used when signing, or verification fails.
    static constexpr std::uint8_t ctx[] = {'m', 'o', 'r', 'v', 'o', '-', 'v', '3'};
    EXPECT_TRUE(mldsa65::verify(parts_->pk.data(), message, ctx, p.pq_podpis));

    // The signatures cover this transfer and no other.
    Przelew changed = p;
    // Changing the amount by one must break both signatures, so the amount is inside the signed
    // message.
    changed.kwota = 251;
    const auto other_message = transfer_message(changed);
    EXPECT_NE(crypto_sign_verify_detached(p.ed_podpis.data(), other_message.data(), other_message.size(),
                                          p.ed_pub.data()),
              0);
    EXPECT_FALSE(mldsa65::verify(parts_->pk.data(), other_message, ctx, p.pq_podpis));
}

TEST_F(QueueTransfer, SigningFailureLeavesTheQueueAlone) {
    set_balance(500);
    stan_.oczekujace.push_back(plain_transfer(own_, other_, 1));
    const Stan before = stan_;
    // Reset before any ASSERT, because a failed ASSERT returns early and would leave the fault
    // active for later tests.
    platform::fault_injection.random = 5;  // EIO from the random source
    const auto r = queue_transfer(stan_, key_, other_, 2);
    platform::fault_injection.random = 0;
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "ML-DSA.Sign: random number generator failed");
    // Signing fails before anything is appended, so the queue and every other field stay as they
    // were.
    EXPECT_EQ(stan_, before);
}

}  // namespace
}  // namespace morvo
