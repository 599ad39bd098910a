#pragma once

// Timing of loads that may read on several threads. A load is timed on the
// wall clock, since the processor time of the process would add up its
// threads; the reference it is compared with, memchr counting ";" over the
// same bytes, is timed by the processor time of the one thread that runs
// it, so that it stays the speed of one core. The destruction of each
// loaded document is timed apart.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvane {
class file;
}  // namespace korvane

namespace korvane::bench {

// Seconds on a steady wall clock.
double wall_seconds();

// Minor page faults of the whole process so far: every thread's first
// touches of fresh pages, where a load's time goes on machines that make
// each one costly.
double process_minor_faults();

// For BENCHMARK(...)->Apply(wall_timed): the time reported is the one each
// pass sets (wall_seconds for loads), in milliseconds, with the processor
// time of the whole process, every thread included, as its CPU time.
void wall_timed(benchmark::internal::Benchmark* benchmark);

// The body of the memchr benchmark (register it with wall_timed and
// Iterations(memchr_passes), before the loads): counts ";" over `bytes` in
// memory on this thread, timed by its processor time, and keeps the time per
// byte for add_memchr_ratio. Its passes are short, so it makes many for a
// steady figure.
void memchr_reference(benchmark::State& state, const std::string& bytes);
constexpr int memchr_passes = 20;

// memchr_ratio: the time of one pass over `file_bytes` over the time of the
// memchr reference over as many bytes. Not added when the reference did not
// run in this program.
void add_memchr_ratio(benchmark::State& state, std::uint64_t file_bytes, double seconds_per_pass);

using load_function = std::function<std::unique_ptr<korvane::file>()>;

// Runs load_once once per iteration: the load is timed on the wall clock;
// then, untimed, its instances are counted and the document is destroyed,
// the destruction timed apart. Adds the counters threads (the most threads
// a load of this process may use: min(hardware concurrency,
// KORVANE_THREADS)), memchr_ratio, teardown_ms (destroying one document),
// teardown_ratio (that over the load's time) and minor_faults (the minor
// page faults of the process during one load, every thread's). Returns the instances of
// the last document.
std::uint64_t timed_loads(benchmark::State& state, std::uint64_t file_bytes,
                          const load_function& load_once);

}  // namespace korvane::bench
