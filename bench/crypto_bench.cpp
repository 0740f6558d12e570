// Speed of the wallet's cryptography: ML-DSA-65 keygen, hedged sign and verify, BLAKE3
// of an address input, SHAKE256 throughput, with libsodium's Ed25519 signing beside
// them for scale.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdint>
#include <vector>

#include "crypto/blake3.h"
#include "crypto/keccak.h"
#include "ledger/mldsa65.h"

namespace {

namespace m65 = morvo::mldsa65;

// The transfer message of a wallet transfer is 2074 bytes; the address input 1998.
constexpr std::size_t MESSAGE_BYTES = 2074;
constexpr std::size_t ADDRESS_INPUT_BYTES = 1998;
// Context bytes passed to both sign and verify; a signature checks only under the same context, so
// BM_MlDsa65_Verify would fail and skip if the two differed.
const std::uint8_t CTX[] = {'m', 'o', 'r', 'v', 'o', '-', 'v', '3'};

// One ML-DSA-65 key pair from a fixed seed, made outside the timed loops so each benchmark signs
// and verifies with the same keys.
struct Keys {
    std::vector<std::uint8_t> pk = std::vector<std::uint8_t>(m65::PUBLIC_KEY_BYTES);
    std::vector<std::uint8_t> sk = std::vector<std::uint8_t>(m65::SECRET_KEY_BYTES);
    Keys() {
        std::uint8_t seed[m65::SEED_BYTES];
        // Seed byte i is i*13+1 cut to 8 bits, e.g. byte 20 gives 261, stored as 5.
        for (std::size_t i = 0; i < sizeof seed; ++i) seed[i] = static_cast<std::uint8_t>(i * 13 + 1);
        m65::keygen_internal(seed, pk.data(), sk.data());
    }
};

// A fixed, non-zero byte pattern: byte i is (i*31+7) mod 256, e.g. i=9 gives 286, stored as 30.
std::vector<std::uint8_t> message(std::size_t n) {
    std::vector<std::uint8_t> m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return m;
}

void BM_MlDsa65_KeyGen(benchmark::State& state) {
    std::uint8_t seed[m65::SEED_BYTES] = {};
    std::vector<std::uint8_t> pk(m65::PUBLIC_KEY_BYTES), sk(m65::SECRET_KEY_BYTES);
    for (auto _ : state) {
        // A different seed each iteration; the byte wraps after 256 iterations, so seeds then
        // repeat.
        ++seed[0];
        m65::keygen_internal(seed, pk.data(), sk.data());
        benchmark::DoNotOptimize(pk.data());
    }
}
BENCHMARK(BM_MlDsa65_KeyGen);

// Hedged: a fresh rnd each time, so the number of rejected attempts varies as it does
// in use; the median over repetitions is the figure to quote.
void BM_MlDsa65_Sign(benchmark::State& state) {
    const Keys keys;
    const auto msg = message(MESSAGE_BYTES);
    std::vector<std::uint8_t> sig(m65::SIGNATURE_BYTES);
    std::uint8_t rnd[m65::RND_BYTES] = {};
    for (auto _ : state) {
        // The fresh rnd is drawn inside the timed loop, so its cost is part of each signing
        // figure.
        randombytes_buf(rnd, sizeof rnd);
        // A failed sign marks the run as an error.
        if (!m65::sign(keys.sk.data(), msg, CTX, rnd, sig.data())) state.SkipWithError("sign failed");
        benchmark::DoNotOptimize(sig.data());
    }
}
BENCHMARK(BM_MlDsa65_Sign);

void BM_MlDsa65_Verify(benchmark::State& state) {
    const Keys keys;
    const auto msg = message(MESSAGE_BYTES);
    std::vector<std::uint8_t> sig(m65::SIGNATURE_BYTES);
    // The one signature is made before the loop with a fixed rnd, so only verification is timed.
    std::uint8_t rnd[m65::RND_BYTES] = {9};
    if (!m65::sign(keys.sk.data(), msg, CTX, rnd, sig.data())) state.SkipWithError("sign failed");
    for (auto _ : state) {
        const bool ok = m65::verify(keys.pk.data(), msg, CTX, sig);
        if (!ok) state.SkipWithError("verify failed");
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_MlDsa65_Verify);

void BM_Ed25519_Sign(benchmark::State& state) {
    // sodium_init must succeed before any other libsodium call; a negative result is failure.
    if (sodium_init() < 0) state.SkipWithError("sodium_init failed");
    std::uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    // A random key pair each run, made outside the loop so only signing is timed.
    crypto_sign_keypair(pk, sk);
    const auto msg = message(MESSAGE_BYTES);
    std::uint8_t sig[crypto_sign_BYTES];
    for (auto _ : state) {
        crypto_sign_detached(sig, nullptr, msg.data(), msg.size(), sk);
        benchmark::DoNotOptimize(sig);
    }
}
BENCHMARK(BM_Ed25519_Sign);

void BM_Blake3_AddressInput(benchmark::State& state) {
    const auto input = message(ADDRESS_INPUT_BYTES);
    for (auto _ : state) {
        auto digest = morvo::crypto::blake3(input);
        benchmark::DoNotOptimize(digest);
    }
    // Bytes processed is iterations times 1998, which gives a throughput figure beside the time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_Blake3_AddressInput);

void BM_Shake256(benchmark::State& state) {
    // range(0) is the registered Arg (64, 4096 or 65536 bytes of input), while the output stays 64
    // bytes, so larger inputs measure mostly the absorbing.
    const auto input = message(static_cast<std::size_t>(state.range(0)));
    std::uint8_t out[64];
    for (auto _ : state) {
        morvo::crypto::shake256(input, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_Shake256)->Arg(64)->Arg(4096)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
