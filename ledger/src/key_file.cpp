// The wallet key file dane/klucz.kopacz, the WalletKey it loads into, and a new
// key written to it. Secret: the Ed25519 seed, the ML-DSA-65 key seed and secret
// key, and the file's text, which holds both in hex. Every buffer that held them
// is wiped, on failure too. No branch or memory address depends on a digit's
// value: the lines are found on a copy with the digits hidden (key_lines.h), and
// the hex decoder takes the same path for any digit.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "crypto/ct.h"
#include "hex.h"
#include "key_lines.h"
#include "ledger/keys.h"
#include "ledger/random.h"
#include "ledger/secret_memory.h"
#include "ledger/sodium_setup.h"
#include "platform.h"

namespace morvo {

static_assert(ED25519_SEED_BYTES == crypto_sign_ed25519_SEEDBYTES);
static_assert(ED25519_PUBLIC_KEY_BYTES == crypto_sign_ed25519_PUBLICKEYBYTES);
static_assert(ED25519_SIGNATURE_BYTES == crypto_sign_ed25519_BYTES);

namespace {

constexpr const char* NO_KEY = "no key yet. Run: morvo init";
constexpr const char* TEST_CHAIN_KEY =
    "this key is from the Ed25519 test chain. Delete dane and run morvo init";
constexpr const char* INCOMPLETE = "miner key is incomplete";
constexpr const char* BAD_SEED_LENGTH = "miner key must start with 32 Ed25519 bytes";
constexpr const char* BAD_MLDSA_LENGTH = "post-quantum key has the wrong length";

// The hex error text of a seed or ML-DSA line, if it has one: an odd length
// first, then the first byte that is not a digit.
std::optional<std::string> hex_error(const KeyLines::Line& line) {
    if (line.length % 2 != 0) return ODD_NUMBER_OF_DIGITS;
    if (line.non_hex) return invalid_hex_character_text(*line.non_hex, line.non_hex_at);
    return std::nullopt;
}

// The key from the file's lines, or the text of the first check that fails.
Result<WalletKey> key_from_lines(const KeyLines& lines) {
    if (lines.count() < 1 || lines.line(0).kept != "v3") return fail(TEST_CHAIN_KEY);
    if (lines.count() < 2) return fail(INCOMPLETE);
    const KeyLines::Line& seed_line = lines.line(1);
    if (auto bad = hex_error(seed_line)) return fail(std::move(*bad));
    if (lines.count() < 3) return fail(INCOMPLETE);
    const KeyLines::Line& mldsa_line = lines.line(2);
    if (auto bad = hex_error(mldsa_line)) return fail(std::move(*bad));
    if (seed_line.length != 2 * ED25519_SEED_BYTES) return fail(BAD_SEED_LENGTH);
    if (mldsa_line.length != 2 * mldsa65::SECRET_KEY_BYTES) return fail(BAD_MLDSA_LENGTH);

    Wiped<std::array<std::uint8_t, ED25519_SEED_BYTES>> seed;
    Wiped<std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES>> mldsa_sk;
    if (auto decoded = decode_hex_into(seed_line.kept, *seed); !decoded) return fail(std::move(decoded).error());
    if (auto decoded = decode_hex_into(mldsa_line.kept, *mldsa_sk); !decoded)
        return fail(std::move(decoded).error());

    // RFC 8032 5.1.5: SHA-512 of the seed, clamp, scalar times B. libsodium also
    // hands back seed || public key, which is wiped on the way out.
    std::uint8_t ed_pub[ED25519_PUBLIC_KEY_BYTES];
    Wiped<std::uint8_t[crypto_sign_ed25519_SECRETKEYBYTES]> ed_expanded;
    crypto_sign_ed25519_seed_keypair(ed_pub, *ed_expanded, seed->data());
    ct::declassify(ed_pub, sizeof ed_pub);

    if (auto valid = mldsa65::check_secret_key(mldsa_sk->data()); !valid) return fail(std::move(valid).error());
    return WalletKey(seed->data(), ed_pub, mldsa_sk->data());
}

}  // namespace

WalletKey::WalletKey(const std::uint8_t ed_seed[ED25519_SEED_BYTES],
                     const std::uint8_t ed_pub[ED25519_PUBLIC_KEY_BYTES],
                     const std::uint8_t mldsa_sk[mldsa65::SECRET_KEY_BYTES])
    : parts_(static_cast<Parts*>(secret_memory::allocate(sizeof(Parts)))) {
    static_assert(std::is_trivially_copyable_v<Parts> && alignof(Parts) <= secret_memory::ALIGNMENT);
    std::copy_n(ed_seed, ED25519_SEED_BYTES, parts_->ed_seed.begin());
    std::copy_n(ed_pub, ED25519_PUBLIC_KEY_BYTES, parts_->ed_pub.begin());
    std::copy_n(mldsa_sk, mldsa65::SECRET_KEY_BYTES, parts_->mldsa_sk.begin());
}

WalletKey::WalletKey(WalletKey&& other) noexcept : parts_(std::exchange(other.parts_, nullptr)) {}

WalletKey& WalletKey::operator=(WalletKey&& other) noexcept {
    if (this != &other) {
        wipe();
        parts_ = std::exchange(other.parts_, nullptr);
    }
    return *this;
}

WalletKey::~WalletKey() { wipe(); }

const WalletKey::Parts& WalletKey::parts() const noexcept {
    static const Parts none{};
    return parts_ != nullptr ? *parts_ : none;
}

void WalletKey::wipe() noexcept {
    if (parts_ == nullptr) return;
    morvo::wipe(parts_, sizeof(Parts));
    secret_memory::release(std::exchange(parts_, nullptr));
}

Result<WalletKey> parse_wallet_key(std::string_view text) {
    if (auto ready = set_up_libsodium(); !ready) return fail(std::move(ready).error());
    KeyLines lines;
    if (lines.take(text) != text.size()) return fail(NO_KEY);
    lines.end();
    return key_from_lines(lines);
}

namespace {

// Writes the key file as dir/klucz.kopacz.tmp (owner-only, created exclusively),
// flushes it and moves it into place without ever replacing an existing key.
Result<void> write_key_file(const std::filesystem::path& dir, std::span<const std::uint8_t> text) {
    const std::filesystem::path tmp = dir / (std::string(KEY_FILE) + ".tmp");
    // A leftover of an interrupted init; the caller holds the lock.
    (void)platform::remove_file(tmp);
    auto created = platform::create_private_new(tmp);
    if (!created) return fail(std::move(created).error());
    Result<void> written;
    {
        const platform::ScopedFile file(*created);
        written = platform::write_all(file.get(), {reinterpret_cast<const char*>(text.data()), text.size()});
        if (written) written = platform::flush_to_device(file.get());
    }
    if (written) written = platform::rename_no_replace(tmp, dir / KEY_FILE);
    if (!written) {
        (void)platform::remove_file(tmp);
        return written;
    }
    // The key is in place once the rename is done; syncing the directory only
    // makes that durable sooner, so its failure must not undo a made key.
    platform::sync_directory(dir);
    return {};
}

}  // namespace

Result<WalletKey> create_wallet_key(const std::filesystem::path& dir) {
    if (auto ready = set_up_libsodium(); !ready) return fail(std::move(ready).error());
    Wiped<std::array<std::uint8_t, ED25519_SEED_BYTES>> ed_seed;
    Wiped<std::array<std::uint8_t, crypto_sign_ed25519_SECRETKEYBYTES>> ed_sk;
    Wiped<std::array<std::uint8_t, mldsa65::SEED_BYTES>> pq_seed;
    Wiped<std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES>> pq_sk;
    std::array<std::uint8_t, ED25519_PUBLIC_KEY_BYTES> ed_pub{};
    std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pq_pub{};
    auto random = os_random_bytes(*ed_seed);
    if (random) random = os_random_bytes(*pq_seed);
    if (!random) return fail(std::move(random).error());
    crypto_sign_ed25519_seed_keypair(ed_pub.data(), ed_sk->data(), ed_seed->data());
    ct::declassify(ed_pub.data(), ed_pub.size());
    mldsa65::keygen_internal(pq_seed->data(), pq_pub.data(), pq_sk->data());

    // "v3", the seed and the secret key in hex, each on its own line.
    WipedBytes text(3 + 2 * ED25519_SEED_BYTES + 1 + 2 * mldsa65::SECRET_KEY_BYTES + 1);
    char* out = reinterpret_cast<char*>(text.span().data());
    std::memcpy(out, "v3\n", 3);
    hex_encode(ed_seed->data(), ED25519_SEED_BYTES, out + 3);
    out[3 + 2 * ED25519_SEED_BYTES] = '\n';
    hex_encode(pq_sk->data(), mldsa65::SECRET_KEY_BYTES, out + 3 + 2 * ED25519_SEED_BYTES + 1);
    out[text.size() - 1] = '\n';
    // The key is made before its file, so that nothing can fail once the file is in place.
    WalletKey key(ed_seed->data(), ed_pub.data(), pq_sk->data());
    if (auto written = write_key_file(dir, text.span()); !written) return fail(std::move(written).error());
    return key;
}

Result<void> remove_wallet_key(const std::filesystem::path& dir) { return platform::remove_file(dir / KEY_FILE); }

Result<bool> wallet_key_present(const std::filesystem::path& dir) { return platform::name_exists(dir / KEY_FILE); }

namespace {

// Passes the file through `lines` in pieces, so that a long tail after the key
// neither reaches secret memory nor takes much of any memory. False when a read
// fails or the file is not UTF-8.
bool read_key_lines(platform::FileHandle file, KeyLines& lines) {
    WipedBytes piece(KEY_FILE_PIECE_BYTES);
    char* const bytes = reinterpret_cast<char*>(piece.span().data());
    std::uint64_t offset = 0;
    std::size_t held = 0;  // the start of a character, at the front of the piece
    for (;;) {
        auto got = platform::read_at(file, offset, bytes + held, piece.size() - held);
        if (!got) return false;
        if (*got == 0) break;
        offset += *got;
        const std::size_t have = held + *got;
        const auto taken = lines.take({bytes, have});
        if (!taken) return false;
        held = have - *taken;
        std::memmove(bytes, bytes + *taken, held);
    }
    lines.end();
    return held == 0;  // else the file ends inside a character
}

}  // namespace

Result<WalletKey> load_wallet_key(const std::filesystem::path& dir) {
    auto opened = platform::open_for_reading(dir / KEY_FILE);
    if (!opened) return fail(NO_KEY);
    const platform::ScopedFile file(*opened);
    if (auto ready = set_up_libsodium(); !ready) return fail(std::move(ready).error());
    KeyLines lines;
    if (!read_key_lines(file.get(), lines)) return fail(NO_KEY);
    return key_from_lines(lines);
}

}  // namespace morvo
