// The wallet's refresh (lock, read, parse, build the view) beside a plain read
// and the bare state_from_json of the same file, and the whole send action, on
// generated chains.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/mldsa65.h"
#include "ledger/random.h"
#include "ledger/signatures.h"
#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "send_action.h"
#include "state_generator.h"
#include "wallet_view.h"

namespace {

using namespace morvo;
namespace fs = std::filesystem;

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the key's own address a balance, seeds, shares and two pending
// transfers, so that every figure of the view has something to count.
void own_figures(Stan& stan, const Address& own) {
    const std::string own_text = to_hex(own);
    stan.salda[own_text] = 5000 * UNITS_PER_MVO;
    stan.udziały[own_text] = 40;
    for (std::uint64_t i = 0; i < 4; ++i) {
        Ziarno z;
        z.id[0] = static_cast<std::uint8_t>(i + 1);
        z.właściciel = own;
        z.kwota = (i + 1) * UNITS_PER_MVO;
        z.powrót = stan.bloki.size() + 50 - 10 * i;
        stan.ziarna.push_back(z);
    }
    for (std::uint64_t i = 0; i < 2; ++i) {
        Przelew p = stan.oczekujace.front();
        p.nadawca = own;
        p.kwota = (i + 1) * UNITS_PER_MVO;
        stan.oczekujace.push_back(p);
    }
}

// A data directory with a real key file and a generated chain of `blocks`
// blocks in which the key holds a balance, seeds, shares and pending transfers.
struct ChainDir {
    fs::path root;
    fs::path dane;
    std::string document;
    std::unique_ptr<WalletKey> key;

    explicit ChainDir(std::size_t blocks, fs::path at = {}) : keep(!at.empty()) {
        if (at.empty()) {
            // A folder of its own, named from the system's random source.
            std::array<std::uint8_t, 8> name{};
            if (!os_random_bytes(name)) std::abort();
            at = fs::temp_directory_path() / ("morvo-bench-" + to_hex(name));
            if (!fs::create_directory(at)) std::abort();
        }
        root = at;
        dane = root / DATA_DIR;
        fs::create_directories(dane);

        std::array<std::uint8_t, 32> ed_seed{};
        ed_seed.fill(0x21);
        std::array<std::uint8_t, mldsa65::SEED_BYTES> pq_seed{};
        pq_seed.fill(0x43);
        std::array<std::uint8_t, mldsa65::PUBLIC_KEY_BYTES> pk{};
        std::array<std::uint8_t, mldsa65::SECRET_KEY_BYTES> sk{};
        mldsa65::keygen_internal(pq_seed.data(), pk.data(), sk.data());
        std::ofstream(dane / KEY_FILE, std::ios::binary) << "v3\n" << to_hex(ed_seed) << "\n" << to_hex(sk) << "\n";
        auto loaded = load_wallet_key(dane);
        if (!loaded) std::abort();
        key = std::make_unique<WalletKey>(std::move(*loaded));

        Stan stan = bench::generate_state(blocks);
        own_figures(stan, own_address(*key));
        if (!save_state(dane, stan)) std::abort();
        document = read_bytes(dane / "stan.json");
    }
    ~ChainDir() {
        std::error_code ec;
        if (!keep) fs::remove_all(root, ec);
    }
    bool keep;
};

ChainDir& chain(std::size_t blocks) {
    static std::map<std::size_t, std::unique_ptr<ChainDir>> dirs;
    auto& dir = dirs[blocks];
    if (!dir) dir = std::make_unique<ChainDir>(blocks);
    return *dir;
}

void BM_StateFromJson(benchmark::State& state) {
    const ChainDir& dir = chain(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto stan = state_from_json(dir.document);
        if (!stan) state.SkipWithError(stan.error().c_str());
        benchmark::DoNotOptimize(stan);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dir.document.size()));
    state.counters["file_MB"] = static_cast<double>(dir.document.size()) / 1e6;
}

// A plain read of the whole file into a buffer kept between reads: the floor
// of any refresh, which must read every byte.
void BM_ReadFile(benchmark::State& state) {
    const ChainDir& dir = chain(static_cast<std::size_t>(state.range(0)));
    std::vector<char> buffer(dir.document.size() + 1);
    for (auto _ : state) {
        std::FILE* f = std::fopen((dir.dane / "stan.json").string().c_str(), "rb");
        const std::size_t n = f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
        if (f) std::fclose(f);
        if (n != dir.document.size()) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dir.document.size()));
}

void BM_Refresh(benchmark::State& state) {
    const ChainDir& dir = chain(static_cast<std::size_t>(state.range(0)));
    const Result<WalletKey> key = load_wallet_key(dir.dane);
    for (auto _ : state) {
        auto view = refresh(dir.dane, key);
        if (!view) state.SkipWithError(view.error().c_str());
        benchmark::DoNotOptimize(view);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dir.document.size()));
}

// What morvo block does to the state file, but for checking the pending
// transfers: the chain read and written back in one pass with one block more,
// flushed and moved into place. The file is put back between iterations.
void BM_RewriteState(benchmark::State& state) {
    ChainDir& dir = chain(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto rewritten = rewrite_state(dir.dane, {}, [](Stan& s) -> Result<void> {
            Blok next = s.bloki.back();
            ++next.wysokość;
            s.bloki.push_back(std::move(next));
            s.oczekujace.clear();
            return {};
        });
        if (!rewritten) state.SkipWithError(rewritten.error().c_str());
        state.PauseTiming();
        std::ofstream(dir.dane / "stan.json", std::ios::binary | std::ios::trunc) << dir.document;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dir.document.size()));
}

// The view alone on an already loaded state: what refresh adds beyond loading.
void BM_BuildView(benchmark::State& state) {
    const ChainDir& dir = chain(static_cast<std::size_t>(state.range(0)));
    const Stan stan = *state_from_json(dir.document);
    for (auto _ : state) {
        auto view = build_view(stan, *dir.key);
        benchmark::DoNotOptimize(view);
    }
}

// Lock, load, queue (sign), save with its flush and rename, release. The file is
// put back between iterations so every send sees the same chain.
void BM_SendTransfer(benchmark::State& state) {
    ChainDir& dir = chain(static_cast<std::size_t>(state.range(0)));
    const std::string recipient = std::string(62, '7') + "01";
    for (auto _ : state) {
        auto sent = send_transfer(*dir.key, recipient, "0.5", dir.dane);
        if (!sent) state.SkipWithError(sent.error().c_str());
        state.PauseTiming();
        std::ofstream(dir.dane / "stan.json", std::ios::binary | std::ios::trunc) << dir.document;
        state.ResumeTiming();
    }
}

BENCHMARK(BM_StateFromJson)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteState)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildView)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendTransfer)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// views_bench --make-chain DIR BLOCKS: leaves DIR/dane with a key file and a
// generated chain of BLOCKS blocks, for the whole-process scripts in bench/.
int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--make-chain") {
        ChainDir made(static_cast<std::size_t>(std::stoull(argv[3])), argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
