// morvo init: the genesis state in dane, with a fresh key file, or for the key
// already there when dane holds a key but no chain.
// Secret: the Ed25519 seed, the ML-DSA-65 key seed and secret key, and the key
// file's text; all are wiped before this file's functions return.
#include <sodium.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/mldsa65.h"
#include "ledger/random.h"
#include "ledger/signatures.h"
#include "ledger/sodium_setup.h"
#include "ledger/storage.h"
#include "ledger/wiped.h"
#include "node.h"
#include "platform.h"

namespace morvo::node {

namespace {

namespace fs = std::filesystem;

// One lowercase hex digit by arithmetic alone: the nibble is secret, so neither
// a branch nor a table lookup may depend on it. (9 - v) >> 8 is all ones for
// v > 9, which adds the gap between '9' + 1 and 'a'.
char hex_digit(unsigned v) {
    return static_cast<char>('0' + v + (((9u - v) >> 8) & ('a' - '0' - 10)));
}

// Appends lowercase hex to a buffer whose capacity was reserved beforehand, so
// the secret text is never copied into a reallocated buffer that is not wiped.
void append_hex(std::string& out, const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(hex_digit(bytes[i] >> 4));
        out.push_back(hex_digit(bytes[i] & 15u));
    }
}

constexpr const char* CHAIN_EXISTS = "dane already holds a chain; nothing was changed";

// Anything under the name counts, even a broken link, and so does a name that
// cannot be looked at: init must never write a new chain over one it cannot see.
bool chain_exists(const fs::path& dir) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir / "stan.json", ec);
    if (ec) return ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
    return st.type() != fs::file_type::not_found;
}

// The key already in dane: nothing when no file of that name is there (a link
// counts as there, even a broken one), else the loaded key or why it fails.
std::optional<Result<WalletKey>> existing_key(const fs::path& dir) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir / KEY_FILE, ec);
    const bool missing = ec ? ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory
                            : st.type() == fs::file_type::not_found;
    if (missing) return std::nullopt;
    return load_wallet_key(dir);
}

int refuse_key(const std::string& why) {
    return report_error("the key in dane/" + std::string(KEY_FILE) + " does not load: " + why +
                        "; nothing was changed");
}

// Writes the key file as dir/klucz.kopacz.tmp (owner-only, created exclusively),
// flushes it and moves it into place without ever replacing an existing key.
Result<void> write_key_file(const fs::path& dir, const std::string& text) {
    const fs::path tmp = dir / (std::string(KEY_FILE) + ".tmp");
    const fs::path final_path = dir / KEY_FILE;
    // A leftover of an interrupted init; we hold the lock.
    (void)platform::remove_file(tmp);
    auto created = platform::create_private_new(tmp);
    if (!created) return fail(std::move(created).error());
    auto written = platform::write_all(*created, text);
    if (written) written = platform::flush_to_device(*created);
    platform::close_file(*created);
    if (written) written = platform::rename_no_replace(tmp, final_path);
    if (!written) {
        (void)platform::remove_file(tmp);
        return written;
    }
    // The key is in place once the rename is done; syncing the directory only
    // makes that durable sooner, so its failure must not undo a made key.
    (void)platform::sync_directory(dir);
    return {};
}

struct NewKey {
    std::string file_text;
    Address address{};
    ~NewKey() { wipe(file_text.data(), file_text.size()); }
};

Result<void> make_key(NewKey& out) {
    // The secret parts are wiped when they go out of scope, on every way out.
    Wiped<std::array<std::uint8_t, ED25519_SEED_BYTES>> ed_seed;
    Wiped<std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES>> ed_sk;
    Wiped<std::array<std::uint8_t, mldsa65::SEED_BYTES>> pq_seed;
    Wiped<std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES>> pq_sk;
    std::array<std::uint8_t, ED25519_PUBLIC_KEY_BYTES> ed_pub{};
    std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pq_pub{};

    auto random = os_random_bytes(*ed_seed);
    if (random) random = os_random_bytes(*pq_seed);
    if (!random) return fail(random.error());
    crypto_sign_seed_keypair(ed_pub.data(), ed_sk->data(), ed_seed->data());
    mldsa65::keygen_internal(pq_seed->data(), pq_pub.data(), pq_sk->data());
    out.address = address_from_keys(ed_pub, pq_pub);

    out.file_text.reserve(3 + 2 * ed_seed->size() + 1 + 2 * pq_sk->size() + 1);
    out.file_text.append("v3\n");
    append_hex(out.file_text, ed_seed->data(), ed_seed->size());
    out.file_text.push_back('\n');
    append_hex(out.file_text, pq_sk->data(), pq_sk->size());
    out.file_text.push_back('\n');
    return {};
}

Stan genesis_state(const Address& finder) {
    Stan stan;
    Blok genesis;
    genesis.wersja = 1;
    genesis.wysokość = 0;
    genesis.czas = static_cast<std::uint64_t>(std::time(nullptr));
    genesis.znalazca = finder;
    stan.bloki.push_back(std::move(genesis));
    stan.salda[to_hex(finder)] = GENESIS_GRANT;
    return stan;
}

}  // namespace

int run_init() {
    const fs::path dir = DATA_DIR;
    // Checked before anything is created, and again under the lock against a
    // second init running at the same time.
    if (chain_exists(dir)) return report_error(CHAIN_EXISTS);
    if (auto ready = set_up_libsodium(); !ready) return report_error(ready.error());
    // A key left without its chain is kept and gets a new chain; one that does
    // not load stops init before dane is touched.
    auto kept = existing_key(dir);
    if (kept && !*kept) return refuse_key(kept->error());

    auto lock = lock_data_dir(dir);
    if (!lock) return report_error(lock.error());
    if (chain_exists(dir)) return report_error(CHAIN_EXISTS);
    if (!kept) {
        kept = existing_key(dir);  // made since the first look by an init whose chain failed
        if (kept && !*kept) return refuse_key(kept->error());
    }

    if (kept) {
        const Address address = own_address(**kept);
        if (auto saved = save_state(dir, genesis_state(address)); !saved) return report_error(saved.error());
        lock->release();
        return finish_with_output(to_hex(address) + "\nkept the key already in dane/" + KEY_FILE +
                                      " and started a new chain for it\n",
                                  "the new chain was made for the key already in dane");
    }

    NewKey key;
    if (auto made = make_key(key); !made) return report_error(made.error());
    if (auto written = write_key_file(dir, key.file_text); !written) return report_error(written.error());
    if (auto saved = save_state(dir, genesis_state(key.address)); !saved) {
        // Without a chain the key alone would only block the next init.
        std::error_code ec;
        fs::remove(dir / KEY_FILE, ec);
        return report_error(saved.error());
    }
    lock->release();

    return finish_with_output(to_hex(key.address) + "\n", "the key and the chain were made");
}

}  // namespace morvo::node
