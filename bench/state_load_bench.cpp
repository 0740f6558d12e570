// The state document's own reader and writer alone: the benchmark the Windows build
// runs beside the Linux build's state_json_bench, which adds the JSON peers.
#include "state_json_ours.h"

namespace {

using morvo::bench::BM_OurStateFromJson;
using morvo::bench::BM_OurStateToJson;
using morvo::bench::sizes;

BENCHMARK(BM_OurStateFromJson)->Apply(sizes);
BENCHMARK(BM_OurStateToJson)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
