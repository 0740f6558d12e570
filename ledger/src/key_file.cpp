// The wallet key file dane/klucz.kopacz, the WalletKey it loads into, and a new
// key written to it. Secret: the Ed25519 seed, the ML-DSA-65 key seed and secret
// key, and the file's text, which holds both in hex. Every buffer that held them is wiped, on failure too. No
// branch or memory address depends on a digit's value: the layout is checked on a
// copy with the digits hidden, and the hex decoder takes the same path for any digit.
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
#include "ledger/keys.h"
#include "ledger/random.h"
#include "ledger/secret_memory.h"
#include "ledger/sodium_setup.h"
#include "platform.h"
#include "ledger/unicode_space.h"
#include "utf8.h"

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

// The file's lines, split at LF, trimmed of White_Space, blank ones skipped.
// A CR before the LF is trimmed with the rest of the white space.
class KeyLines {
public:
    explicit KeyLines(std::string_view text) : text_(text) {}

    std::optional<std::string_view> next() {
        while (pos_ <= text_.size()) {
            std::size_t lf = text_.find('\n', pos_);
            std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
            std::string_view line = trim_unicode_space(text_.substr(pos_, end - pos_));
            pos_ = end + 1;
            if (!line.empty()) return line;
        }
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The hex line decoded into a fresh buffer, or the hex error text.
Result<void> decode_line(std::string_view line, WipedBytes& out) {
    if (auto decoded = decode_hex_into(line, out.span()); !decoded)
        return fail(std::move(decoded).error());
    return {};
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
    // The checks of the file's layout read a copy whose digits are hidden, so that
    // they can branch on every byte; each line found is then taken from the text.
    const std::string shape = hex_digits_hidden(text);
    if (!is_valid_utf8(shape)) return fail(NO_KEY);
    KeyLines lines(shape);
    const auto in_text = [&](std::optional<std::string_view> line) -> std::optional<std::string_view> {
        if (!line) return std::nullopt;
        return text.substr(static_cast<std::size_t>(line->data() - shape.data()), line->size());
    };

    auto marker = in_text(lines.next());
    if (!marker || *marker != "v3") return fail(TEST_CHAIN_KEY);

    auto seed_line = in_text(lines.next());
    if (!seed_line) return fail(INCOMPLETE);
    WipedBytes seed(seed_line->size() / 2);
    if (auto decoded = decode_line(*seed_line, seed); !decoded) return fail(std::move(decoded).error());

    auto mldsa_line = in_text(lines.next());
    if (!mldsa_line) return fail(INCOMPLETE);
    WipedBytes mldsa_sk(mldsa_line->size() / 2);
    if (auto decoded = decode_line(*mldsa_line, mldsa_sk); !decoded)
        return fail(std::move(decoded).error());

    if (seed.size() != ED25519_SEED_BYTES) return fail(BAD_SEED_LENGTH);
    if (mldsa_sk.size() != mldsa65::SECRET_KEY_BYTES) return fail(BAD_MLDSA_LENGTH);

    // RFC 8032 5.1.5: SHA-512 of the seed, clamp, scalar times B. libsodium also
    // hands back seed || public key, which is wiped on the way out.
    std::uint8_t ed_pub[ED25519_PUBLIC_KEY_BYTES];
    Wiped<std::uint8_t[crypto_sign_ed25519_SECRETKEYBYTES]> ed_expanded;
    crypto_sign_ed25519_seed_keypair(ed_pub, *ed_expanded, seed.data());
    ct::declassify(ed_pub, sizeof ed_pub);

    if (auto valid = mldsa65::check_secret_key(mldsa_sk.data()); !valid)
        return fail(std::move(valid).error());
    return WalletKey(seed.data(), ed_pub, mldsa_sk.data());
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

Result<WalletKey> load_wallet_key(const std::filesystem::path& dir) {
    const auto text = platform::read_whole_file(dir / KEY_FILE);
    if (!text) return fail(NO_KEY);
    return parse_wallet_key({reinterpret_cast<const char*>(text->data()), text->size()});
}

}  // namespace morvo
