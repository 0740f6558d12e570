// morvo init: a fresh key file and the genesis state in a new data directory.
// Secret: the Ed25519 seed, the ML-DSA-65 key seed and secret key, and the key
// file's text; all are wiped before this file's functions return.
#include <sodium.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/mldsa65.h"
#include "ledger/random.h"
#include "ledger/signatures.h"
#include "ledger/storage.h"
#include "node.h"
#include "platform.h"

namespace morvo::node {

namespace {

namespace fs = std::filesystem;

// Appends lowercase hex to a buffer whose capacity was reserved beforehand, so
// the secret text is never copied into a reallocated buffer that is not wiped.
void append_hex(std::string& out, const std::uint8_t* bytes, std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
}

bool already_initialised(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / KEY_FILE, ec) || fs::exists(dir / "stan.json", ec);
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
    return platform::sync_directory(dir);
}

struct NewKey {
    std::string file_text;
    Address address{};
    ~NewKey() { sodium_memzero(file_text.data(), file_text.size()); }
};

Result<void> make_key(NewKey& out) {
    std::array<std::uint8_t, ED25519_SEED_BYTES> ed_seed{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> ed_sk{};
    std::array<std::uint8_t, ED25519_PUBLIC_KEY_BYTES> ed_pub{};
    std::array<std::uint8_t, mldsa65::SEED_BYTES> pq_seed{};
    std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES> pq_sk{};
    std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pq_pub{};
    const auto wipe = [&] {
        sodium_memzero(ed_seed.data(), ed_seed.size());
        sodium_memzero(ed_sk.data(), ed_sk.size());
        sodium_memzero(pq_seed.data(), pq_seed.size());
        sodium_memzero(pq_sk.data(), pq_sk.size());
    };

    auto random = os_random_bytes(ed_seed);
    if (random) random = os_random_bytes(pq_seed);
    if (!random) {
        wipe();
        return fail(random.error());
    }
    crypto_sign_seed_keypair(ed_pub.data(), ed_sk.data(), ed_seed.data());
    mldsa65::keygen_internal(pq_seed.data(), pq_pub.data(), pq_sk.data());
    out.address = address_from_keys(ed_pub, pq_pub);

    out.file_text.reserve(3 + 2 * ed_seed.size() + 1 + 2 * pq_sk.size() + 1);
    out.file_text.append("v3\n");
    append_hex(out.file_text, ed_seed.data(), ed_seed.size());
    out.file_text.push_back('\n');
    append_hex(out.file_text, pq_sk.data(), pq_sk.size());
    out.file_text.push_back('\n');
    wipe();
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
    if (already_initialised(dir))
        return report_error("dane already holds a key or a chain; nothing was changed");
    if (sodium_init() < 0) return report_error("libsodium failed to initialise");

    auto lock = lock_data_dir(dir);
    if (!lock) return report_error(lock.error());
    if (already_initialised(dir))
        return report_error("dane already holds a key or a chain; nothing was changed");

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

    std::printf("%s\n", to_hex(key.address).c_str());
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_ERROR;
}

}  // namespace morvo::node
