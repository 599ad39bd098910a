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
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/generated_model.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "tests/schemas/schema_builder.h"
#include "tests/schemas/schema_tables.h"

namespace {

namespace fs = std::filesystem;

struct model_file {
    fs::path path;
    std::uint64_t instances = 0;
    std::uint64_t bytes = 0;
};

bool model_generated = false;

const model_file& generated_model() {
    static const model_file model = [] {
        model_generated = true;
        model_file m;
        const char* size = std::getenv("KORVANE_BENCH_MODEL_MB");
        const std::uint64_t megabytes = size != nullptr ? std::strtoull(size, nullptr, 10) : 110;
        m.path = fs::temp_directory_path() /
                 ("korvane_bench_lazy_" + std::to_string(::getpid()) + ".ifc");
        korvane::bench::model_writer writer;
        std::ofstream(m.path, std::ios::binary) << writer.make_file(megabytes << 20, "IFC4");
        m.instances = static_cast<std::uint64_t>(writer.instances());
        m.bytes = fs::file_size(m.path);
        return m;
    }();
    return model;
}

void bind_schema() {
    static const std::unique_ptr<korvane::schema_definition> schema =
        korvane::test::build_schema(korvane::test::schema_tables::ifc4_table());
}

korvane::logger& quiet_logger() {
    static korvane::logger log;  // writes nowhere
    return log;
}

std::uint64_t count_instances(const korvane::file& model) {
    std::uint64_t count = 0;
    for (auto it = model.begin(); it != model.end(); ++it) ++count;
    return count;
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

long resident_kilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// The child: one pass, then "baseline_kb peak_kb count" on stdout.
int measure_in_this_process(const std::string& pass, const std::string& path) {
    bind_schema();
    const long baseline = resident_kilobytes();
    const std::uint64_t count = pass_named(pass)(path);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cout << baseline << ' ' << usage.ru_maxrss << ' ' << count << std::endl;
    return 0;
}

struct memory_figures {
    double baseline_kb = 0;
    double peak_kb = 0;
    double count = 0;
};

// Runs this program again for one pass alone and reads its figures.
memory_figures measure_in_own_process(const std::string& pass, const std::string& path) {
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    char buffer[4096];
    const ssize_t length = ::readlink(self.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    buffer[length] = '\0';
    const std::string line =
        std::string("'") + buffer + "' --measure-pass=" + pass + " '" + path + "'";
    memory_figures figures;
    if (FILE* child = ::popen(line.c_str(), "r")) {
        if (std::fscanf(child, "%lf %lf %lf", &figures.baseline_kb, &figures.peak_kb,
                        &figures.count) != 3) {
            figures = {};
        }
        ::pclose(child);
    }
    return figures;
}

void report(benchmark::State& state, const std::string& pass) {
    const model_file& model = generated_model();
    const auto instances = static_cast<double>(model.instances);
    state.SetBytesProcessed(static_cast<std::int64_t>(model.bytes) *
                            static_cast<std::int64_t>(state.iterations()));
    state.counters["instances/s"] = benchmark::Counter(
        instances * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["instances"] = instances;
    state.counters["file_MB"] = static_cast<double>(model.bytes) / 1e6;
    const memory_figures memory = measure_in_own_process(pass, model.path.string());
    if (memory.peak_kb > 0) {
        const double peak = memory.peak_kb * 1024.0;
        state.counters["peak_rss_MB"] = peak / 1e6;
        state.counters["rss_bytes_per_instance"] = (peak - memory.baseline_kb * 1024.0) / instances;
        state.counters["rss_per_file_size"] = peak / static_cast<double>(model.bytes);
    }
}

void BM_memchr_semicolons(benchmark::State& state) {
    const std::string path = generated_model().path.string();
    for (auto _ : state) benchmark::DoNotOptimize(memchr_semicolons(path));
    report(state, "memchr");
}

// Only the opening is timed: the model is destroyed outside the timing.
template <bool Lazy>
void timed_opens(benchmark::State& state) {
    bind_schema();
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
    const std::string flag = "--measure-pass=";
    if (argc == 3 && std::string(argv[1]).rfind(flag, 0) == 0) {
        return measure_in_this_process(std::string(argv[1]).substr(flag.size()), argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (model_generated) {
        std::error_code ignored;
        fs::remove(generated_model().path, ignored);
    }
    return 0;
}
