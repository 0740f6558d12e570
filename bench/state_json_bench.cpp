// The state document's reader and writer against simdjson (DOM parse), RapidJSON
// (SAX Reader with a handler that does nothing: the floor of a streaming reader;
// PrettyWriter) and nlohmann-json (parse), all on the same bytes, plus the peak
// memory of loading a large state through load_state. The peers run interleaved
// in random order with repetitions unless the command line says otherwise.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <simdjson.h>
#include <string>
#include <sys/stat.h>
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

struct RBuild {
    RDoc::AllocatorType& a;

    RValue str(const std::string& s) { return RValue(s.data(), static_cast<rapidjson::SizeType>(s.size()), a); }
    RValue hex(const morvo::Bytes& b) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string s;
        s.reserve(2 * b.size());
        for (std::uint8_t x : b) s += digits[x >> 4], s += digits[x & 15];
        return str(s);
    }
    RValue bytes32(const morvo::Bytes32& b) {
        RValue v(rapidjson::kArrayType);
        for (std::uint8_t x : b) v.PushBack(RValue(static_cast<unsigned>(x)), a);
        return v;
    }
    RValue map(const morvo::TextMap& m) {
        RValue v(rapidjson::kObjectType);
        for (const auto& [k, n] : m) v.AddMember(str(k), RValue(static_cast<std::uint64_t>(n)), a);
        return v;
    }
    void add(RValue& o, const char* key, RValue v) { o.AddMember(RValue(key, a), v, a); }
    void add(RValue& o, const char* key, std::uint64_t n) { add(o, key, RValue(n)); }

    RValue record(const morvo::PodpisZiarna& p) {
        RValue o(rapidjson::kObjectType);
        add(o, "ziarno", bytes32(p.ziarno));
        add(o, "ed_pub", bytes32(p.ed_pub));
        add(o, "pq_pub", hex(p.pq_pub));
        add(o, "ed_podpis", hex(p.ed_podpis));
        add(o, "pq_podpis", hex(p.pq_podpis));
        return o;
    }
    RValue record(const morvo::Przelew& p) {
        RValue o(rapidjson::kObjectType);
        add(o, "nadawca", bytes32(p.nadawca));
        add(o, "odbiorca", bytes32(p.odbiorca));
        add(o, "kwota", p.kwota);
        add(o, "numer", p.numer);
        add(o, "ed_pub", bytes32(p.ed_pub));
        add(o, "pq_pub", hex(p.pq_pub));
        add(o, "ed_podpis", hex(p.ed_podpis));
        add(o, "pq_podpis", hex(p.pq_podpis));
        return o;
    }
    RValue record(const morvo::Ziarno& z) {
        RValue o(rapidjson::kObjectType);
        add(o, "id", bytes32(z.id));
        add(o, "właściciel", bytes32(z.właściciel));
        add(o, "kwota", z.kwota);
        add(o, "start", z.start);
        add(o, "powrót", z.powrót);
        add(o, "spalone", RValue(z.spalone));
        add(o, "oddane", RValue(z.oddane));
        return o;
    }
    template <class R>
    RValue list(const std::vector<R>& v) {
        RValue l(rapidjson::kArrayType);
        for (const R& r : v) l.PushBack(record(r), a);
        return l;
    }
    RValue record(const morvo::Blok& b) {
        RValue o(rapidjson::kObjectType);
        add(o, "wersja", b.wersja);
        add(o, "wysokość", b.wysokość);
        add(o, "poprzedni", bytes32(b.poprzedni));
        add(o, "czas", b.czas);
        add(o, "cel", bytes32(b.cel));
        add(o, "nonce", b.nonce);
        add(o, "algorytm", b.algorytm);
        add(o, "znalazca", bytes32(b.znalazca));
        add(o, "premia", b.premia);
        add(o, "okno", b.okno);
        add(o, "ziarno_kwota", b.ziarno_kwota);
        add(o, "podpisy", list(b.podpisy));
        RValue slots(rapidjson::kArrayType);
        for (const auto& s : b.sloty) slots.PushBack(bytes32(s), a);
        add(o, "sloty", std::move(slots));
        add(o, "przelewy", list(b.przelewy));
        return o;
    }
    void stan(RDoc& d, const Stan& s) {
        d.SetObject();
        add(d, "bloki", list(s.bloki));
        add(d, "ziarna", list(s.ziarna));
        add(d, "salda", map(s.salda));
        add(d, "okno_pula", s.okno_pula);
        add(d, "udziały", map(s.udziały));
        add(d, "okno_od", s.okno_od);
        add(d, "oczekujace", list(s.oczekujace));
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
