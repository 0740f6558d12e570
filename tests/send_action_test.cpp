// The send action: parse order, the success text, and a state file that stays
// byte for byte as it was on every failure.
#include <gtest/gtest.h>

#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "node_test_support.h"
#include "platform.h"
#include "send_action.h"
#include "test_dirs.h"

namespace morvo {
namespace {

using test::read_file;

// Returned when the amount, together with the transfers already queued, exceeds the address's
// balance. Both tests compare against it, so it must match send_transfer's text exactly.
constexpr const char* TOO_LOW =
    "spendable balance is too low. The granary and the open window do not move with a transfer";

class SendTransfer : public test::InTempDir {
protected:
    // One set of key parts is made before the first test and shared by every test in the suite;
    // each fixture builds key_ from it.
    static void SetUpTestSuite() { parts_ = new test::TestKeyParts(5); }
    static void TearDownTestSuite() { delete parts_; }
    static test::TestKeyParts* parts_;

    // Each test starts from a genesis-only state in which the test key's address holds 10 MVO.
    // before_ keeps the saved file's bytes for the byte-for-byte comparisons after a failure.
    void SetUp() override {
        Stan s = test::genesis_only();
        s.salda[to_hex(parts_->address())] = 10 * UNITS_PER_MVO;
        std::filesystem::create_directories(dane());
        ASSERT_TRUE(save_state(dane(), s).has_value());
        before_ = read_file(dane() / "stan.json");
    }
    // Clears any fault a test set, so that it never reaches the next test.
    void TearDown() override { platform::fault_injection = {}; }

    WalletKey key_ = parts_->key();
    const std::string recipient_ = to_hex(test::test_address(0x77));
    std::string before_;
};
test::TestKeyParts* SendTransfer::parts_ = nullptr;

TEST_F(SendTransfer, QueuesSavesAndReportsTheAmount) {
    // The spaces around both arguments are trimmed. 2.5 becomes 250000000 units and is reported
    // with eight decimals.
    const auto r = send_transfer(key_, " " + recipient_ + " ", " 2.5 ", dane());
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, "2.50000000 queued. It enters with the next block.");
    const auto after = load_state_locked(dane());
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->oczekujace.size(), 1u);
    EXPECT_EQ(after->oczekujace[0].kwota, 250000000u);
    EXPECT_EQ(to_hex(after->oczekujace[0].odbiorca), recipient_);
    EXPECT_FALSE(std::filesystem::exists(dane() / "stan.json.tmp"));

    // The next one is numbered after the first and sees it in the pending total.
    ASSERT_TRUE(send_transfer(key_, recipient_, "7.5", dane()).has_value());
    // After 2.5 and 7.5 are queued, the pending total equals the whole 10 MVO balance, so even one
    // unit more is refused.
    EXPECT_EQ(send_transfer(key_, recipient_, "0.00000001", dane()).error(), TOO_LOW);
    EXPECT_EQ(load_state_locked(dane())->oczekujace.at(1).numer, 1u);
}

TEST_F(SendTransfer, FailuresLeaveTheFileAsItWas) {
    const std::string zero_address(64, '0');
    // Each row breaks one thing in an otherwise valid send. 184467440738 times 10^8 units exceeds
    // the u64 maximum of 18446744073709551615, so that amount is too large. 10.00000001 is exactly
    // one unit above the balance.
    const struct {
        std::string recipient, amount, text;
    } cases[] = {
        {"xyz", "-1", "address must be 64 hex characters"},  // recipient first
        {zero_address, "abc", "empty address"},
        {recipient_, "", "amount must be positive"},
        {recipient_, "1,5", "bad amount"},
        {recipient_, "1.123456789", "at most 8 digits after the decimal point"},
        {recipient_, "184467440738", "amount is too large"},
        {recipient_, "0.0", "amount is zero"},
        {recipient_, "10.00000001", TOO_LOW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipient + " / " + c.amount);
        const auto r = send_transfer(key_, c.recipient, c.amount, dane());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.text);
        EXPECT_EQ(read_file(dane() / "stan.json"), before_);
    }
}

// The directory is never created. Parse errors return before it is used, and a valid request then
// fails on the missing state.
TEST_F(SendTransfer, ParseErrorsDoNotTouchTheDirectory) {
    const std::filesystem::path elsewhere = "nie_ma";
    EXPECT_EQ(send_transfer(key_, "bad", "bad", elsewhere).error(), "address must be 64 hex characters");
    EXPECT_EQ(send_transfer(key_, recipient_, "bad", elsewhere).error(), "bad amount");
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_EQ(send_transfer(key_, recipient_, "1", elsewhere).error(), "no chain yet. Run: morvo init");
}

TEST_F(SendTransfer, FailedSaveKeepsThePreviousFile) {
    // The rename that would put the new file in place of stan.json fails, so the error text is the
    // system's text for that code.
    platform::fault_injection.rename = 28;  // ENOSPC
    const auto r = send_transfer(key_, recipient_, "1", dane());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), platform::os_error_text(28));
    EXPECT_EQ(read_file(dane() / "stan.json"), before_);

    platform::fault_injection = {};
    // Writes stop making progress after zero bytes, so the save cannot write its whole buffer.
    platform::fault_injection.write_stalls_after = 0;
    EXPECT_EQ(send_transfer(key_, recipient_, "1", dane()).error(), "failed to write whole buffer");
    EXPECT_EQ(read_file(dane() / "stan.json"), before_);

    // The lock was released on those paths: a later send goes through.
    platform::fault_injection = {};
    EXPECT_TRUE(send_transfer(key_, recipient_, "1", dane()).has_value());
}

}  // namespace
}  // namespace morvo
