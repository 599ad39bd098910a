/*
 * Turns a load benchmark's input size and instance count into Google Benchmark counters, and adds
 * memory counters taken from a separate measuring process. add_pass_counters always adds the size
 * counters first. It then runs the pass again in a child process and adds the memory counters only
 * when that child reported a peak.
 */
#include "bench/load_counters.h"

namespace korvane::bench {

void add_size_counters(benchmark::State& state, std::uint64_t file_bytes, double instances) {
    state.SetBytesProcessed(static_cast<std::int64_t>(file_bytes) *
                            static_cast<std::int64_t>(state.iterations()));
    state.counters["instances/s"] = benchmark::Counter(
        instances * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["instances"] = instances;
    state.counters["file_MB"] = static_cast<double>(file_bytes) / 1e6;
}

void add_memory_counters(benchmark::State& state, const memory_figures& memory,
                         std::uint64_t file_bytes, double instances) {
    // peak_kb is in KiB, so 204800 KiB becomes 209,715,200 bytes and a peak_rss_MB of about 209.7.
    const double peak = memory.peak_kb * 1024.0;
    state.counters["peak_rss_MB"] = peak / 1e6;
    const double grown = peak - memory.baseline_kb * 1024.0;
    state.counters["rss_bytes_per_instance"] = grown / instances;
    // Goes negative when the resident set grew by less than the input's size.
    state.counters["rss_beyond_file_per_instance"] =
        (grown - static_cast<double>(file_bytes)) / instances;
    state.counters["rss_per_file_size"] = peak / static_cast<double>(file_bytes);
}

void add_pass_counters(benchmark::State& state, const std::string& pass, const std::string& path,
                       std::uint64_t file_bytes, double instances) {
    add_size_counters(state, file_bytes, instances);
    const memory_figures memory = measure_in_own_process(pass, path);
    // A failed child yields all-zero figures, so a zero peak leaves the memory counters out.
    if (memory.peak_kb > 0) add_memory_counters(state, memory, file_bytes, instances);
}

}  // namespace korvane::bench
