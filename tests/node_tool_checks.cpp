// The morvo node tool as a user runs it: init, block, seed, status, send and the
// command line, each test in its own working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

    // The stderr of a status run that fails.
    std::string status_error() {
        const auto r = run_morvo(cwd(), {"status"});
        EXPECT_EQ(r.status, 1);
        return r.err;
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
    // Wine makes up a Unix mode for a Windows program's file from its DACL.
    if (!test::windows_tool()) {
        struct stat st{};
        ASSERT_EQ(::stat((dane() / "klucz.kopacz").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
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

// A chain in dane, with or without its key, makes init refuse and change nothing.
TEST_F(NodeTool, InitRefusesWhenAChainExists) {
    init();
    const std::string key_before = test::read_file(dane() / "klucz.kopacz");
    const std::string state_before = test::read_file(dane() / "stan.json");
    const auto again = run_morvo(cwd(), {"init"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "dane already holds a chain; nothing was changed\n");
    EXPECT_EQ(test::read_file(dane() / "klucz.kopacz"), key_before);
    EXPECT_EQ(test::read_file(dane() / "stan.json"), state_before);

    fs::remove(dane() / "klucz.kopacz");
    const auto chain_only = run_morvo(cwd(), {"init"});
    EXPECT_EQ(chain_only.status, 1);
    EXPECT_EQ(chain_only.err, "dane already holds a chain; nothing was changed\n");
    EXPECT_FALSE(fs::exists(dane() / "klucz.kopacz"));
    EXPECT_EQ(test::read_file(dane() / "stan.json"), state_before);

    // A chain that cannot be read is still a chain: init never writes a new one
    // over a document that is not UTF-8, nor over a link it cannot follow, nor
    // over a fifo or a directory of that name. Since status and the wallet say
    // only that there is no chain yet, init says why it cannot read the file and
    // what to do.
    fs::remove(dane() / "stan.json");
    const auto key_again = run_morvo(cwd(), {"init"});  // a fresh key and chain
    ASSERT_EQ(key_again.status, 0) << key_again.err;
    const struct {
        const char* kind;
        std::function<void()> plant;
        fs::file_type type;
        std::string cause;
    } unreadable[] = {
        {"not UTF-8", [&] { test::write_file(dane() / "stan.json", "{\"bloki\": \"\xff\"}"); },
         fs::file_type::regular, "not UTF-8 text"},
        {"broken link", [&] { fs::create_symlink("nowhere.json", dane() / "stan.json"); }, fs::file_type::symlink,
         "No such file or directory (os error 2)"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo((dane() / "stan.json").c_str(), 0600), 0); }, fs::file_type::fifo,
         "not a regular file"},
        {"directory", [&] { fs::create_directory(dane() / "stan.json"); }, fs::file_type::directory,
         "Is a directory (os error 21)"},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.kind);
        // Wine shows a Windows program no dangling Unix link and no fifo, and gives
        // a directory its own error.
        if (c.type != fs::file_type::regular && test::windows_tool()) continue;
        fs::remove(dane() / "stan.json");
        c.plant();
        const auto refused = test::run_morvo_for_at_most(cwd(), {"init"}, std::chrono::seconds(5));
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "dane/stan.json cannot be read: " + c.cause +
                                   "; nothing was changed. Move it out of dane, then run morvo init again\n");
        EXPECT_EQ(fs::symlink_status(dane() / "stan.json").type(), c.type);
        EXPECT_EQ(test::run_morvo_for_at_most(cwd(), {"status"}, std::chrono::seconds(5)).err,
                  "no chain yet. Run: morvo init\n");
    }
}

// A fifo (or a device) under the name of the state file or of the key file is
// no file to read: every command says at once what it says of a missing one,
// instead of waiting for a writer that never comes, with the lock held.
TEST_F(NodeTool, OddFilesInDaneNeverHang) {
    if (test::windows_tool()) GTEST_SKIP() << "Wine shows a Windows program no fifo";
    init();
    const std::string to = to_hex(test::test_address(0x52));
    const auto fifo_in_place_of = [&](const char* name) {
        fs::rename(dane() / name, dane() / (std::string(name) + ".kept"));
        ASSERT_EQ(::mkfifo((dane() / name).c_str(), 0600), 0);
    };
    const auto put_back = [&](const char* name) {
        fs::remove(dane() / name);
        fs::rename(dane() / (std::string(name) + ".kept"), dane() / name);
    };
    const struct {
        const char* file;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"stan.json", {"status"}, "no chain yet. Run: morvo init\n"},
        {"stan.json", {"send", to, "1"}, "no chain yet. Run: morvo init\n"},
        {"stan.json", {"block"}, "no chain yet. Run: morvo init\n"},
        {"stan.json", {"seed", "1", "5"}, "no chain yet. Run: morvo init\n"},
        {"klucz.kopacz", {"status"}, "no key yet. Run: morvo init\n"},
        {"klucz.kopacz", {"send", to, "1"}, "no key yet. Run: morvo init\n"},
        {"klucz.kopacz", {"block"}, "no key yet. Run: morvo init\n"},
        {"klucz.kopacz", {"seed", "1", "5"}, "no key yet. Run: morvo init\n"},
        {"klucz.kopacz", {"init"}, "dane already holds a chain; nothing was changed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + testing::PrintToString(c.args));
        fifo_in_place_of(c.file);
        const auto r = test::run_morvo_for_at_most(cwd(), c.args, std::chrono::seconds(5));
        put_back(c.file);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(status_field("height"), "0");
    EXPECT_EQ(state().oczekujace.size(), 0u);
}

// A key left without a chain (a broken stan.json removed) is no dead end: init
// makes a new chain for that key and leaves the key file byte for byte.
TEST_F(NodeTool, InitMakesAChainForAKeyWithoutOne) {
    const std::string made_here = init();
    // One key as init writes it, one in another layout that loads all the same
    // (CR LF, blank lines, capitals, spaces): neither is rewritten.
    const test::TestKeyParts parts(0x3c);
    const auto upper = [](std::string hex) {
        for (char& c : hex)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        return hex;
    };
    const std::string other_layout =
        "\n  v3\r\n\r\n" + upper(to_hex(parts.ed_seed)) + " \r\n\t" + upper(to_hex(parts.sk)) + "\r\n";
    const struct {
        const char* name;
        std::string key_text;
        std::string address;
    } cases[] = {
        {"key made by init", test::read_file(dane() / "klucz.kopacz"), made_here},
        {"key in another layout", other_layout, to_hex(parts.address())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dane() / "stan.json");
        test::write_file(dane() / "klucz.kopacz", c.key_text);
        ASSERT_EQ(status_error(), "no chain yet. Run: morvo init\n");

        const auto r = run_morvo(cwd(), {"init"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.address + "\nkept the key already in dane/klucz.kopacz and started a new chain for it\n");
        EXPECT_EQ(test::read_file(dane() / "klucz.kopacz"), c.key_text);
        EXPECT_FALSE(fs::exists(dane() / "klucz.kopacz.tmp"));
        const Stan s = state();
        ASSERT_EQ(s.bloki.size(), 1u);
        EXPECT_EQ(to_hex(s.bloki[0].znalazca), c.address);
        EXPECT_EQ(s.salda, (TextMap{{c.address, 1000 * MVO}}));
        EXPECT_EQ(status_field("address_hex"), c.address);

        // Now there is a chain again, and init refuses.
        EXPECT_EQ(run_morvo(cwd(), {"init"}).status, 1);
    }
}

// A key file that does not load stops init before dane is touched: the key's
// own error text, exit 1, no chain, no lock file, the key file as it was.
TEST_F(NodeTool, InitChangesNothingWhenTheKeyDoesNotLoad) {
    const test::TestKeyParts parts(0x3d);
    const std::string seed_hex = to_hex(parts.ed_seed);
    const struct {
        const char* name;
        std::string key_text;
        std::string error;
    } cases[] = {
        {"empty file", "", "this key is from the Ed25519 test chain. Delete dane and run morvo init"},
        {"marker only", "v3\n", "miner key is incomplete"},
        {"odd seed", "v3\n" + seed_hex.substr(1) + "\n" + to_hex(parts.sk) + "\n", "Odd number of digits"},
        {"bad digit", "v3\n0g" + seed_hex.substr(2) + "\n" + to_hex(parts.sk) + "\n",
         "Invalid character 'g' at position 1"},
        {"short seed", "v3\n" + seed_hex.substr(2) + "\n" + to_hex(parts.sk) + "\n",
         "miner key must start with 32 Ed25519 bytes"},
        {"not UTF-8", "v3\n\xff\n", "no key yet. Run: morvo init"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dane());
        test::write_file(dane() / "klucz.kopacz", c.key_text);
        const auto r = run_morvo(cwd(), {"init"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "the key in dane/klucz.kopacz does not load: " + c.error + "; nothing was changed\n");
        EXPECT_EQ(test::read_file(dane() / "klucz.kopacz"), c.key_text);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dane())) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"klucz.kopacz"});
    }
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
        {{"seed", "0", "5"}, "amount is zero"},
        {{"seed", "abc", "5"}, "bad amount"},
    };
    for (const auto& c : cases) {
        const auto r = run_morvo(cwd(), c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.err.rfind(c.text, 0), 0u) << r.err;
        EXPECT_EQ(test::read_file(dane() / "stan.json"), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dane() / "stan.json.tmp"))) << "a refused seed left its file";
    }
    EXPECT_EQ(run_morvo(cwd(), {"seed", "400", "5"}).status, 0);
}

// With stan.json a link to stan.json.tmp, a block reads the chain through the
// link and writes a new file, never the one it reads: the chain grows by the
// block, and stan.json becomes a plain file. (Under Wine a file deleted while
// open keeps its name until it is closed, so morvo.exe cannot make the new file
// and fails instead; the chain stays whole all the same.)
TEST_F(NodeTool, BlockKeepsAChainLinkedToTheTemporaryName) {
    init();
    fs::rename(dane() / "stan.json", dane() / "stan.json.tmp");
    fs::create_symlink("stan.json.tmp", dane() / "stan.json");
    const auto r = run_morvo(cwd(), {"block"});
    if (!test::windows_tool()) ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(state().bloki.size(), r.status == 0 ? 2u : 1u) << r.err;
    if (r.status == 0) EXPECT_EQ(fs::symlink_status(dane() / "stan.json").type(), fs::file_type::regular);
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
    EXPECT_EQ(status_field("part_text"), "1795.00000000");

    // Block 360 pays the pot and shares of height 359; its own reward and share
    // open the next window.
    const auto r = run_morvo(cwd(), {"block"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "block 360: 0 transfers\n  window paid 3590.00000000 over 2 holders\n");
    const Stan s = state();
    EXPECT_EQ(s.bloki.back().wysokość, 360u);
    EXPECT_EQ(s.bloki.back().okno, 3590 * MVO);
    const auto payouts = window_payouts(3590 * MVO, {{address, 359}, {other, 359}});
    ASSERT_EQ(payouts.size(), 2u);
    std::uint64_t paid = 0;
    for (const Payout& p : payouts) {
        const std::uint64_t had = before.salda.count(p.address_text) ? before.salda.at(p.address_text) : 0;
        EXPECT_EQ(s.salda.at(p.address_text), had + p.amount);
        paid += p.amount;
    }
    EXPECT_EQ(paid, 3590 * MVO);
    EXPECT_EQ(s.okno_pula, 10 * MVO);
    EXPECT_EQ(s.udziały, (TextMap{{address, 1}}));
    EXPECT_EQ(s.okno_od, 360u);
    EXPECT_EQ(status_field("blocks_left"), "360");
    ASSERT_EQ(run_morvo(cwd(), {"block"}).status, 0);
    EXPECT_EQ(status_field("pot_text"), "20.00000000");
    EXPECT_EQ(status_field("total_shares"), "2");
}

// The part the wallet shows a holder at height 359 is exactly what block 360
// pays that holder, whoever finds block 360. The rule: block 360 first pays the
// pot of height 359 over the shares of height 359; then its reward goes into the
// new window's pot and its finder gets the new window's first share. A block pays
// its finder nothing outside the window, so with no transfer in the block each
// balance rises by the part shown and by nothing more.
TEST_F(NodeTool, PartShownAt359IsWhatBlock360Pays) {
    const std::string a = init();
    const Address a_address = own_address(node_key());
    const std::string a_key = test::read_file(dane() / "klucz.kopacz");
    const test::TestKeyParts b_parts(0x21);
    const std::string b = to_hex(b_parts.address());
    const std::string b_key = b_parts.file_text();
    const Address c_address = test::test_address(0xee);  // holds shares, writes no block here
    const std::string c = to_hex(c_address);
    const auto use_key = [](const fs::path& dir, const std::string& key_text) {
        test::write_file(dir / "dane" / "klucz.kopacz", key_text);
    };

    // Blocks 1 to 3 by a; the tip then jumps to 352 as if a and c had found the
    // blocks between, with 5 base units more in the pot so that it does not split
    // evenly; blocks 353 to 356 by b and 357 to 359 by a.
    ASSERT_EQ(run_morvo(cwd(), {"block", "3"}).status, 0);
    change_state([&](Stan& s) {
        s.bloki.back().wysokość = 352;
        s.udziały[a] += 150;
        s.udziały[c] = 199;
        s.okno_pula = 352 * 10 * MVO + 5;
    });
    use_key(cwd(), b_key);
    ASSERT_EQ(run_morvo(cwd(), {"block", "4"}).status, 0);
    use_key(cwd(), a_key);
    ASSERT_EQ(run_morvo(cwd(), {"block", "3"}).status, 0);
    const Stan at359 = state();
    ASSERT_EQ(at359.bloki.back().wysokość, 359u);
    ASSERT_EQ(at359.udziały, (TextMap{{a, 156}, {b, 4}, {c, 199}}));
    ASSERT_EQ(at359.okno_pula, 3590 * MVO + 5);

    // What the wallet shows each key holder at 359.
    EXPECT_EQ(status_field("blocks_left"), "1");
    const std::string shown_a = status_field("part_text");
    use_key(cwd(), b_key);
    const std::string shown_b = status_field("part_text");
    const struct {
        std::string text;
        Address address;
        std::string shown;  // empty: no key here to show it with
    } holders[] = {{a, a_address, shown_a}, {b, b_parts.address(), shown_b}, {c, c_address, ""}};

    const struct {
        const char* name;
        std::string key_text, address;
    } finders[] = {{"found by a", a_key, a}, {"found by b", b_key, b}};
    for (const auto& finder : finders) {
        SCOPED_TRACE(finder.name);
        const fs::path dir = cwd() / finder.name;
        fs::create_directories(dir);
        fs::copy(dane(), dir / "dane", fs::copy_options::recursive);
        use_key(dir, finder.key_text);
        const auto r = run_morvo(dir, {"block"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "block 360: 0 transfers\n  window paid 3590.00000005 over 3 holders\n");

        auto loaded = load_state_locked(dir / "dane");
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        const Stan& at360 = *loaded;
        std::uint64_t paid = 0;
        for (const auto& holder : holders) {
            SCOPED_TRACE(holder.text);
            const auto balance = [&](const Stan& s) {
                return s.salda.count(holder.text) ? s.salda.at(holder.text) : std::uint64_t{0};
            };
            const std::uint64_t rise = balance(at360) - balance(at359);
            EXPECT_EQ(rise, own_window_part(at359, holder.address));
            EXPECT_GT(rise, 0u);
            if (!holder.shown.empty()) {
                EXPECT_EQ(format_amount(rise), holder.shown);
            }
            paid += rise;
        }
        EXPECT_EQ(paid, at359.okno_pula);
        EXPECT_EQ(at360.bloki.back().wysokość, 360u);
        EXPECT_EQ(at360.bloki.back().okno, at359.okno_pula);
        EXPECT_EQ(at360.okno_pula, 10 * MVO);
        EXPECT_EQ(at360.udziały, (TextMap{{finder.address, 1}}));
        EXPECT_EQ(at360.okno_od, 360u);
    }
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

    // A usage error says on its first line what was wrong, then where to read the
    // usage: the help of the command it names, or the list of commands. Exit status
    // 2, and nothing touched.
    const struct {
        std::vector<std::string> args;
        std::string line;
        std::string help_of;  // the command whose help is offered; empty: morvo --help
    } bad[] = {
        {{}, "no command given", ""},
        {{"frobnicate"}, "unknown command \"frobnicate\"", ""},
        {{"Status"}, "unknown command \"Status\"", ""},
        {{"init", "x"}, "init: unexpected argument \"x\"", "init"},
        {{"block", "0"}, "block: COUNT must be a positive whole number, not \"0\"", "block"},
        {{"block", "-1"}, "block: COUNT must be a positive whole number, not \"-1\"", "block"},
        {{"block", "x"}, "block: COUNT must be a positive whole number, not \"x\"", "block"},
        {{"block", ""}, "block: COUNT must be a positive whole number, not \"\"", "block"},
        {{"block", "18446744073709551616"},
         "block: COUNT must be a positive whole number, not \"18446744073709551616\"", "block"},
        {{"block", "1\n2"}, "block: COUNT must be a positive whole number, not \"1\\x0a2\"", "block"},
        // C1 controls too (here CSI, U+009B); other characters stay as they are.
        {{"block", "x\xc2\x9b" "31m"}, "block: COUNT must be a positive whole number, not \"x\\xc2\\x9b31m\"", "block"},
        {{"block", "\xc2\x80\xc2\x9f\xc2\xa0\xc3\xa9\xc2"},
         "block: COUNT must be a positive whole number, not \"\\xc2\\x80\\xc2\\x9f\xc2\xa0\xc3\xa9\xc2\"", "block"},
        {{"block", "1", "2"}, "block: unexpected argument \"2\"", "block"},
        {{"status", "extra"}, "status: unexpected argument \"extra\"", "status"},
        {{"send"}, "send: RECIPIENT and AMOUNT are missing", "send"},
        {{"send", "a"}, "send: AMOUNT is missing", "send"},
        {{"send", "a", "b", "c"}, "send: unexpected argument \"c\"", "send"},
        {{"seed", "1"}, "seed: BLOCKS is missing", "seed"},
        {{"seed", "1", "2", "\"3\""}, "seed: unexpected argument \"\\\"3\\\"\"", "seed"},
        // BLOCKS is checked before anything is read, and before the amount.
        {{"seed", "1", "0"}, "seed: BLOCKS must be a positive whole number, not \"0\"", "seed"},
        {{"seed", "1", "-3"}, "seed: BLOCKS must be a positive whole number, not \"-3\"", "seed"},
        {{"seed", "1", "x"}, "seed: BLOCKS must be a positive whole number, not \"x\"", "seed"},
        {{"seed", "1", "18446744073709551616"},
         "seed: BLOCKS must be a positive whole number, not \"18446744073709551616\"", "seed"},
        {{"seed", "abc", "x"}, "seed: BLOCKS must be a positive whole number, not \"x\"", "seed"},
        {{"--help", "x"}, "--help: unexpected argument \"x\"", ""},
        {{"-h", "block"}, "-h: unexpected argument \"block\"", ""},
        {{"-V", "x"}, "-V: unexpected argument \"x\"", ""},
        // An argument starting with a dash and a letter, or with two dashes, is an
        // option, and one the command does not know is called that, before any
        // count or form of the other arguments is looked at.
        {{"--hlep"}, "unknown option \"--hlep\"", ""},
        {{"-x"}, "unknown option \"-x\"", ""},
        {{"block", "--hlep"}, "block: unknown option \"--hlep\"", "block"},
        {{"block", "-x"}, "block: unknown option \"-x\"", "block"},
        {{"block", "--"}, "block: unknown option \"--\"", "block"},
        {{"block", "2", "--hlep"}, "block: unknown option \"--hlep\"", "block"},
        {{"status", "--verbose"}, "status: unknown option \"--verbose\"", "status"},
        {{"init", "--force"}, "init: unknown option \"--force\"", "init"},
        {{"seed", "--all", "5"}, "seed: unknown option \"--all\"", "seed"},
        {{"send", "a", "-V"}, "send: unknown option \"-V\"", "send"},
        {{"--version", "--hlep"}, "--version: unknown option \"--hlep\"", ""},
        // help takes at most one command, and only a command.
        {{"help", "frobnicate"}, "help: unknown command \"frobnicate\"", ""},
        {{"help", "--version"}, "help: unknown option \"--version\"", "help"},
        {{"help", "-5"}, "help: unknown command \"-5\"", ""},
        {{"help", "block", "seed"}, "help: unexpected argument \"seed\"", "help"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // A Windows program gets its arguments in the system's code page, not as
        // the bytes given here: only ASCII arrives unchanged.
        const bool ascii = std::all_of(c.args.begin(), c.args.end(), [](const std::string& a) {
            return std::all_of(a.begin(), a.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        });
        if (!ascii && test::windows_tool()) continue;
        const auto r = run_morvo(cwd(), c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::string help_command = c.help_of.empty() ? "morvo --help" : "morvo " + c.help_of + " --help";
        EXPECT_EQ(r.err, "morvo: " + c.line + "\nTry \"" + help_command + "\".\n");
    }
    EXPECT_FALSE(fs::exists(dane()));
}

// morvo COMMAND --help (or -h), wherever it stands among the arguments, and morvo
// help COMMAND show that command's usage line, as the full usage text lists it, and
// what the command does; nothing else is checked or done.
TEST_F(NodeTool, CommandHelp) {
    const auto help = run_morvo(cwd(), {"--help"});
    const struct {
        std::vector<std::string> args;
        std::string usage;
    } cases[] = {
        {{"init", "--help"}, "init"},
        {{"block", "--help"}, "block [COUNT]"},
        {{"block", "-h"}, "block [COUNT]"},
        {{"block", "x", "--help"}, "block [COUNT]"},
        {{"seed", "--help"}, "seed AMOUNT BLOCKS"},
        {{"seed", "1", "0", "-h"}, "seed AMOUNT BLOCKS"},
        {{"status", "--help"}, "status"},
        {{"send", "--help"}, "send RECIPIENT AMOUNT"},
        {{"send", "a", "b", "c", "--help"}, "send RECIPIENT AMOUNT"},
        {{"help", "init"}, "init"},
        {{"help", "block"}, "block [COUNT]"},
        {{"help", "seed"}, "seed AMOUNT BLOCKS"},
        {{"help", "status"}, "status"},
        {{"help", "send"}, "send RECIPIENT AMOUNT"},
        {{"help", "help"}, "help [COMMAND]"},
        {{"help", "--help"}, "help [COMMAND]"},
        {{"help", "frobnicate", "-h"}, "help [COMMAND]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto r = run_morvo(cwd(), c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out.starts_with("usage: morvo " + c.usage + "\n\n")) << r.out;
        EXPECT_GT(r.out.size(), c.usage.size() + 40) << "no text on what the command does";
        EXPECT_NE(help.out.find("  " + c.usage + " "), std::string::npos);
        if (c.args.size() == 2 && c.args[0] == "help" && !c.args[1].starts_with('-'))
            EXPECT_EQ(r.out, run_morvo(cwd(), {c.args[1], "--help"}).out);
    }
    // help alone is the full usage text.
    const auto help_alone = run_morvo(cwd(), {"help"});
    EXPECT_EQ(help_alone.status, 0);
    EXPECT_EQ(help_alone.out, help.out);
    EXPECT_FALSE(fs::exists(dane()));
}

// The version is the project's one version, also as -V; it takes no further arguments.
TEST_F(NodeTool, Version) {
    const auto version = run_morvo(cwd(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "morvo " MORVO_VERSION "\n");
    EXPECT_EQ(version.err, "");
    const auto short_version = run_morvo(cwd(), {"-V"});
    EXPECT_EQ(short_version.status, 0);
    EXPECT_EQ(short_version.out, version.out);
    EXPECT_EQ(short_version.err, "");

    const auto help = run_morvo(cwd(), {"--help"});
    EXPECT_NE(help.out.find("  --version, -V "), std::string::npos);
    const auto extra = run_morvo(cwd(), {"--version", "x"});
    EXPECT_EQ(extra.status, 2);
    EXPECT_EQ(extra.out, "");
    EXPECT_EQ(extra.err, "morvo: --version: unexpected argument \"x\"\nTry \"morvo --help\".\n");
    EXPECT_FALSE(fs::exists(dane()));
}

// A system error as the tool under test words it: the whole "<message> (os
// error N)" for the Linux tool. The Windows tool gives the system's own message
// for the Win32 code, which these checks cannot ask Windows for: only the code
// is checked then, and that the message is one line.
struct SystemError {
    int code;
    std::string text;  // empty: any one-line message
};

SystemError system_error(int errno_code, int windows_code) {
    if (test::windows_tool()) return {windows_code, ""};
    return {errno_code, std::string(std::strerror(errno_code)) + " (os error " + std::to_string(errno_code) + ")"};
}

// The one stderr line of a failed write to stdout, then what was done (rest).
void expect_output_failure(const std::string& err, const SystemError& error, const std::string& rest) {
    const std::string head = "morvo: could not write to standard output: ";
    if (!error.text.empty()) {
        EXPECT_EQ(err, head + error.text + rest + "\n");
        return;
    }
    const std::string tail = " (os error " + std::to_string(error.code) + ")" + rest + "\n";
    EXPECT_TRUE(err.size() > head.size() + tail.size() && err.starts_with(head) && err.ends_with(tail) &&
                err.find('\n') == err.size() - 1)
        << err;
}

// When stdout cannot take the result, the tool says on stderr what failed and
// what the command did all the same, and exits 1; the change stays made.
TEST_F(NodeTool, OutputFailureSaysWhatWasDone) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Wine gives a write to /dev/full ERROR_DISK_FULL.
    const SystemError full = system_error(ENOSPC, 112);
    const auto run_full = [&](const std::vector<std::string>& args) {
        return test::run_morvo_with_stdout(cwd(), args, "/dev/full");
    };

    auto r = run_full({"init"});
    EXPECT_EQ(r.status, 1);
    expect_output_failure(r.err, full, "; the key and the chain were made");
    const std::string address = to_hex(own_address(node_key()));
    EXPECT_EQ(state().bloki.size(), 1u);

    fs::remove(dane() / "stan.json");
    r = run_full({"init"});
    EXPECT_EQ(r.status, 1);
    expect_output_failure(r.err, full, "; the new chain was made for the key already in dane");
    EXPECT_EQ(to_hex(state().bloki.at(0).znalazca), address);

    const std::string other = to_hex(test::test_address(0x61));
    const struct {
        std::vector<std::string> args;
        std::string done;  // empty: the command changes nothing
        std::function<bool(const Stan&)> changed;
    } cases[] = {
        {{"send", other, "2"}, "the transfer was queued",
         [](const Stan& s) { return s.oczekujace.size() == 1 && s.oczekujace[0].kwota == 2 * MVO; }},
        {{"seed", "3", "7"}, "the seed was locked",
         [](const Stan& s) { return s.ziarna.size() == 1 && s.ziarna[0].kwota == 3 * MVO; }},
        {{"block"}, "block 1 was written",
         [](const Stan& s) { return s.bloki.size() == 2 && s.oczekujace.empty() && s.bloki[1].przelewy.size() == 1; }},
        {{"block", "3"}, "blocks 2 to 4 were written", [](const Stan& s) { return s.bloki.size() == 5; }},
        {{"status"}, "", [](const Stan& s) { return s.bloki.size() == 5; }},
        {{"--help"}, "", [](const Stan& s) { return s.bloki.size() == 5; }},
        {{"block", "--help"}, "", [](const Stan& s) { return s.bloki.size() == 5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        r = run_full(c.args);
        EXPECT_EQ(r.status, 1);
        expect_output_failure(r.err, full, c.done.empty() ? "" : "; " + c.done);
        EXPECT_TRUE(c.changed(state()));
    }
    // A closed pipe is the same failure, not a silent end by signal. Wine gives a
    // write to a Unix pipe without a reader ERROR_PIPE_NOT_CONNECTED.
    r = test::run_morvo_into_closed_pipe(cwd(), {"send", other, "4"});
    EXPECT_EQ(r.status, 1);
    expect_output_failure(r.err, system_error(EPIPE, 233), "; the transfer was queued");
    EXPECT_EQ(state().oczekujace.size(), 1u);
}

}  // namespace
}  // namespace morvo

int main(int argc, char** argv) { return morvo::test::run_node_tool_tests(argc, argv); }
