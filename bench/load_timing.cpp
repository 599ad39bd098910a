/*
 * Times whole-document loads on the wall clock and compares them with a memchr scan of the same
 * bytes, timed on the processor clock of a single thread. memchr_reference must run first in the
 * program. It stores its seconds per byte in a file-scope variable, and add_memchr_ratio, which
 * timed_loads calls, reads that value. Until the reference has run, the variable stays zero and no
 * ratio is reported. Each load's minor page faults and the time spent destroying the document are
 * counted separately from the timed load.
 */
#include "bench/load_timing.h"

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "bench/load_support.h"
#include "korvane/parse/file.h"
#include "parse/document/reader/workers/load_threads.h"

namespace korvane::bench {

namespace {

// Processor seconds of the calling thread.
double thread_processor_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds are folded into one double, so 2 s plus 500,000,000 ns gives 2.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds per byte of the memchr reference, once it ran.
double memchr_seconds_per_byte = 0;

std::uint64_t count_semicolons(const std::string& bytes) {
    std::uint64_t semicolons = 0;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    // The length shrinks as `at` advances, and memchr returns null once no ';' is left, which ends
    // the loop.
    while ((at = static_cast<const char*>(std::memchr(at, ';', end - at))) != nullptr) {
        ++semicolons;
        // Steps past the ';' just found, so the next search does not stop on it again. For "a;b;"
        // the count is 2.
        ++at;
    }
    return semicolons;
}

}  // namespace

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double process_minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

void wall_timed(benchmark::internal::Benchmark* benchmark) {
    benchmark->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

void memchr_reference(benchmark::State& state, const std::string& bytes) {
    std::uint64_t semicolons = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double start = thread_processor_seconds();
        semicolons = count_semicolons(bytes);
        benchmark::DoNotOptimize(semicolons);
        const double pass = thread_processor_seconds() - start;
        state.SetIterationTime(pass);
        seconds += pass;
    }
    // Averages over every pass, so the figure does not depend on how many passes ran.
    memchr_seconds_per_byte =
        seconds / (static_cast<double>(bytes.size()) * static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) *
                            static_cast<std::int64_t>(state.iterations()));
    state.counters["semicolons"] = static_cast<double>(semicolons);
}

void add_memchr_ratio(benchmark::State& state, std::uint64_t file_bytes, double seconds_per_pass) {
    if (memchr_seconds_per_byte <= 0) return;
    // A 0.5 s load over 100e6 bytes, against 1e-10 s per byte for memchr, gives 0.5 / 0.01 = 50.
    state.counters["memchr_ratio"] =
        seconds_per_pass / (memchr_seconds_per_byte * static_cast<double>(file_bytes));
}

std::uint64_t timed_loads(benchmark::State& state, std::uint64_t file_bytes,
                          const load_function& load_once) {
    std::uint64_t instances = 0;
    double load_seconds = 0;
    double teardown_seconds = 0;
    double load_faults = 0;
    for (auto _ : state) {
        // The fault count brackets only the load, so counting instances and destroying the
        // document add no faults to it.
        const double faults_before = process_minor_faults();
        const double start = wall_seconds();
        std::unique_ptr<korvane::file> model = load_once();
        const double loaded = wall_seconds() - start;
        load_faults += process_minor_faults() - faults_before;
        // With manual time, this wall figure becomes the pass's reported time.
        state.SetIterationTime(loaded);
        load_seconds += loaded;
        // Counting and destruction happen outside the timed section, so neither adds to the pass's
        // time.
        state.PauseTiming();
        instances = count_instances(*model);
        const double destroying = wall_seconds();
        // The document is destroyed here, with its own timer, rather than at the end of the loop
        // body.
        model.reset();
        teardown_seconds += wall_seconds() - destroying;
        state.ResumeTiming();
    }
    const auto passes = static_cast<double>(state.iterations());
    state.counters["threads"] = static_cast<double>(korvane::impl::load_thread_limit());
    add_memchr_ratio(state, file_bytes, load_seconds / passes);
    state.counters["teardown_ms"] = teardown_seconds / passes * 1e3;
    state.counters["teardown_ratio"] = teardown_seconds / load_seconds;
    state.counters["minor_faults"] = load_faults / passes;
    return instances;
}

}  // namespace korvane::bench
