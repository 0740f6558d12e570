// Deterministic ledger states of realistic size for the benchmarks: random-looking
// hashes and slots in every block, a signed transfer in every tenth block and a seed
// signature in every 25th, with the real key and signature sizes (about 7 KB per block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ledger/records.h"

namespace morvo::bench {

// SplitMix64: small, fast and the same on every platform.
class StateRandom {
public:
    // The seed fixes the whole sequence: equal seeds give equal output on every platform, since
    // the arithmetic is unsigned 64-bit and wraps.
    explicit StateRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // One next() per 8 bytes, lowest byte first; for n=10 two words are drawn and only 2 bytes of
    // the second are kept.
    void fill(std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t v = next();
            for (std::size_t j = 0; j < 8 && i + j < n; ++j) out[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
        }
    }
    Bytes32 bytes32() {
        Bytes32 b;
        fill(b.data(), b.size());
        return b;
    }
    Bytes bytes(std::size_t n) {
        Bytes b(n);
        fill(b.data(), n);
        return b;
    }

private:
    std::uint64_t state_;
};

// ML-DSA-65 public key and signature sizes and the Ed25519 signature size, so generated records
// weigh what real ones do.
inline constexpr std::size_t BENCH_PQ_PUB_BYTES = 1952;
inline constexpr std::size_t BENCH_PQ_SIG_BYTES = 3309;
inline constexpr std::size_t BENCH_ED_SIG_BYTES = 64;

// Lowercase hex, high nibble first, e.g. 0xa5 gives "a5"; a 32-byte address gives 64 characters.
inline std::string bench_address_text(const Bytes32& a) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : a) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// A state of `blocks` blocks (at least 1). The same arguments give the same state.
inline Stan generate_state(std::size_t blocks, std::uint64_t seed = 0x6d6f72766f) {
    StateRandom rng(seed);
    Bytes32 accounts[16];
    for (auto& a : accounts) a = rng.bytes32();
    auto transfer = [&](std::uint64_t number) {
        Przelew p;
        // Sender and recipient are drawn independently from the 16 accounts and may be the same.
        p.nadawca = accounts[rng.next() % 16];
        p.odbiorca = accounts[rng.next() % 16];
        p.kwota = rng.next() % 1'000'000'000'000ull;
        p.numer = number;
        p.ed_pub = rng.bytes32();
        p.pq_pub = rng.bytes(BENCH_PQ_PUB_BYTES);
        p.ed_podpis = rng.bytes(BENCH_ED_SIG_BYTES);
        p.pq_podpis = rng.bytes(BENCH_PQ_SIG_BYTES);
        return p;
    };

    Stan s;
    // Zero blocks is treated as one block.
    s.bloki.reserve(blocks == 0 ? 1 : blocks);
    Bytes32 previous{};
    for (std::size_t h = 0; h < (blocks == 0 ? 1 : blocks); ++h) {
        Blok b;
        b.wersja = 1;
        b.wysokość = h;
        // The first block's poprzedni is all zero; later ones take the random bytes drawn at the
        // end of the previous block, not a hash of it.
        b.poprzedni = previous;
        b.czas = 1'700'000'000 + 60 * h;
        b.cel = rng.bytes32();
        // The first two bytes of cel are always zero.
        b.cel[0] = b.cel[1] = 0;
        b.nonce = rng.next();
        b.algorytm = static_cast<std::uint8_t>(h % 3);
        b.znalazca = accounts[h % 16];
        b.premia = 5'000'000'000ull;
        // okno is h/100, e.g. h=250 gives 2; ziarno_kwota cycles every 7 blocks, e.g. h=10 gives
        // 3*100'000'000.
        b.okno = h / 100;
        b.ziarno_kwota = (h % 7) * 100'000'000ull;
        // Blocks 24, 49, 74 and so on; 1000 blocks give 40 seed signatures.
        if (h % 25 == 24) {
            PodpisZiarna z;
            z.ziarno = rng.bytes32();
            z.ed_pub = rng.bytes32();
            z.pq_pub = rng.bytes(BENCH_PQ_PUB_BYTES);
            z.ed_podpis = rng.bytes(BENCH_ED_SIG_BYTES);
            z.pq_podpis = rng.bytes(BENCH_PQ_SIG_BYTES);
            b.podpisy.push_back(std::move(z));
        }
        for (auto& slot : b.sloty) slot = rng.bytes32();
        // Blocks 9, 19, 29 and so on carry transfer number h/10, e.g. h=19 gives 1; 1000 blocks
        // give transfers 0 to 99.
        if (h % 10 == 9) b.przelewy.push_back(transfer(h / 10));
        previous = rng.bytes32();
        s.bloki.push_back(std::move(b));
    }
    // Five seeds owned by accounts 0 to 4, powrót set from blocks + 100*i; only i==3 has spalone
    // and only i==4 has oddane.
    for (int i = 0; i < 5; ++i) {
        Ziarno z;
        z.id = rng.bytes32();
        z.właściciel = accounts[i];
        z.kwota = (i + 1) * 100'000'000ull;
        z.start = i;
        z.powrót = blocks + 100 * i;
        z.spalone = i == 3;
        z.oddane = i == 4;
        s.ziarna.push_back(z);
    }
    // Balances are keyed by the account's hex text; udziały go to accounts 0 to 7 with values 1 to
    // 8.
    for (int i = 0; i < 16; ++i) s.salda[bench_address_text(accounts[i])] = rng.next() % 10'000'000'000'000ull;
    for (int i = 0; i < 8; ++i) s.udziały[bench_address_text(accounts[i])] = i + 1;
    s.okno_pula = 123'456'789;
    // blocks rounded down to a multiple of 100, e.g. 1050 gives 1000; this uses blocks unclamped,
    // so 0 gives 0.
    s.okno_od = blocks / 100 * 100;
    // Two pending transfers numbered 1000 and 1001, drawn after all blocks and seeds.
    s.oczekujace.push_back(transfer(1000));
    s.oczekujace.push_back(transfer(1001));
    return s;
}

}  // namespace morvo::bench
