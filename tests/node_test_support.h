// Deterministic wallet keys and small ledger states for the transfer, view, send
// and node tool tests.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/mldsa65.h"
#include "ledger/records.h"
#include "ledger/signatures.h"

namespace morvo::test {

// The parts of a key made from one tag byte: Ed25519 seed and ML-DSA seed are
// that byte repeated.
struct TestKeyParts {
    std::array<std::uint8_t, ED25519_SEED_BYTES> ed_seed{};
    std::array<std::uint8_t, ED25519_PUBLIC_KEY_BYTES> ed_pub{};
    std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES> sk{};
    std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pk{};

    explicit TestKeyParts(std::uint8_t tag) {
        if (sodium_init() < 0) std::abort();
        ed_seed.fill(tag);
        std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> ed_sk{};
        crypto_sign_seed_keypair(ed_pub.data(), ed_sk.data(), ed_seed.data());
        std::array<std::uint8_t, mldsa65::SEED_BYTES> pq_seed{};
        pq_seed.fill(static_cast<std::uint8_t>(tag ^ 0x5a));
        mldsa65::keygen_internal(pq_seed.data(), pk.data(), sk.data());
    }

    WalletKey key() const { return WalletKey(ed_seed.data(), ed_pub.data(), sk.data()); }
    Address address() const { return address_from_keys(ed_pub, pk); }
    // The key file as `morvo init` writes it.
    std::string file_text() const { return "v3\n" + to_hex(ed_seed) + "\n" + to_hex(sk) + "\n"; }
};

inline Address test_address(std::uint8_t first) {
    Address a{};
    a[0] = first;
    a[31] = 0x42;
    return a;
}

// A state with only a genesis block at height 0.
inline Stan genesis_only() {
    Stan s;
    s.bloki.emplace_back();
    s.bloki.back().wersja = 1;
    return s;
}

// An unsigned transfer record, for counting and balance tests.
inline Przelew plain_transfer(const Address& from, const Address& to, std::uint64_t kwota,
                              std::uint64_t numer = 0) {
    Przelew p;
    p.nadawca = from;
    p.odbiorca = to;
    p.kwota = kwota;
    p.numer = numer;
    return p;
}

// A seed of owner with its two flags.
inline Ziarno seed(const Address& owner, std::uint64_t kwota, std::uint64_t powrót, bool oddane = false,
            bool spalone = false) {
    Ziarno z;
    z.właściciel = owner;
    z.kwota = kwota;
    z.powrót = powrót;
    z.oddane = oddane;
    z.spalone = spalone;
    return z;
}

}  // namespace morvo::test
