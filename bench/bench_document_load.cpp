// Loading a whole model into memory (korvane::file from a path: the file
// read whole, every instance filed, references resolved, the inverse index
// finished), the same from a memory block and through the paged reader, and
// beside them the streamer-only pass that reads the same instances without
// filing them (records dropped as they come), and a memchr scan for ";" over
// the same bytes in memory: the speed of light every pass is compared with.
//
// The input is the building-model mix of generated_model.h with its header
// (default about 250 MB; KORVANE_BENCH_MODEL_MB changes it), written to a
// temporary file, read against the IFC4 schema built in this process.
//
// Reported per benchmark: bytes_per_second (input), instances/s,
// memchr_ratio (how many times slower than the memchr scan, which runs
// first; both in processor time), and, measured in a fresh process of this program that makes that
// one pass alone (so the generator and earlier passes do not count), the
// peak resident set: peak_rss_MB, rss_bytes_per_instance (the peak less the
// resident set before reading, per instance), rss_beyond_file_per_instance
// (the same less the input's size) and rss_per_file_size (the peak over the
// input's size).
//
//   build/bin/bench_document_load [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/load_counters.h"
#include "bench/load_support.h"
#include "bench/process_memory.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/parse/logger.h"

namespace {

using korvane::bench::bind_ifc4_schema;
using korvane::bench::count_instances;
using korvane::bench::memory_figures;
using korvane::bench::model_file;
using korvane::bench::quiet_logger;

const model_file& generated_model() { return korvane::bench::generated_model("load", 250); }

// The two passes. Each returns the number of instances it met.
std::unique_ptr<korvane::file> load(const std::string& path) {
    auto model = std::make_unique<korvane::file>(path, korvane::filetype::step_physical_file, true,
                                                 quiet_logger());
    if (!model->good()) throw std::runtime_error("load failed");
    return model;
}

// The same through the page cache (64 pages of 64 KiB) instead of the whole
// file in memory.
std::unique_ptr<korvane::file> load_paged(const std::string& path) {
    auto model = std::make_unique<korvane::file>(korvane::uninitialized_tag{}, quiet_logger());
    model->paged_reading(true);
    if (!model->initialize(path, korvane::filetype::step_physical_file, true)) {
        throw std::runtime_error("load failed");
    }
    return model;
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// From a memory block: the bytes are in memory before the timing starts.
std::unique_ptr<korvane::file> load_block(const std::string& bytes) {
    auto model = std::make_unique<korvane::file>(bytes.data(), static_cast<int>(bytes.size()),
                                                 quiet_logger());
    if (!model->good()) throw std::runtime_error("load failed");
    return model;
}

std::uint64_t full_load(const std::string& path) { return count_instances(*load(path)); }
std::uint64_t block_load(const std::string& path) {
    const std::string bytes = read_bytes(path);
    return count_instances(*load_block(bytes));
}
std::uint64_t paged_load(const std::string& path) { return count_instances(*load_paged(path)); }

std::uint64_t streamer_only(const std::string& path) {
    korvane::instance_streamer<korvane::file_reader<korvane::full_buffer_impl>> streamer(
        path, false, nullptr, quiet_logger());
    streamer.yield_header_instances(false);
    streamer.resolve_references_in_place(true);
    std::uint64_t count = 0;
    while (auto instance = streamer.read_instance()) ++count;
    return count;
}

using pass_function = std::uint64_t (*)(const std::string&);

pass_function pass_named(const std::string& name) {
    if (name == "load") return full_load;
    if (name == "block") return block_load;
    if (name == "paged") return paged_load;
    return streamer_only;
}

// Bytes per second of the memchr scan, once it ran.
double memchr_rate = 0;

void report(benchmark::State& state, const std::string& pass, std::uint64_t instances,
            double seconds) {
    const model_file& model = generated_model();
    const double rate =
        static_cast<double>(model.bytes) * static_cast<double>(state.iterations()) / seconds;
    if (memchr_rate > 0) state.counters["memchr_ratio"] = memchr_rate / rate;
    korvane::bench::add_size_counters(state, model.bytes, static_cast<double>(instances));
    const memory_figures memory = korvane::bench::measure_in_own_process(pass, model.path.string());
    if (memory.count > 0) {
        korvane::bench::add_memory_counters(state, memory, model.bytes, memory.count);
        const double peak = memory.peak_kb * 1024.0;
        state.counters["rss_beyond_file_per_instance"] =
            (peak - memory.baseline_kb * 1024.0 - static_cast<double>(model.bytes)) / memory.count;
    }
}

// Processor time of this process (the passes run on one thread), so that
// other work on the machine does not count.
struct clock_type {
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
};

double seconds_since(double start) { return clock_type::now() - start; }

// Only the loading is timed: the model is destroyed outside the timing.
template <class Load>
void timed_loads(benchmark::State& state, const std::string& pass, Load load_once) {
    bind_ifc4_schema();
    std::uint64_t instances = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        auto model = load_once();
        seconds += seconds_since(start);
        state.PauseTiming();
        instances = count_instances(*model);
        model.reset();
        state.ResumeTiming();
    }
    report(state, pass, instances, seconds);
}

void BM_memchr_semicolons(benchmark::State& state) {
    const model_file& model = generated_model();
    const std::string bytes = read_bytes(model.path.string());
    std::uint64_t semicolons = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        semicolons = 0;
        const char* at = bytes.data();
        const char* const end = at + bytes.size();
        while ((at = static_cast<const char*>(std::memchr(at, ';', end - at))) != nullptr) {
            ++semicolons;
            ++at;
        }
        benchmark::DoNotOptimize(semicolons);
        seconds += seconds_since(start);
    }
    memchr_rate =
        static_cast<double>(bytes.size()) * static_cast<double>(state.iterations()) / seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) *
                            static_cast<std::int64_t>(state.iterations()));
    state.counters["semicolons"] = static_cast<double>(semicolons);
}

void BM_full_load(benchmark::State& state) {
    const std::string path = generated_model().path.string();
    timed_loads(state, "load", [&] { return load(path); });
}

void BM_full_load_memory_block(benchmark::State& state) {
    const std::string bytes = read_bytes(generated_model().path.string());
    timed_loads(state, "block", [&] { return load_block(bytes); });
}

void BM_full_load_paged(benchmark::State& state) {
    const std::string path = generated_model().path.string();
    timed_loads(state, "paged", [&] { return load_paged(path); });
}

void BM_streamer_only(benchmark::State& state) {
    bind_ifc4_schema();
    const std::string path = generated_model().path.string();
    std::uint64_t instances = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        instances = streamer_only(path);
        seconds += seconds_since(start);
    }
    report(state, "stream", instances, seconds);
}

BENCHMARK(BM_memchr_semicolons)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_streamer_only)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_full_load)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_full_load_memory_block)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_full_load_paged)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    std::string pass;
    std::string path;
    if (korvane::bench::measure_pass_requested(argc, argv, pass, path)) {
        bind_ifc4_schema();
        return korvane::bench::measure_in_this_process([&] { return pass_named(pass)(path); });
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvane::bench::remove_generated_model();
    return 0;
}
