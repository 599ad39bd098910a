// Counters every load benchmark reports the same way: the input's size and
// instance count, and the peak resident set of one pass measured in its own
// process (process_memory.h).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/process_memory.h"

namespace korvane::bench {

// bytes_per_second, instances/s, instances and file_MB.
void add_size_counters(benchmark::State& state, std::uint64_t file_bytes, double instances);

// peak_rss_MB, rss_bytes_per_instance (the peak less the resident set before
// the pass), rss_beyond_file_per_instance (the same less the input's size)
// and rss_per_file_size.
void add_memory_counters(benchmark::State& state, const memory_figures& memory,
                         std::uint64_t file_bytes, double instances);

// add_size_counters, then the peak resident set of `pass` over `path`, made
// alone in a fresh process of this program (measure_in_own_process), as
// add_memory_counters; no memory counters when that process failed.
void add_pass_counters(benchmark::State& state, const std::string& pass, const std::string& path,
                       std::uint64_t file_bytes, double instances);

}  // namespace korvane::bench
