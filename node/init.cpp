// morvo init: the genesis state in dane, with a fresh key file, or for the key
// already there when dane holds a key but no chain.
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/signatures.h"
#include "ledger/sodium_setup.h"
#include "ledger/storage.h"
#include "node.h"

namespace morvo::node {

namespace {

namespace fs = std::filesystem;

constexpr const char* CHAIN_EXISTS = "dane already holds a chain; nothing was changed";

// Why init must not write a chain, or nothing when it may. Anything under the
// state file's name counts, even a broken link, and so does a name that cannot be
// looked at: init never writes a new chain over one it cannot see. One that cannot
// be read says why and what to do, since status and the wallet only say there is
// no chain yet.
std::optional<std::string> chain_in_the_way(const fs::path& dir) {
    const auto present = state_file_present(dir);
    if (!present) return "dane/stan.json cannot be looked at: " + present.error() + "; nothing was changed";
    if (!*present) return std::nullopt;
    const auto readable = state_file_readable(dir);
    if (readable) return CHAIN_EXISTS;
    return "dane/stan.json cannot be read: " + readable.error() +
           "; nothing was changed. Move it out of dane, then run morvo init again";
}

// The key already in dane: nothing when no file of that name is there (a link
// counts as there, even a broken one), else the loaded key or why it fails.
std::optional<Result<WalletKey>> existing_key(const fs::path& dir) {
    const auto present = wallet_key_present(dir);
    if (present && !*present) return std::nullopt;
    return load_wallet_key(dir);
}

constexpr const char* KEY_AND_CHAIN_MADE = "the key and the chain were made";
constexpr const char* KEPT_KEY_CHAIN_MADE = "the new chain was made for the key already in dane";
constexpr const char* KEY_LEFT = "the new key was left in dane/klucz.kopacz without a chain; morvo init makes one for it";

// The key file this init made, taken away again on every way out until its
// chain is saved: a failed init leaves no key behind. Should that fail as well
// (the path needs memory, and memory may be what ran out), the report of the
// failure says that the key was left.
class NewKeyFile {
public:
    explicit NewKeyFile(const fs::path& dir) noexcept : dir_(dir) { note_change(KEY_LEFT); }
    NewKeyFile(const NewKeyFile&) = delete;
    NewKeyFile& operator=(const NewKeyFile&) = delete;
    ~NewKeyFile() {
        if (kept_) return;
        try {
            if (remove_wallet_key(dir_)) note_change(nullptr);
        } catch (const std::bad_alloc&) {
        }
    }
    void keep() noexcept { kept_ = true; }

private:
    const fs::path& dir_;
    bool kept_ = false;
};

int refuse_key(const std::string& why) {
    return report_error("the key in dane/" + std::string(KEY_FILE) + " does not load: " + why +
                        "; nothing was changed");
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
    if (const auto refused = chain_in_the_way(dir)) return report_error(*refused);
    if (auto ready = set_up_libsodium(); !ready) return report_error(ready.error());
    // A key left without its chain is kept and gets a new chain; one that does
    // not load stops init before dane is touched.
    auto kept = existing_key(dir);
    if (kept && !*kept) return refuse_key(kept->error());

    auto lock = lock_data_dir(dir);
    if (!lock) return report_error(lock.error());
    if (const auto refused = chain_in_the_way(dir)) return report_error(*refused);
    if (!kept) {
        kept = existing_key(dir);  // made since the first look by an init whose chain failed
        if (kept && !*kept) return refuse_key(kept->error());
    }

    if (kept) {
        const Address address = own_address(**kept);
        if (auto saved = save_state(dir, genesis_state(address)); !saved) return report_error(saved.error());
        note_change(KEPT_KEY_CHAIN_MADE);
        lock->release();
        return finish_with_output(to_hex(address) + "\nkept the key already in dane/" + KEY_FILE +
                                      " and started a new chain for it\n",
                                  KEPT_KEY_CHAIN_MADE);
    }

    const auto key = create_wallet_key(dir);
    if (!key) return report_error(key.error());
    NewKeyFile new_key(dir);
    const Address address = own_address(*key);
    if (auto saved = save_state(dir, genesis_state(address)); !saved) return report_error(saved.error());
    new_key.keep();
    note_change(KEY_AND_CHAIN_MADE);
    lock->release();

    return finish_with_output(to_hex(address) + "\n", KEY_AND_CHAIN_MADE);
}

}  // namespace morvo::node
