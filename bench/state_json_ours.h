// The state document's own reader and writer benchmarks, over generated states of
// a given number of blocks. Shared by state_json_bench (beside the JSON peers) and
// state_load_bench (alone, so it builds wherever the library does).
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ledger/state_json.h"
#include "state_generator.h"

namespace morvo::bench {

struct Case {
    Stan stan;
    std::string doc;
};

// Generated once per size and kept for every benchmark of the run.
inline const Case& state_case(std::size_t blocks) {
    static std::map<std::size_t, std::unique_ptr<Case>> cases;
    auto& c = cases[blocks];
    if (!c) {
        c = std::make_unique<Case>();
        c->stan = generate_state(blocks);
        c->doc = state_to_json(c->stan);
    }
    return *c;
}

inline void bytes_per_second(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["doc_MB"] = static_cast<double>(bytes) / 1e6;
}

inline void BM_OurStateFromJson(benchmark::State& state) {
    const Case& c = state_case(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto r = state_from_json(c.doc);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(r->bloki.data());
    }
    bytes_per_second(state, c.doc.size());
}

inline void BM_OurStateToJson(benchmark::State& state) {
    const Case& c = state_case(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string doc = state_to_json(c.stan);
        benchmark::DoNotOptimize(doc.data());
    }
    bytes_per_second(state, c.doc.size());
}

inline void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

}  // namespace morvo::bench
