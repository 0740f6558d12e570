// The wallet key: dane/klucz.kopacz, written by `morvo init`, read once at start.
// Secret: the Ed25519 seed and the ML-DSA-65 secret key. Both live in the
// process's secret memory and are wiped when the key is destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "ledger/mldsa65.h"
#include "ledger/result.h"

namespace morvo {

inline constexpr const char* KEY_FILE = "klucz.kopacz";
inline constexpr std::size_t ED25519_SEED_BYTES = 32;
inline constexpr std::size_t ED25519_PUBLIC_KEY_BYTES = 32;
inline constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;

class WalletKey {
public:
    // Builds a key from its parts; the caller has checked the ML-DSA key. The
    // parts are copied into secret memory (secret_memory.h); std::bad_alloc when
    // there is no memory for them.
    WalletKey(const std::uint8_t ed_seed[ED25519_SEED_BYTES],
              const std::uint8_t ed_pub[ED25519_PUBLIC_KEY_BYTES],
              const std::uint8_t mldsa_sk[mldsa65::SECRET_KEY_BYTES]);
    // Moving hands over the parts; the moved-from key holds none, and reads as zeros.
    WalletKey(WalletKey&& other) noexcept;
    WalletKey& operator=(WalletKey&& other) noexcept;
    WalletKey(const WalletKey&) = delete;
    WalletKey& operator=(const WalletKey&) = delete;
    ~WalletKey();

    const std::array<std::uint8_t, ED25519_SEED_BYTES>& ed_seed() const { return parts().ed_seed; }
    const std::array<std::uint8_t, ED25519_PUBLIC_KEY_BYTES>& ed_pub() const { return parts().ed_pub; }
    const std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES>& mldsa_sk() const { return parts().mldsa_sk; }

private:
    struct Parts {
        std::array<std::uint8_t, ED25519_SEED_BYTES> ed_seed;
        std::array<std::uint8_t, ED25519_PUBLIC_KEY_BYTES> ed_pub;
        std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES> mldsa_sk;
    };
    const Parts& parts() const noexcept;
    void wipe() noexcept;
    Parts* parts_;  // in secret memory; nullptr once moved from
};

// Reads dir/klucz.kopacz: "v3", the Ed25519 seed in hex, the ML-DSA-65 secret key in hex.
[[nodiscard]] Result<WalletKey> load_wallet_key(const std::filesystem::path& dir);

// A new key pair from the system's random source, written to dir/klucz.kopacz
// in the layout load_wallet_key reads. The file is made for its owner alone,
// flushed, and moved into place only where no key file is: an existing key is
// never replaced.
[[nodiscard]] Result<WalletKey> create_wallet_key(const std::filesystem::path& dir);
// Removes dir/klucz.kopacz (a link itself, never its target).
[[nodiscard]] Result<void> remove_wallet_key(const std::filesystem::path& dir);
// Whether anything has the key file's name in dir, a link too. Fails when the
// name cannot be looked at.
[[nodiscard]] Result<bool> wallet_key_present(const std::filesystem::path& dir);

// The same steps on text already read (the file's bytes); used by load_wallet_key.
[[nodiscard]] Result<WalletKey> parse_wallet_key(std::string_view text);

}  // namespace morvo
