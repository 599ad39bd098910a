// Loading a real model into memory: the railway track model of the shared
// data folder (ifc4x3_acca_rfi_track01.ifc.gz, 19 MB and 224,173 instances
// unpacked, a real export with long geometry lines), read as a host opens
// it: korvane::file from its path, the whole file in memory, every instance
// filed, references resolved, the inverse index finished. Beside it the
// same through the paged reader (64 pages of 64 KiB).
//
// The model is unpacked into a temporary file first (not timed) and read
// against the IFC4X3_ADD2 schema built in this process.
//
// Loads may read on several threads (KORVANE_THREADS caps them), so they
// are timed on the wall clock (load_timing.h), the CPU column that of every
// thread of the process; beside them a memchr scan for ";" over the same
// bytes in memory, timed on its one thread, is the reference.
//
// Reported per benchmark: bytes_per_second (of the unpacked file),
// instances/s, memchr_ratio (how many times the memchr scan's time),
// threads (the most a load may use), teardown_ms and teardown_ratio
// (destroying the document, over its load's time), and, measured in a
// fresh process of this program that makes that one load alone at the same
// KORVANE_THREADS, the peak resident set: peak_rss_MB,
// rss_bytes_per_instance (the peak less the resident set before reading,
// per instance), rss_beyond_file_per_instance (the same less the file's
// size) and rss_per_file_size (the peak over the file's size).
//
//   [KORVANE_THREADS=n] build/bin/bench_real_model_load

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/load_counters.h"
#include "bench/load_support.h"
#include "bench/load_timing.h"
#include "bench/process_memory.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema.h"
#include "parse/schema_plugin/schema_builder.h"
#include "tests/schemas/schema_tables.h"
#include "tests/support/gzip_file.h"

namespace {

namespace fs = std::filesystem;

using korvane::bench::count_instances;
using korvane::bench::model_file;
using korvane::bench::quiet_logger;

const char* const packed_model = "ifc4x3_acca_rfi_track01.ifc.gz";

bool model_unpacked = false;

const model_file& unpacked_model() {
    static const model_file model = [] {
        model_unpacked = true;
        model_file m;
        m.path = korvane::bench::temporary_model_path("real");
        korvane::test::gunzip_file(fs::path(KORVANE_SHARED_DATA_DIR) / packed_model, m.path);
        m.bytes = fs::file_size(m.path);
        return m;
    }();
    return model;
}

// IFC4X3_ADD2, built in this process and bound under its name.
void bind_schema() {
    static const std::unique_ptr<korvane::schema_definition> schema =
        korvane::schema_tables::build_schema(korvane::schema_tables::ifc4x3_add2_table());
}

std::unique_ptr<korvane::file> load(const std::string& path, bool paged) {
    auto model = std::make_unique<korvane::file>(korvane::uninitialized_tag{}, quiet_logger());
    model->paged_reading(paged);
    if (!model->initialize(path, korvane::filetype::step_physical_file, true)) {
        throw std::runtime_error("load failed");
    }
    return model;
}

void BM_real_model_memchr(benchmark::State& state) {
    korvane::bench::memchr_reference(state, korvane::bench::read_bytes(unpacked_model().path));
}

void timed_loads(benchmark::State& state, const std::string& pass) {
    bind_schema();
    const model_file& model = unpacked_model();
    const std::string path = model.path.string();
    const std::uint64_t instances = korvane::bench::timed_loads(
        state, model.bytes, [&] { return load(path, pass == "paged"); });
    korvane::bench::add_pass_counters(state, pass, path, model.bytes,
                                      static_cast<double>(instances));
}

void BM_real_model_load(benchmark::State& state) { timed_loads(state, "load"); }
void BM_real_model_load_paged(benchmark::State& state) { timed_loads(state, "paged"); }

using korvane::bench::wall_timed;

BENCHMARK(BM_real_model_memchr)->Apply(wall_timed)->Iterations(korvane::bench::memchr_passes);
BENCHMARK(BM_real_model_load)->Apply(wall_timed)->Iterations(5);
BENCHMARK(BM_real_model_load_paged)->Apply(wall_timed)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    std::string pass;
    std::string path;
    if (korvane::bench::measure_pass_requested(argc, argv, pass, path)) {
        bind_schema();
        return korvane::bench::measure_in_this_process(
            [&] { return count_instances(*load(path, pass == "paged")); });
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (model_unpacked) {
        std::error_code ignored;
        fs::remove(unpacked_model().path, ignored);
    }
    return 0;
}
