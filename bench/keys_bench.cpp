// Loading the wallet key and signing with it: the key file (with the skDecode
// check and the Ed25519 derivation), the ML-DSA public key, the address and a
// hybrid signature, beside libsodium's Ed25519 operations for scale.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/signatures.h"

namespace {

using namespace morvo;

// A key directory written once, as `morvo init` would, in the system's temp dir.
struct KeyDir {
    std::filesystem::path dir;
    std::array<std::uint8_t, 32> ed_seed{};
    std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES> pq_sk{};
    std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pq_pk{};

    KeyDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvo-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        for (std::size_t i = 0; i < 32; ++i) ed_seed[i] = static_cast<std::uint8_t>(i + 1);
        std::uint8_t pq_seed[mldsa65::SEED_BYTES] = {7};
        mldsa65::keygen_internal(pq_seed, pq_pk.data(), pq_sk.data());
        std::ofstream(dir / KEY_FILE, std::ios::binary)
            << "v3\n" << to_hex(ed_seed) << "\n" << to_hex(pq_sk) << "\n";
    }
    ~KeyDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const KeyDir& key_dir() {
    static const KeyDir k;
    return k;
}

WalletKey loaded_key() {
    auto key = load_wallet_key(key_dir().dir);
    if (!key) std::abort();
    return std::move(*key);
}

std::vector<std::uint8_t> sample_message() {
    Przelew p;
    p.kwota = 123456789;
    p.numer = 3;
    p.pq_pub.assign(mldsa65::PUBLIC_KEY_BYTES, 0x5a);
    return transfer_message(p);
}

void BM_LoadWalletKey(benchmark::State& state) {
    for (auto _ : state) {
        auto key = load_wallet_key(key_dir().dir);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_LoadWalletKey);

// What the start-up does with the key: load it, then derive the address.
void BM_LoadWalletKeyAndAddress(benchmark::State& state) {
    for (auto _ : state) {
        auto key = load_wallet_key(key_dir().dir);
        benchmark::DoNotOptimize(own_address(*key));
    }
}
BENCHMARK(BM_LoadWalletKeyAndAddress);

void BM_MldsaPublicKeyFromSecret(benchmark::State& state) {
    std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pk;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mldsa65::public_key_from_secret(key_dir().pq_sk.data(), pk.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MldsaPublicKeyFromSecret);

void BM_OwnAddress(benchmark::State& state) {
    const WalletKey key = loaded_key();
    for (auto _ : state) benchmark::DoNotOptimize(own_address(key));
}
BENCHMARK(BM_OwnAddress);

void BM_SignTransfer(benchmark::State& state) {
    const WalletKey key = loaded_key();
    const auto message = sample_message();
    for (auto _ : state) {
        auto sigs = sign_transfer(key, message);
        benchmark::DoNotOptimize(sigs);
    }
}
BENCHMARK(BM_SignTransfer);

// Peers for scale: libsodium's Ed25519 key derivation and signature.
void BM_SodiumEd25519SeedKeypair(benchmark::State& state) {
    std::uint8_t pk[32], sk[64];
    for (auto _ : state) {
        crypto_sign_ed25519_seed_keypair(pk, sk, key_dir().ed_seed.data());
        benchmark::DoNotOptimize(pk);
    }
}
BENCHMARK(BM_SodiumEd25519SeedKeypair);

void BM_SodiumEd25519Sign(benchmark::State& state) {
    std::uint8_t pk[32], sk[64], sig[64];
    crypto_sign_ed25519_seed_keypair(pk, sk, key_dir().ed_seed.data());
    const auto message = sample_message();
    for (auto _ : state) {
        crypto_sign_ed25519_detached(sig, nullptr, message.data(), message.size(), sk);
        benchmark::DoNotOptimize(sig);
    }
}
BENCHMARK(BM_SodiumEd25519Sign);

}  // namespace

BENCHMARK_MAIN();
