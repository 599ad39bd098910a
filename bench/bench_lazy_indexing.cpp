// Lazy indexing of a large model (korvane::file with lazy loading: the data
// section scanned once for instance heads, delimiters, references and
// GlobalIds, no attribute value built), beside a memchr scan for ";" over
// the same bytes in memory (the reference the openings are compared with),
// the same scan over the file through the page cache lazy indexing reads
// through (64 pages of 64 KiB), and the full load.
//
// The input is the building-model mix of generated_model.h with its header
// (default about 110 MB; KORVANE_BENCH_MODEL_MB changes it), written to a
// temporary file (or kept in KORVANE_BENCH_MODEL_DIR, see load_support.h),
// read against the IFC4 schema built in this process.
//
// Openings may read on several threads (KORVANE_THREADS caps them), so they
// are timed on the wall clock (load_timing.h), the CPU column that of every
// thread of the process; the memchr scans run on one thread.
//
// Reported per benchmark: bytes_per_second (input), instances/s, for the
// openings memchr_ratio (how many times the in-memory memchr scan's time),
// threads (the most an opening may use), teardown_ms and teardown_ratio
// (destroying the document, over its opening's time), minor_faults (the
// process's minor page faults during one opening), and, measured in a
// fresh process of this program that makes that one pass alone at the same
// KORVANE_THREADS, the peak resident set: peak_rss_MB,
// rss_bytes_per_instance (the peak less the resident set before reading,
// per instance), rss_beyond_file_per_instance (the same less the input's
// size) and rss_per_file_size.
//
//   [KORVANE_THREADS=n] build/bin/bench_lazy_indexing [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/load_counters.h"
#include "bench/load_support.h"
#include "bench/load_timing.h"
#include "bench/process_memory.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_reader.h"

namespace {

using korvane::bench::bind_ifc4_schema;
using korvane::bench::count_instances;
using korvane::bench::model_file;
using korvane::bench::quiet_logger;

constexpr std::uint64_t default_megabytes = 110;

const model_file& generated_model() {
    return korvane::bench::generated_model("lazy", default_megabytes);
}

std::unique_ptr<korvane::file> open_model(const std::string& path, bool lazy) {
    auto model = std::make_unique<korvane::file>(korvane::uninitialized_tag{}, quiet_logger());
    model->lazy_loading(lazy);
    if (!model->initialize(path, korvane::filetype::step_physical_file, true) ||
        model->lazy_loading() != lazy) {
        throw std::runtime_error("load failed");
    }
    return model;
}

// The ";" of the file counted with memchr over the pages of the same page
// cache (64 pages of 64 KiB) that lazy indexing reads through.
std::uint64_t memchr_semicolons_paged(const std::string& path) {
    korvane::file_reader<korvane::paged_file_impl> reader(
        std::make_shared<korvane::paged_file_impl>(path, 65536, 64));
    std::uint64_t count = 0;
    std::uint64_t at = 0;
    while (at < reader.size()) {
        const korvane::byte_run run = reader.contiguous(at);
        const auto* p = run.data;
        const auto* const end = p + run.length;
        while (const void* found = std::memchr(p, ';', static_cast<std::size_t>(end - p))) {
            ++count;
            p = static_cast<const std::uint8_t*>(found) + 1;
        }
        at += run.length;
    }
    return count;
}

std::uint64_t lazy_pass(const std::string& path) {
    return count_instances(*open_model(path, true));
}
std::uint64_t full_pass(const std::string& path) {
    return count_instances(*open_model(path, false));
}

using pass_function = std::uint64_t (*)(const std::string&);

pass_function pass_named(const std::string& name) {
    if (name == "lazy") return lazy_pass;
    if (name == "full") return full_pass;
    return memchr_semicolons_paged;
}

const int passes = korvane::bench::passes_for(korvane::bench::model_megabytes(default_megabytes));

void report(benchmark::State& state, const std::string& pass) {
    const model_file& model = generated_model();
    korvane::bench::add_pass_counters(state, pass, model.path.string(), model.bytes,
                                      static_cast<double>(model.instances));
}

void BM_memchr_semicolons(benchmark::State& state) {
    korvane::bench::memchr_reference(state, korvane::bench::read_bytes(generated_model().path));
}

void BM_memchr_semicolons_paged(benchmark::State& state) {
    const std::string path = generated_model().path.string();
    for (auto _ : state) benchmark::DoNotOptimize(memchr_semicolons_paged(path));
    report(state, "memchr");
}

template <bool Lazy>
void timed_opens(benchmark::State& state) {
    bind_ifc4_schema();
    const model_file& model = generated_model();
    const std::string path = model.path.string();
    const std::uint64_t instances =
        korvane::bench::timed_loads(state, model.bytes, [&] { return open_model(path, Lazy); });
    if (instances != model.instances) state.SkipWithError("instances missing");
    report(state, Lazy ? "lazy" : "full");
}

void BM_lazy_index(benchmark::State& state) { timed_opens<true>(state); }
void BM_full_load(benchmark::State& state) { timed_opens<false>(state); }

using korvane::bench::wall_timed;

BENCHMARK(BM_memchr_semicolons)->Apply(wall_timed)->Iterations(korvane::bench::memchr_passes);
BENCHMARK(BM_memchr_semicolons_paged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_lazy_index)->Apply(wall_timed)->Iterations(passes);
BENCHMARK(BM_full_load)->Apply(wall_timed)->Iterations(passes);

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
