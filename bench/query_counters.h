// Counters every query benchmark reports the same way.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace korvane::bench {

// queries/s and found/s over all iterations, and found_per_query, for a
// pass that asks `queries` questions and finds `found` answers.
void add_query_counters(benchmark::State& state, std::size_t queries, std::size_t found);

}  // namespace korvane::bench
