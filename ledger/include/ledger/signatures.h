// Addresses and the hybrid signature of a transfer: Ed25519 and ML-DSA-65.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ledger/keys.h"
#include "ledger/records.h"
#include "ledger/result.h"

namespace morvo {

using Address = std::array<std::uint8_t, 32>;

inline constexpr char ADDRESS_TAG[] = "morvo-adres-v3";
inline constexpr char TRANSFER_TAG[] = "przelew-v3";
inline constexpr char MLDSA_CONTEXT[] = "morvo-v3";

struct PublicKeys {
    std::array<std::uint8_t, ED25519_PUBLIC_KEY_BYTES> ed_pub;
    std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pq_pub;
};

struct TransferSignatures {
    std::array<std::uint8_t, ED25519_SIGNATURE_BYTES> ed_podpis;
    std::array<std::uint8_t, mldsa65::SIGNATURE_BYTES> pq_podpis;
};

// Computed anew on every call; the expanded ML-DSA key is wiped before returning.
[[nodiscard]] PublicKeys public_keys(const WalletKey& key);
// BLAKE3("morvo-adres-v3" || ed_pub || pq_pub).
[[nodiscard]] Address address_from_keys(std::span<const std::uint8_t, 32> ed_pub,
                                         std::span<const std::uint8_t> pq_pub);
[[nodiscard]] Address own_address(const WalletKey& key);
// "przelew-v3" || nadawca || odbiorca || kwota LE || numer LE || ed_pub || pq_pub.
[[nodiscard]] std::vector<std::uint8_t> transfer_message(const Przelew& p);
// Ed25519, then hedged ML-DSA-65 with context "morvo-v3".
[[nodiscard]] Result<TransferSignatures> sign_transfer(const WalletKey& key,
                                                       std::span<const std::uint8_t> message);
// Whether a transfer is what its sender signed: nadawca is the address of its
// two public keys, and both signatures verify over its message (ML-DSA-65 with
// context "morvo-v3"). Fails with what is wrong.
[[nodiscard]] Result<void> verify_transfer(const Przelew& p);

}  // namespace morvo
