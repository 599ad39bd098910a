/*
 * Reports a query benchmark's throughput as rates of queries asked and answers found across all
 * iterations, plus the mean number of answers per query.
 */
#include "bench/query_counters.h"

namespace korvane::bench {

void add_query_counters(benchmark::State& state, std::size_t queries, std::size_t found) {
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["queries/s"] =
        benchmark::Counter(static_cast<double>(queries) * iterations, benchmark::Counter::kIsRate);
    state.counters["found/s"] =
        benchmark::Counter(static_cast<double>(found) * iterations, benchmark::Counter::kIsRate);
    // With no queries the counter is 0, which avoids dividing by zero.
    state.counters["found_per_query"] =
        queries != 0 ? static_cast<double>(found) / static_cast<double>(queries) : 0.0;
}

}  // namespace korvane::bench
