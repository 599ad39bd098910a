// Lazy indexing of a large model (korvane::file with lazy loading: the data
// section scanned once for instance heads, delimiters, references and
// GlobalIds, no attribute value built), beside the plain memchr scan for
// ";" over the same file through the same page cache, and the full load.
//
// The input is the building-model mix of generated_model.h with its header
// (default about 110 MB; KORVANE_BENCH_MODEL_MB changes it), written to a
// temporary file, read against the IFC4 schema built in this process.
//
// Reported per benchmark: bytes_per_second (input), instances/s, and,
// measured in a fresh process of this program that makes that one pass
// alone, the peak resident set: peak_rss_MB, rss_bytes_per_instance (the
// peak less the resident set before reading, per instance) and
// rss_per_file_size.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/load_counters.h"
#include "bench/load_support.h"
#include "bench/process_memory.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_reader.h"

namespace {

using korvane::bench::bind_ifc4_schema;
using korvane::bench::count_instances;
using korvane::bench::memory_figures;
using korvane::bench::model_file;
using korvane::bench::quiet_logger;

const model_file& generated_model() { return korvane::bench::generated_model("lazy", 110); }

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
std::uint64_t memchr_semicolons(const std::string& path) {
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
    return memchr_semicolons;
}

void report(benchmark::State& state, const std::string& pass) {
    const model_file& model = generated_model();
    const auto instances = static_cast<double>(model.instances);
    korvane::bench::add_size_counters(state, model.bytes, instances);
    const memory_figures memory = korvane::bench::measure_in_own_process(pass, model.path.string());
    if (memory.peak_kb > 0)
        korvane::bench::add_memory_counters(state, memory, model.bytes, instances);
}

void BM_memchr_semicolons(benchmark::State& state) {
    const std::string path = generated_model().path.string();
    for (auto _ : state) benchmark::DoNotOptimize(memchr_semicolons(path));
    report(state, "memchr");
}

// Only the opening is timed: the model is destroyed outside the timing.
template <bool Lazy>
void timed_opens(benchmark::State& state) {
    bind_ifc4_schema();
    const std::string path = generated_model().path.string();
    for (auto _ : state) {
        auto model = open_model(path, Lazy);
        state.PauseTiming();
        if (count_instances(*model) != generated_model().instances) {
            state.SkipWithError("instances missing");
        }
        model.reset();
        state.ResumeTiming();
    }
    report(state, Lazy ? "lazy" : "full");
}

void BM_lazy_index(benchmark::State& state) { timed_opens<true>(state); }
void BM_full_load(benchmark::State& state) { timed_opens<false>(state); }

BENCHMARK(BM_memchr_semicolons)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_lazy_index)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_full_load)->Unit(benchmark::kMillisecond)->Iterations(2);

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
