// The morvo node tool as a user runs it: init, block, seed, status, send and the
// command line, each test in its own working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/signatures.h"
#include "ledger/storage.h"
#include "ledger/transfers.h"
#include "ledger/views.h"
#include "morvo_version.h"
#include "node_test_support.h"
#include "node_tool_support.h"
#include "test_dirs.h"

namespace morvo {
namespace {

namespace fs = std::filesystem;
using test::run_morvo;

constexpr const char* TOO_LOW =
    "spendable balance is too low. The granary and the open window do not move with a transfer";
constexpr std::uint64_t MVO = UNITS_PER_MVO;

// True when text is exactly n lowercase hex digits.
bool lower_hex(std::string_view text, std::size_t n) {
    return text.size() == n &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

class NodeTool : public test::InTempDir {
protected:
    fs::path cwd() const { return root(); }

    // morvo init, returning the new address text.
    std::string init() {
        const auto r = run_morvo(cwd(), {"init"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out.size() == 65 && r.out.back() == '\n' && lower_hex(std::string_view(r.out).substr(0, 64), 64)) << r.out;
        return r.out.substr(0, 64);
    }

    WalletKey node_key() {
        auto key = load_wallet_key(dane());
        if (!key) throw std::runtime_error(key.error());
        return std::move(*key);
    }

    Stan state() {
        auto s = load_state_locked(dane());
        if (!s) throw std::runtime_error(s.error());
        return std::move(*s);
    }

    // Changes the state the way another program would: under the lock.
    template <class F>
    void change_state(F&& change) {
        auto lock = lock_data_dir(dane());
        ASSERT_TRUE(lock.has_value());
        auto s = load_state(dane());
        ASSERT_TRUE(s.has_value()) << s.error();
        change(*s);
        ASSERT_TRUE(save_state(dane(), *s).has_value());
    }

    // The sender's transfers in the chain's blocks.
    std::uint64_t sent_in_chain(const Address& sender) {
        std::uint64_t n = 0;
        for (const Blok& b : state().bloki)
            for (const Przelew& p : b.przelewy) n += p.nadawca == sender;
        return n;
    }

    std::string status_field(const std::string& name) {
        const auto r = run_morvo(cwd(), {"status"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string key = name + ": ";
        std::size_t at = r.out.starts_with(key) ? 0 : r.out.find("\n" + key);
        if (at == std::string::npos) return "<missing " + name + ">";
        if (at != 0) ++at;
        const std::size_t start = at + key.size();
        const std::size_t end = r.out.find('\n', start);
        if (end == std::string::npos) return "<missing " + name + ">";
        return r.out.substr(start, end - start);
    }
};

// A transfer signed by key with any number, built without the queue's checks.
Przelew signed_transfer(const WalletKey& key, const Address& to, std::uint64_t kwota, std::uint64_t numer) {
    const PublicKeys pk = public_keys(key);
    Przelew p;
    p.nadawca = address_from_keys(pk.ed_pub, pk.pq_pub);
    p.odbiorca = to;
    p.kwota = kwota;
    p.numer = numer;
    p.ed_pub = pk.ed_pub;
    p.pq_pub.assign(pk.pq_pub.begin(), pk.pq_pub.end());
    const auto sig = sign_transfer(key, transfer_message(p));
    if (!sig) throw std::runtime_error(sig.error());
    p.ed_podpis.assign(sig->ed_podpis.begin(), sig->ed_podpis.end());
    p.pq_podpis.assign(sig->pq_podpis.begin(), sig->pq_podpis.end());
    return p;
}

TEST_F(NodeTool, InitMakesKeyAndGenesis) {
    const std::string address = init();
    struct stat st{};
    ASSERT_EQ(::stat((dane() / "klucz.kopacz").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fs::exists(dane() / "zamek"));
    EXPECT_FALSE(fs::exists(dane() / "klucz.kopacz.tmp"));

    const std::string key_text = test::read_file(dane() / "klucz.kopacz");
    ASSERT_EQ(key_text.size(), 3 + 65 + 8065u);
    EXPECT_EQ(key_text.substr(0, 3), "v3\n");
    EXPECT_TRUE(lower_hex(std::string_view(key_text).substr(3, 64), 64));
    EXPECT_EQ(key_text[67], '\n');
    EXPECT_TRUE(lower_hex(std::string_view(key_text).substr(68, 8064), 8064));
    EXPECT_EQ(key_text.back(), '\n');
    EXPECT_EQ(to_hex(own_address(node_key())), address);

    const Stan s = state();
    ASSERT_EQ(s.bloki.size(), 1u);
    EXPECT_EQ(s.bloki[0].wysokość, 0u);
    EXPECT_EQ(to_hex(s.bloki[0].znalazca), address);
    EXPECT_EQ(s.salda, (TextMap{{address, 1000 * MVO}}));
    EXPECT_TRUE(s.ziarna.empty());
    EXPECT_TRUE(s.udziały.empty());
    EXPECT_TRUE(s.oczekujace.empty());
    EXPECT_EQ(s.okno_pula, 0u);

    // Two inits never make the same key.
    test::TempWorkDir other;
    const auto second = run_morvo(other.path(), {"init"});
    ASSERT_EQ(second.status, 0);
    EXPECT_NE(second.out.substr(0, 64), address);
}

TEST_F(NodeTool, InitRefusesAndChangesNothing) {
    init();
    const std::string key_before = test::read_file(dane() / "klucz.kopacz");
    const std::string state_before = test::read_file(dane() / "stan.json");
    const auto again = run_morvo(cwd(), {"init"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err, "");
    EXPECT_EQ(test::read_file(dane() / "klucz.kopacz"), key_before);
    EXPECT_EQ(test::read_file(dane() / "stan.json"), state_before);

    // Either file alone is enough to refuse.
    fs::remove(dane() / "klucz.kopacz");
    EXPECT_EQ(run_morvo(cwd(), {"init"}).status, 1);
    EXPECT_FALSE(fs::exists(dane() / "klucz.kopacz"));
    fs::remove(dane() / "stan.json");
    test::write_file(dane() / "klucz.kopacz", key_before);
    EXPECT_EQ(run_morvo(cwd(), {"init"}).status, 1);
    EXPECT_FALSE(fs::exists(dane() / "stan.json"));
    EXPECT_EQ(test::read_file(dane() / "klucz.kopacz"), key_before);
}

TEST_F(NodeTool, StatusPrintsTheViewInOrder) {
    const std::string address = init();
    const std::string other = to_hex(test::test_address(0x31));
    ASSERT_EQ(run_morvo(cwd(), {"send", other, "1.25"}).status, 0);
    ASSERT_EQ(run_morvo(cwd(), {"seed", "3", "10"}).status, 0);
    ASSERT_EQ(run_morvo(cwd(), {"seed", "2", "5"}).status, 0);
    const auto r = run_morvo(cwd(), {"status"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string expected = "address_hex: " + address +
                                 "\n"
                                 "height: 0\n"
                                 "spendable_text: 995.00000000\n"
                                 "locked_text: 5.00000000\n"
                                 "pot_text: 0.00000000\n"
                                 "part_text: 0.00000000\n"
                                 "own_shares: 0\n"
                                 "total_shares: 0\n"
                                 "blocks_left: 360\n"
                                 "seed_count: 2\n"
                                 "seed: 2.00000000 5\n"
                                 "seed: 3.00000000 10\n"
                                 "outgoing: 1.25000000 " + other + "\n";
    EXPECT_EQ(r.out, expected);
}

TEST_F(NodeTool, StatusErrorsAloneOnStderr) {
    auto r = run_morvo(cwd(), {"status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "no key yet. Run: morvo init\n");
    EXPECT_FALSE(fs::exists(dane()));  // a missing key never touches the directory

    init();
    fs::remove(dane() / "stan.json");
    r = run_morvo(cwd(), {"status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "no chain yet. Run: morvo init\n");

    test::write_file(dane() / "stan.json", "{\"bloki\": [], \"ziarna\": [], \"salda\": {}, \"okno_pula\": 0, "
                                           "\"udziały\": {}, \"okno_od\": 0}");
    r = run_morvo(cwd(), {"status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "genesis jest zawsze\n");
}

TEST_F(NodeTool, BlockTakesQueuedTransfersAndMovesBalances) {
    const std::string address = init();
    const std::string other = to_hex(test::test_address(0x44));
    ASSERT_EQ(run_morvo(cwd(), {"send", other, "100"}).status, 0);
    ASSERT_EQ(run_morvo(cwd(), {"send", address, "50"}).status, 0);  // to itself
    const auto r = run_morvo(cwd(), {"block"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const Stan s = state();
    ASSERT_EQ(s.bloki.size(), 2u);
    EXPECT_EQ(s.bloki[1].wysokość, 1u);
    EXPECT_EQ(to_hex(s.bloki[1].znalazca), address);
    EXPECT_NE(s.bloki[1].poprzedni, Bytes32{});
    ASSERT_EQ(s.bloki[1].przelewy.size(), 2u);
    EXPECT_EQ(s.bloki[1].przelewy[0].numer, 0u);
    EXPECT_EQ(s.bloki[1].przelewy[1].numer, 1u);
    EXPECT_TRUE(s.oczekujace.empty());
    EXPECT_EQ(s.salda.at(address), 900 * MVO);
    EXPECT_EQ(s.salda.at(other), 100 * MVO);
    EXPECT_EQ(s.okno_pula, 10 * MVO);
    EXPECT_EQ(s.udziały, (TextMap{{address, 1}}));

    // Numbering goes on from the chain.
    ASSERT_EQ(run_morvo(cwd(), {"send", other, "1"}).status, 0);
    EXPECT_EQ(state().oczekujace.at(0).numer, 2u);
    ASSERT_EQ(run_morvo(cwd(), {"block", "3"}).status, 0);
    EXPECT_EQ(state().bloki.size(), 5u);
    EXPECT_EQ(state().salda.at(other), 101 * MVO);
}

// Each forged or unfit transfer is dropped with one stderr line naming the check;
// the valid ones around it still go in.
TEST_F(NodeTool, BlockDropsForgedTransfers) {
    init();
    const WalletKey key = node_key();
    const Address own = own_address(key);
    const Address other = test::test_address(0x55);
    const test::TestKeyParts stranger_parts(0x66);
    const WalletKey stranger = stranger_parts.key();

    // Each bad transfer follows a valid one of the node key, numbered n - 1.
    struct Case {
        const char* name;
        std::function<Przelew(std::uint64_t n)> make;
        std::function<std::string(std::uint64_t n)> reason;
    };
    const auto fixed = [](const char* text) { return [text](std::uint64_t) { return std::string(text); }; };
    const std::vector<Case> cases = {
        {"bad Ed25519 signature",
         [&](std::uint64_t n) {
             Przelew p = signed_transfer(key, other, MVO, n);
             p.ed_podpis[10] ^= 1;
             return p;
         },
         fixed("ed_podpis does not verify")},
        {"bad ML-DSA signature",
         [&](std::uint64_t n) {
             Przelew p = signed_transfer(key, other, MVO, n);
             p.pq_podpis[100] ^= 1;
             return p;
         },
         fixed("pq_podpis does not verify")},
        {"amount changed after signing",
         [&](std::uint64_t n) {
             Przelew p = signed_transfer(key, other, MVO, n);
             p.kwota = 2 * MVO;
             return p;
         },
         fixed("ed_podpis does not verify")},
        {"sender not its keys",
         [&](std::uint64_t n) {
             // Signed by a stranger but claiming the node key's address.
             Przelew p = signed_transfer(stranger, other, MVO, n);
             p.nadawca = own;
             return p;
         },
         fixed("nadawca is not the address of ed_pub and pq_pub")},
        {"wrong numer", [&](std::uint64_t n) { return signed_transfer(key, other, MVO, n + 6); },
         [](std::uint64_t n) {
             return "numer " + std::to_string(n + 6) + " is not the sender's next number " + std::to_string(n);
         }},
        {"number reused", [&](std::uint64_t n) { return signed_transfer(key, other, MVO, n - 1); },
         [](std::uint64_t n) {
             return "numer " + std::to_string(n - 1) + " is not the sender's next number " + std::to_string(n);
         }},
        {"over balance", [&](std::uint64_t n) { return signed_transfer(key, other, 2000 * MVO, n); },
         fixed("is above the sender's balance")},
        {"stranger without balance", [&](std::uint64_t) { return signed_transfer(stranger, other, 1, 0); },
         fixed("is above the sender's balance")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t n = sent_in_chain(own) + 1;
        const Przelew valid_first = signed_transfer(key, other, MVO, n - 1);
        const Przelew bad = c.make(n);
        change_state([&](Stan& s) { s.oczekujace = {valid_first, bad}; });
        const std::uint64_t balance_before = state().salda.at(to_hex(own));
        const auto r = run_morvo(cwd(), {"block"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("dropped"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason(n)), std::string::npos) << r.err;
        const Stan s = state();
        ASSERT_EQ(s.bloki.back().przelewy.size(), 1u);
        EXPECT_EQ(s.bloki.back().przelewy[0], valid_first);
        EXPECT_TRUE(s.oczekujace.empty());
        EXPECT_EQ(s.salda.at(to_hex(own)), balance_before - MVO);
    }
}

// A dropped transfer takes the sender's later queued ones with it (their numbers
// no longer follow); the wallet's next transfer is numbered from the chain and enters.
TEST_F(NodeTool, DroppedTransferDoesNotBlockTheSender) {
    init();
    const WalletKey key = node_key();
    const Address other = test::test_address(0x57);
    change_state([&](Stan& s) {
        s.oczekujace = {signed_transfer(key, other, 5000 * MVO, 0), signed_transfer(key, other, MVO, 1)};
    });
    auto r = run_morvo(cwd(), {"block"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("numer 1 is not the sender's next number 0"), std::string::npos) << r.err;
    EXPECT_TRUE(state().bloki.back().przelewy.empty());

    ASSERT_EQ(run_morvo(cwd(), {"send", to_hex(other), "1"}).status, 0);
    EXPECT_EQ(state().oczekujace.at(0).numer, 0u);
    r = run_morvo(cwd(), {"block"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(state().bloki.back().przelewy.size(), 1u);
}

TEST_F(NodeTool, SeedLocksAndReturnsAtItsHeight) {
    const std::string address = init();
    auto r = run_morvo(cwd(), {"seed", "100", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(status_field("spendable_text"), "900.00000000");
    EXPECT_EQ(status_field("locked_text"), "100.00000000");
    EXPECT_EQ(status_field("seed"), "100.00000000 3");

    ASSERT_EQ(run_morvo(cwd(), {"block", "2"}).status, 0);
    EXPECT_EQ(status_field("locked_text"), "100.00000000");
    EXPECT_FALSE(state().ziarna.at(0).oddane);
    ASSERT_EQ(run_morvo(cwd(), {"block"}).status, 0);  // height 3
    const Stan s = state();
    EXPECT_TRUE(s.ziarna.at(0).oddane);
    EXPECT_EQ(s.ziarna.at(0).start, 0u);
    EXPECT_EQ(s.ziarna.at(0).powrót, 3u);
    EXPECT_EQ(to_hex(s.ziarna.at(0).właściciel), address);
    EXPECT_EQ(s.salda.at(address), 1000 * MVO);
    EXPECT_EQ(status_field("locked_text"), "0.00000000");
    EXPECT_EQ(status_field("seed_count"), "0");
    ASSERT_EQ(run_morvo(cwd(), {"block"}).status, 0);
    EXPECT_EQ(state().salda.at(address), 1000 * MVO);  // returned once only
}

TEST_F(NodeTool, SeedRefusals) {
    init();
    ASSERT_EQ(run_morvo(cwd(), {"send", to_hex(test::test_address(1)), "600"}).status, 0);
    const std::string before = test::read_file(dane() / "stan.json");
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"seed", "401", "5"}, "spendable balance is too low for this seed"},  // 600 already queued
        {{"seed", "1", "0"}, "BLOCKS must be a positive whole number"},
        {{"seed", "1", "-3"}, "BLOCKS must be a positive whole number"},
        {{"seed", "1", "x"}, "BLOCKS must be a positive whole number"},
        {{"seed", "1", "18446744073709551616"}, "BLOCKS must be a positive whole number"},
        {{"seed", "0", "5"}, "amount is zero"},
        {{"seed", "abc", "5"}, "bad amount"},
    };
    for (const auto& c : cases) {
        const auto r = run_morvo(cwd(), c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.err.rfind(c.text, 0), 0u) << r.err;
        EXPECT_EQ(test::read_file(dane() / "stan.json"), before);
    }
    EXPECT_EQ(run_morvo(cwd(), {"seed", "400", "5"}).status, 0);
}

TEST_F(NodeTool, WindowPaysAt360) {
    const std::string address = init();
    ASSERT_EQ(run_morvo(cwd(), {"block", "3"}).status, 0);
    // Jump the tip to height 357 as if 354 more blocks had paid in: only the last
    // block's height counts, and the pot and shares are what those blocks leave.
    change_state([&](Stan& s) {
        s.bloki.back().wysokość = 357;
        s.okno_pula = 3570 * MVO;
        s.udziały[address] = 357;
    });
    ASSERT_EQ(run_morvo(cwd(), {"block", "2"}).status, 0);
    EXPECT_EQ(status_field("pot_text"), "3590.00000000");
    EXPECT_EQ(status_field("own_shares"), "359");
    EXPECT_EQ(status_field("blocks_left"), "1");
    const std::string other = to_hex(test::test_address(0x70));
    change_state([&](Stan& s) { s.udziały[other] = 359; });  // another holder
    const Stan before = state();

    ASSERT_EQ(run_morvo(cwd(), {"block"}).status, 0);
    const Stan s = state();
    EXPECT_EQ(s.bloki.back().wysokość, 360u);
    const auto payouts = window_payouts(3600 * MVO, {{address, 360}, {other, 359}});
    ASSERT_EQ(payouts.size(), 2u);
    std::uint64_t paid = 0;
    for (const Payout& p : payouts) {
        const std::uint64_t had = before.salda.count(p.address_text) ? before.salda.at(p.address_text) : 0;
        EXPECT_EQ(s.salda.at(p.address_text), had + p.amount);
        paid += p.amount;
    }
    EXPECT_EQ(paid, 3600 * MVO);
    EXPECT_EQ(s.okno_pula, 0u);
    EXPECT_TRUE(s.udziały.empty());
    EXPECT_EQ(s.okno_od, 360u);
    EXPECT_EQ(status_field("blocks_left"), "360");
    ASSERT_EQ(run_morvo(cwd(), {"block"}).status, 0);
    EXPECT_EQ(status_field("pot_text"), "10.00000000");
    EXPECT_EQ(status_field("total_shares"), "1");
}

// Every text of the amount, address and queue checks reaches the user unchanged,
// and the state file stays byte for byte as it was.
TEST_F(NodeTool, SendRefusalsReachTheUserUnchanged) {
    {
        const auto r = run_morvo(cwd(), {"send", std::string(64, 'a'), "1"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "no key yet. Run: morvo init\n");
        EXPECT_FALSE(fs::exists(dane()));
    }
    init();
    ASSERT_EQ(run_morvo(cwd(), {"send", to_hex(test::test_address(9)), "999"}).status, 0);
    const std::string before = test::read_file(dane() / "stan.json");
    const std::string to = to_hex(test::test_address(0x12));
    const struct {
        std::string recipient, amount, text;
    } cases[] = {
        {"", "1", "address must be 64 hex characters"},
        {"0x" + to, "1", "address must be 64 hex characters"},
        {to.substr(1), "1", "address must be 64 hex characters"},
        {to + "0", "1", "address must be 64 hex characters"},
        {std::string(63, '1') + "g", "1", "address must be 64 hex characters"},
        {std::string(64, '0'), "1", "empty address"},
        {"zz", "-1", "address must be 64 hex characters"},
        {to, "", "amount must be positive"},
        {to, "  ", "amount must be positive"},
        {to, "-1", "amount must be positive"},
        {to, "+1", "amount must be positive"},
        {to, "1,5", "bad amount"},
        {to, "1e3", "bad amount"},
        {to, "x.123456789", "bad amount"},
        {to, "18446744073709551616", "bad amount"},
        {to, "1.123456789", "at most 8 digits after the decimal point"},
        {to, "1.2.3", "at most 8 digits after the decimal point"},
        {to, "1.5 MVO", "at most 8 digits after the decimal point"},
        {to, "184467440737.09551616", "amount is too large"},
        {to, "184467440738", "amount is too large"},
        {to, ".", "amount is zero"},
        {to, "0.00000000", "amount is zero"},
        {to, "1.00000001", TOO_LOW},  // 999 already queued of 1000
        {to, "184467440737.09551615", TOO_LOW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.recipient + "\" / \"" + c.amount + "\"");
        const auto r = run_morvo(cwd(), {"send", c.recipient, c.amount});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.text + "\n");
        EXPECT_EQ(test::read_file(dane() / "stan.json"), before);
    }
    const auto ok = run_morvo(cwd(), {"send", " " + to + " ", " 1 "});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "1.00000000 queued. It enters with the next block.\n");
    EXPECT_EQ(ok.err, "");

    fs::remove(dane() / "stan.json");
    const auto no_chain = run_morvo(cwd(), {"send", to, "1"});
    EXPECT_EQ(no_chain.err, "no chain yet. Run: morvo init\n");
}

TEST_F(NodeTool, CommandLine) {
    const auto help = run_morvo(cwd(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* command : {"init", "block [COUNT]", "seed AMOUNT BLOCKS", "status", "send RECIPIENT AMOUNT"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;

    const std::vector<std::vector<std::string>> bad = {
        {}, {"frobnicate"}, {"init", "x"}, {"block", "0"}, {"block", "-1"}, {"block", "1", "2"},
        {"block", "x"}, {"status", "x"}, {"send", "a"}, {"send", "a", "b", "c"}, {"seed", "1"}, {"--help", "x"}};
    for (const auto& args : bad) {
        const auto r = run_morvo(cwd(), args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: morvo"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dane()));
}

// The version is the project's one version; it takes no further arguments.
TEST_F(NodeTool, Version) {
    const auto version = run_morvo(cwd(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "morvo " MORVO_VERSION "\n");
    EXPECT_EQ(version.err, "");

    const auto extra = run_morvo(cwd(), {"--version", "x"});
    EXPECT_EQ(extra.status, 2);
    EXPECT_EQ(extra.out, "");
    EXPECT_NE(extra.err.find("usage: morvo"), std::string::npos);

    const auto help = run_morvo(cwd(), {"--help"});
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_FALSE(fs::exists(dane()));
}

}  // namespace
}  // namespace morvo

int main(int argc, char** argv) { return morvo::test::run_node_tool_tests(argc, argv); }
