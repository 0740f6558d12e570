// Constant-time check, run under valgrind's memcheck (tests/constant_time.cmake):
// ML-DSA keygen, key load (hex decoding, skDecode, both public keys and the address)
// and signing. The secret inputs are marked undefined: the ML-DSA seed, the hex
// digits of the key file's two secret lines, and (inside the library) the signing
// randomness. memcheck
// then reports every conditional jump and every memory address that depends on them,
// and the run fails. The library is built for this test with MORVO_CT_TEST, which
// turns its declassification hooks (crypto/ct.h) on: only the rejection decisions
// of the samplers and of the signing loop, whether a key is valid, and the public
// outputs are declassified. This program declassifies only what it compares.
#include <valgrind/memcheck.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include <sodium.h>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/mldsa65.h"
#include "ledger/signatures.h"

namespace {

using namespace morvo;

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "constant_time: %s\n", what);
        ++failures;
    }
}

template <class T>
void secret(T& v) {
    (void)VALGRIND_MAKE_MEM_UNDEFINED(&v, sizeof v);
}

template <class T>
void make_public(T& v) {
    (void)VALGRIND_MAKE_MEM_DEFINED(&v, sizeof v);
}

}  // namespace

int main() {
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "constant_time: run this under valgrind --tool=memcheck\n");
        return 2;
    }

    // ML-DSA-65 key generation from a secret seed.
    std::array<std::uint8_t, mldsa65::SEED_BYTES> pq_seed;
    for (std::size_t i = 0; i < pq_seed.size(); ++i) pq_seed[i] = static_cast<std::uint8_t>(0x5a + 3 * i);
    std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pk_public, pk;
    std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES> sk_public, sk;
    mldsa65::keygen_internal(pq_seed.data(), pk_public.data(), sk_public.data());
    secret(pq_seed);
    mldsa65::keygen_internal(pq_seed.data(), pk.data(), sk.data());
    make_public(pk);
    make_public(sk);
    check(pk == pk_public && sk == sk_public, "keygen on a secret seed gave another key");

    // Key load: the key file's text with the digits of both secret lines undefined.
    std::array<std::uint8_t, ED25519_SEED_BYTES> ed_seed;
    for (std::size_t i = 0; i < ed_seed.size(); ++i) ed_seed[i] = static_cast<std::uint8_t>(0xc3 ^ (7 * i));
    const std::string seed_line = to_hex(ed_seed), sk_line = to_hex(sk_public);
    std::string text = "v3\n" + seed_line + "\n" + sk_line + "\n";
    (void)VALGRIND_MAKE_MEM_UNDEFINED(text.data() + 3, seed_line.size());
    (void)VALGRIND_MAKE_MEM_UNDEFINED(text.data() + 3 + seed_line.size() + 1, sk_line.size());
    auto key = parse_wallet_key(text);
    if (!key) {
        std::fprintf(stderr, "constant_time: the key did not load: %s\n", key.error().c_str());
        return 1;
    }

    // The address, with the ML-DSA public key derived from the loaded secret key.
    Address address = own_address(*key);
    make_public(address);
    std::array<std::uint8_t, ED25519_PUBLIC_KEY_BYTES> ed_pub_public;
    std::array<std::uint8_t, 64> ed_sk_public;
    crypto_sign_ed25519_seed_keypair(ed_pub_public.data(), ed_sk_public.data(), ed_seed.data());
    check(key->ed_pub() == ed_pub_public, "the loaded key has another Ed25519 public key");
    check(address == address_from_keys(ed_pub_public, pk_public), "the loaded key has another address");

    // Signing: Ed25519 (libsodium) and hedged ML-DSA-65, the randomness secret.
    Przelew p;
    p.nadawca.fill(0x11);
    p.odbiorca.fill(0x22);
    p.kwota = 150000000;
    p.ed_pub = key->ed_pub();
    p.pq_pub.assign(pk_public.begin(), pk_public.end());
    const std::vector<std::uint8_t> message = transfer_message(p);
    auto sigs = sign_transfer(*key, message);
    if (!sigs) {
        std::fprintf(stderr, "constant_time: signing failed: %s\n", sigs.error().c_str());
        return 1;
    }
    make_public(*sigs);
    check(crypto_sign_ed25519_verify_detached(sigs->ed_podpis.data(), message.data(), message.size(),
                                              key->ed_pub().data()) == 0,
          "the Ed25519 signature does not verify");
    static constexpr std::uint8_t context[] = {'m', 'o', 'r', 'v', 'o', '-', 'v', '3'};
    check(mldsa65::verify(pk_public.data(), message, context, sigs->pq_podpis),
          "the ML-DSA signature does not verify");

    if (failures == 0) std::printf("constant_time: keygen, key load and signing ran\n");
    return failures == 0 ? 0 : 1;
}
