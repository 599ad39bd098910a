// Loading a whole model into memory (korvane::file from a path: the file
// read whole, every instance filed, references resolved, the inverse index
// finished), the same from a memory block and through the paged reader, and
// beside them the streamer-only pass that reads the same instances without
// filing them (records dropped as they come), and a memchr scan for ";" over
// the same bytes in memory: the speed of light every pass is compared with.
// BM_first_touch gives the cost of one minor page fault on this machine, the
// figure each load's minor_faults is read against.
//
// The input is the building-model mix of generated_model.h with its header
// (default about 250 MB; KORVANE_BENCH_MODEL_MB changes it), written to a
// temporary file (or kept in KORVANE_BENCH_MODEL_DIR, see load_support.h),
// read against the IFC4 schema built in this process.
//
// Loads may read on several threads (KORVANE_THREADS caps them), so the
// time of each pass is its wall-clock time (load_timing.h), the CPU column
// that of every thread of the process; the memchr scan, which runs first,
// is timed on its one thread.
//
// Reported per benchmark: bytes_per_second (input), instances/s,
// memchr_ratio (how many times the memchr scan's time), threads (the most a
// load may use), teardown_ms and teardown_ratio (destroying the document,
// over its load's time), minor_faults (the process's minor page faults
// during one load), and, measured in a fresh process of this program
// that makes that one pass alone at the same KORVANE_THREADS (so the
// generator and earlier passes do not count), the peak resident set:
// peak_rss_MB, rss_bytes_per_instance (the peak less the resident set
// before reading, per instance), rss_beyond_file_per_instance (the same
// less the input's size) and rss_per_file_size (the peak over the input's
// size).
//
//   [KORVANE_THREADS=n] build/bin/bench_document_load [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "bench/load_counters.h"
#include "bench/load_support.h"
#include "bench/load_timing.h"
#include "bench/process_memory.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/parse/logger.h"

namespace {

using korvane::bench::bind_ifc4_schema;
using korvane::bench::count_instances;
using korvane::bench::model_file;
using korvane::bench::quiet_logger;
using korvane::bench::read_bytes;

constexpr std::uint64_t default_megabytes = 250;

const model_file& generated_model() {
    return korvane::bench::generated_model("load", default_megabytes);
}

// A load from the path: the whole file read into memory.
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

const int passes = korvane::bench::passes_for(korvane::bench::model_megabytes(default_megabytes));

void report(benchmark::State& state, const std::string& pass, std::uint64_t instances) {
    const model_file& model = generated_model();
    korvane::bench::add_pass_counters(state, pass, model.path.string(), model.bytes,
                                      static_cast<double>(instances));
}

void timed_loads(benchmark::State& state, const std::string& pass,
                 const korvane::bench::load_function& load_once) {
    bind_ifc4_schema();
    report(state, pass, korvane::bench::timed_loads(state, generated_model().bytes, load_once));
}

void BM_memchr_semicolons(benchmark::State& state) {
    korvane::bench::memchr_reference(state, read_bytes(generated_model().path));
}

void BM_full_load(benchmark::State& state) {
    const std::string path = generated_model().path.string();
    timed_loads(state, "load", [&] { return load(path); });
}

void BM_full_load_memory_block(benchmark::State& state) {
    const std::string bytes = read_bytes(generated_model().path);
    timed_loads(state, "block", [&] { return load_block(bytes); });
}

void BM_full_load_paged(benchmark::State& state) {
    const std::string path = generated_model().path.string();
    timed_loads(state, "paged", [&] { return load_paged(path); });
}

void BM_streamer_only(benchmark::State& state) {
    bind_ifc4_schema();
    const model_file& model = generated_model();
    const std::string path = model.path.string();
    std::uint64_t instances = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double start = korvane::bench::wall_seconds();
        instances = streamer_only(path);
        const double pass = korvane::bench::wall_seconds() - start;
        state.SetIterationTime(pass);
        seconds += pass;
    }
    korvane::bench::add_memchr_ratio(state, model.bytes,
                                     seconds / static_cast<double>(state.iterations()));
    report(state, "stream", instances);
}

// What one first touch of a fresh page costs on this machine, the figure a
// load's minor_faults counter is read against: a fresh mapping touched
// once per 4 KiB page, with small pages (argument 0) or advised for huge
// pages (1). Reports us_per_fault and minor_faults per pass.
void BM_first_touch(benchmark::State& state) {
    constexpr std::size_t bytes = std::size_t{256} << 20;
    constexpr std::size_t page = 4096;
    double faults = 0;
    double seconds = 0;
    for (auto _ : state) {
        void* mapped =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        if (state.range(0) != 0) ::madvise(mapped, bytes, MADV_HUGEPAGE);
        auto* first = static_cast<volatile unsigned char*>(mapped);
        const double faults_before = korvane::bench::process_minor_faults();
        const double start = korvane::bench::wall_seconds();
        for (std::size_t at = 0; at < bytes; at += page) first[at] = 1;
        const double pass = korvane::bench::wall_seconds() - start;
        faults += korvane::bench::process_minor_faults() - faults_before;
        seconds += pass;
        state.SetIterationTime(pass);
        ::munmap(mapped, bytes);
    }
    state.counters["minor_faults"] = faults / static_cast<double>(state.iterations());
    state.counters["us_per_fault"] = faults > 0 ? seconds / faults * 1e6 : 0;
}

using korvane::bench::wall_timed;

BENCHMARK(BM_first_touch)->Arg(0)->Arg(1)->Apply(wall_timed)->Iterations(5);

BENCHMARK(BM_memchr_semicolons)->Apply(wall_timed)->Iterations(korvane::bench::memchr_passes);
BENCHMARK(BM_streamer_only)->Apply(wall_timed)->Iterations(passes);
BENCHMARK(BM_full_load)->Apply(wall_timed)->Iterations(passes);
BENCHMARK(BM_full_load_memory_block)->Apply(wall_timed)->Iterations(passes);
BENCHMARK(BM_full_load_paged)->Apply(wall_timed)->Iterations(passes);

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
