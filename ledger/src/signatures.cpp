// Addresses (BLAKE3 over both public keys) and the hybrid signature of a
// transfer: Ed25519 (RFC 8032) and hedged ML-DSA-65 (FIPS 204) with context.
// Secret: the Ed25519 seed and the 64-byte signing key built from it, and the
// ML-DSA secret key, which stays inside the WalletKey and mldsa65, and the signing
// randomness rnd. The local copies are held in wiping containers.
#include "ledger/signatures.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "crypto/blake3.h"
#include "crypto/ct.h"
#include "ledger/random.h"
#include "ledger/sodium_setup.h"

namespace morvo {

namespace {

template <std::size_t N>
std::span<const std::uint8_t> tag_bytes(const char (&tag)[N]) {
    return {reinterpret_cast<const std::uint8_t*>(tag), N - 1};  // without the NUL
}

// Copies bytes to out and returns the position after them.
std::uint8_t* put(std::uint8_t* out, std::span<const std::uint8_t> bytes) {
    return std::copy(bytes.begin(), bytes.end(), out);
}

std::uint8_t* put_le64(std::uint8_t* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) *out++ = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

}  // namespace

PublicKeys public_keys(const WalletKey& key) {
    PublicKeys keys;
    keys.ed_pub = key.ed_pub();
    // Loading proved that the secret key decodes, so this does not fail for a loaded key.
    if (!mldsa65::public_key_from_secret(key.mldsa_sk().data(), keys.pq_pub.data()))
        keys.pq_pub.fill(0);
    return keys;
}

Address address_from_keys(std::span<const std::uint8_t, 32> ed_pub,
                          std::span<const std::uint8_t> pq_pub) {
    crypto::Blake3Hasher hasher;
    hasher.update(tag_bytes(ADDRESS_TAG));
    hasher.update(ed_pub);
    hasher.update(pq_pub);
    Address address;
    hasher.finalize(address);
    return address;
}

Address own_address(const WalletKey& key) {
    const PublicKeys keys = public_keys(key);
    return address_from_keys(keys.ed_pub, keys.pq_pub);
}

std::vector<std::uint8_t> transfer_message(const Przelew& p) {
    const auto tag = tag_bytes(TRANSFER_TAG);
    std::vector<std::uint8_t> message(tag.size() + 32 + 32 + 8 + 8 + 32 + p.pq_pub.size());
    std::uint8_t* out = put(message.data(), tag);
    out = put(out, p.nadawca);
    out = put(out, p.odbiorca);
    out = put_le64(out, p.kwota);
    out = put_le64(out, p.numer);
    out = put(out, p.ed_pub);
    put(out, p.pq_pub);
    return message;
}

Result<TransferSignatures> sign_transfer(const WalletKey& key,
                                         std::span<const std::uint8_t> message) {
    if (auto ready = set_up_libsodium(); !ready) return fail(std::move(ready).error());
    Result<TransferSignatures> out(std::in_place);

    // libsodium signs with the 64-byte form seed || public key.
    Wiped<std::uint8_t[crypto_sign_ed25519_SECRETKEYBYTES]> ed_sk;
    std::memcpy(*ed_sk, key.ed_seed().data(), ED25519_SEED_BYTES);
    std::memcpy(*ed_sk + ED25519_SEED_BYTES, key.ed_pub().data(), ED25519_PUBLIC_KEY_BYTES);
    crypto_sign_ed25519_detached(out->ed_podpis.data(), nullptr, message.data(), message.size(),
                                 *ed_sk);

    Wiped<std::uint8_t[mldsa65::RND_BYTES]> rnd;
    if (!os_random_bytes(*rnd)) return fail("ML-DSA.Sign: random number generator failed");
    ct::classify(*rnd, sizeof *rnd);
    auto signed_pq = mldsa65::sign(key.mldsa_sk().data(), message, tag_bytes(MLDSA_CONTEXT), *rnd,
                                   out->pq_podpis.data());
    if (!signed_pq) return fail(std::move(signed_pq).error());
    return out;
}

Result<void> verify_transfer(const Przelew& p) {
    if (auto ready = set_up_libsodium(); !ready) return fail(std::move(ready).error());
    if (address_from_keys(p.ed_pub, p.pq_pub) != p.nadawca) return fail("nadawca is not the address of ed_pub and pq_pub");
    const std::vector<std::uint8_t> message = transfer_message(p);
    if (p.ed_podpis.size() != ED25519_SIGNATURE_BYTES ||
        crypto_sign_ed25519_verify_detached(p.ed_podpis.data(), message.data(), message.size(), p.ed_pub.data()) != 0)
        return fail("ed_podpis does not verify");
    if (p.pq_pub.size() != mldsa65::PUBLIC_KEY_BYTES ||
        !mldsa65::verify(p.pq_pub.data(), message, tag_bytes(MLDSA_CONTEXT), p.pq_podpis))
        return fail("pq_podpis does not verify");
    return {};
}

}  // namespace morvo
