// The state document's reader and writer against simdjson (DOM parse), RapidJSON
// (SAX Reader with a handler that does nothing: the floor of a streaming reader;
// PrettyWriter) and nlohmann-json (parse), all on the same bytes, plus the peak
// memory of loading a large state through load_state. The peers run interleaved
// in random order with repetitions unless the command line says otherwise.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "state_json_ours.h"

namespace {

using morvo::Stan;
using morvo::bench::bytes_per_second;
using morvo::bench::Case;
using morvo::bench::state_case;
using morvo::bench::BM_OurStateFromJson;
using morvo::bench::BM_OurStateToJson;

void BM_SimdjsonDomParse(benchmark::State& state) {
    const Case& c = state_case(static_cast<std::size_t>(state.range(0)));
    const simdjson::padded_string padded(c.doc);
    simdjson::dom::parser parser;
    // One parse first: the parser keeps its buffers, as a reused parser would.
    if (parser.parse(padded).error()) {
        state.SkipWithError("simdjson refused the document");
        return;
    }
    for (auto _ : state) {
        simdjson::dom::element root;
        if (auto error = parser.parse(padded).get(root)) {
            state.SkipWithError(simdjson::error_message(error));
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    bytes_per_second(state, c.doc.size());
}

// Every event accepted and dropped: what a streaming reader costs before it
// stores anything.
void BM_RapidjsonSaxReader(benchmark::State& state) {
    const Case& c = state_case(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        rapidjson::Reader reader;
        rapidjson::BaseReaderHandler<> handler;
        rapidjson::StringStream in(c.doc.c_str());
        if (reader.Parse(in, handler).IsError()) {
            state.SkipWithError("RapidJSON refused the document");
            break;
        }
        benchmark::ClobberMemory();
    }
    bytes_per_second(state, c.doc.size());
}

// ---- RapidJSON: the same state as a Document, written by PrettyWriter ------------------

using RDoc = rapidjson::Document;
using RValue = rapidjson::Value;

// Each record's members from its field table (records.h), as the product's
// writer takes them, so the two documents have the same fields in the same order.
struct RBuild {
    RDoc::AllocatorType& a;

    RValue str(std::string_view s) { return RValue(s.data(), static_cast<rapidjson::SizeType>(s.size()), a); }
    RValue value(std::uint64_t n) { return RValue(n); }
    RValue value(std::uint8_t n) { return RValue(static_cast<unsigned>(n)); }
    RValue value(bool b) { return RValue(b); }
    RValue value(const morvo::Bytes& b) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string s;
        s.reserve(2 * b.size());
        for (std::uint8_t x : b) s += digits[x >> 4], s += digits[x & 15];
        return str(s);
    }
    // A bytes32 array, or the eight slots.
    template <class T, std::size_t N>
    RValue value(const std::array<T, N>& items) {
        RValue v(rapidjson::kArrayType);
        for (const T& x : items) v.PushBack(value(x), a);
        return v;
    }
    RValue value(const morvo::TextMap& m) {
        RValue v(rapidjson::kObjectType);
        for (const auto& [k, n] : m) v.AddMember(str(k), RValue(static_cast<std::uint64_t>(n)), a);
        return v;
    }
    template <class R>
    RValue value(const std::vector<R>& records) {
        RValue l(rapidjson::kArrayType);
        for (const R& r : records) l.PushBack(value(r), a);
        return l;
    }
    template <class R>
    RValue value(const R& r) {
        RValue o(rapidjson::kObjectType);
        members(o, r);
        return o;
    }
    template <class R>
    void members(RValue& o, const R& r) {
        std::apply([&](const auto&... f) { (o.AddMember(str(f.key), value(r.*f.member), a), ...); },
                   morvo::RecordFields<R>::fields);
    }
    void stan(RDoc& d, const Stan& s) {
        d.SetObject();
        members(d, s);
    }
};

void BM_RapidjsonPrettyWrite(benchmark::State& state) {
    const Case& c = state_case(static_cast<std::size_t>(state.range(0)));
    RDoc d;
    RBuild{d.GetAllocator()}.stan(d, c.stan);
    auto write = [&](rapidjson::StringBuffer& out) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(out);
        w.SetIndent(' ', 2);
        d.Accept(w);
    };
    // The peer must write the very same document. Its buffer is then reused, so
    // RapidJSON is timed without growing it.
    rapidjson::StringBuffer out;
    write(out);
    if (std::string_view(out.GetString(), out.GetSize()) != c.doc) {
        state.SkipWithError("RapidJSON wrote a different document");
        return;
    }
    for (auto _ : state) {
        out.Clear();
        write(out);
        benchmark::DoNotOptimize(out.GetString());
    }
    bytes_per_second(state, c.doc.size());
}

void BM_NlohmannParse(benchmark::State& state) {
    const Case& c = state_case(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto j = nlohmann::json::parse(c.doc);
        benchmark::DoNotOptimize(j.size());
    }
    bytes_per_second(state, c.doc.size());
}

// ---- memory: peak RSS of a process that only loads a state ------------------------

constexpr const char* LOAD_FLAG = "--load-state-dir";

// The loader: load_state on a data directory, the product's own path from the
// file to the records. Prints the peak resident size in KiB.
int load_state_dir(const char* dir) {
    auto stan = morvo::load_state(dir);
    if (!stan) {
        std::fprintf(stderr, "%s\n", stan.error().c_str());
        return 4;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("%ld %zu\n", u.ru_maxrss, stan->bloki.size());
    return 0;
}

void BM_LoadPeakMemory(benchmark::State& state) {
    const std::size_t blocks = static_cast<std::size_t>(state.range(0));
    const std::string dir = "/tmp/morvo_state_bench_" + std::to_string(getpid());
    const std::string path = dir + "/stan.json";
    mkdir(dir.c_str(), 0700);
    {
        const Case& c = state_case(blocks);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(c.doc.data(), 1, c.doc.size(), f) != c.doc.size()) {
            state.SkipWithError("cannot write the state file");
            return;
        }
        std::fclose(f);
    }
    const double doc_bytes = static_cast<double>(state_case(blocks).doc.size());
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        state.SkipWithError("cannot find own executable");
        return;
    }
    self[n] = '\0';
    long peak_kib = 0;
    for (auto _ : state) {
        const std::string command = std::string(self) + " " + LOAD_FLAG + " " + dir;
        std::FILE* p = popen(command.c_str(), "r");
        std::size_t loaded = 0;
        if (!p || std::fscanf(p, "%ld %zu", &peak_kib, &loaded) != 2 || pclose(p) != 0 || loaded != blocks) {
            state.SkipWithError("the loader failed");
            break;
        }
    }
    std::remove(path.c_str());
    rmdir(dir.c_str());
    state.counters["doc_MB"] = doc_bytes / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kib) * 1024 / 1e6;
    state.counters["peak_over_doc"] = static_cast<double>(peak_kib) * 1024 / doc_bytes;
}

using morvo::bench::sizes;

BENCHMARK(BM_OurStateFromJson)->Apply(sizes);
BENCHMARK(BM_SimdjsonDomParse)->Apply(sizes);
BENCHMARK(BM_RapidjsonSaxReader)->Apply(sizes);
BENCHMARK(BM_NlohmannParse)->Apply(sizes);
BENCHMARK(BM_OurStateToJson)->Apply(sizes);
BENCHMARK(BM_RapidjsonPrettyWrite)->Apply(sizes);
BENCHMARK(BM_LoadPeakMemory)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], LOAD_FLAG) == 0) return load_state_dir(argv[2]);
    // Peers alternate in random order, each measured several times, so a busy
    // spell of the machine does not fall on one of them alone.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=5";
    bool has_repetitions = false;
    for (int i = 1; i < argc; ++i) has_repetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    args.insert(args.begin() + 1, interleave.data());
    if (!has_repetitions) args.insert(args.begin() + 1, repetitions.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
