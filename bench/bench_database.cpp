// A model kept in a RocksDB directory: ingest of a generated model of a
// million instances (every instance created under its own id, then its
// values set with their inverse and GlobalId upkeep), the same model built
// in memory and copied in with file::copy_model_from, then the time to
// reopen the directory read-only and read every attribute of every
// instance.
//
// The model is shaped like a building: points with three coordinates,
// walls with a GlobalId, a name, a reference to a point and a height, and
// one aggregation relation per four walls. Run:
//   build/bin/bench_database [--benchmark_counters_tabular=true]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/building_model.h"
#include "bench/load_support.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "tests/support/test_schema.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t model_instances = 1000000;

const korvane::schema_definition& bench_schema() {
    static const std::unique_ptr<korvane::schema_definition> schema =
        korvane::test::build_test_schema("KORVANE_BENCH_DATABASE_SCHEMA");
    return *schema;
}

using korvane::bench::quiet_logger;

fs::path database_path() {
    static const fs::path path =
        fs::temp_directory_path() / ("korvane_bench_database_" + std::to_string(::getpid()));
    return path;
}

// Fills a new database document with `count` instances (building_model.h).
std::uint64_t fill(korvane::file& doc, std::uint64_t count) {
    return korvane::bench::fill_building(doc, bench_schema(), count);
}

// Counts the bytes written to it and keeps none.
class counting_buffer : public std::streambuf {
  public:
    std::uint64_t bytes = 0;

  protected:
    int overflow(int c) override {
        ++bytes;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::uint64_t>(n);
        return n;
    }
};

void BM_database_ingest(benchmark::State& state) {
    std::uint64_t made = 0;
    for (auto _ : state) {
        fs::remove_all(database_path());
        korvane::file doc(&bench_schema(), korvane::filetype::database_directory,
                          database_path().string(), quiet_logger());
        made = fill(doc, model_instances);
        // Closing flushes and compacts: part of making the model durable.
    }
    state.counters["instances"] = static_cast<double>(made);
    state.counters["instances/s"] =
        benchmark::Counter(static_cast<double>(made) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The same model built in memory, then copied into a fresh database
// directory in one call; the time covers the copy and closing the
// document (the model is durable when the copy returns; closing is what
// the ingest case pays for durability too).
void BM_database_bulk_copy(benchmark::State& state) {
    korvane::file memory(&bench_schema(), korvane::filetype::step_physical_file, "",
                         quiet_logger());
    const std::uint64_t made = fill(memory, model_instances);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(database_path());
        state.ResumeTiming();
        korvane::file doc(&bench_schema(), korvane::filetype::database_directory,
                          database_path().string(), quiet_logger());
        doc.copy_model_from(memory);
    }
    state.counters["instances"] = static_cast<double>(made);
    state.counters["instances/s"] =
        benchmark::Counter(static_cast<double>(made) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_database_reopen_and_read_all(benchmark::State& state) {
    std::uint64_t instances = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        korvane::file doc(database_path().string(), korvane::filetype::database_directory, true,
                          quiet_logger());
        if (doc.good() != korvane::file_open_status::opened) {
            state.SkipWithError("the database did not open");
            return;
        }
        counting_buffer sink;
        std::ostream out(&sink);
        instances = 0;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            it->second.to_string(out, true);
            ++instances;
        }
        bytes = sink.bytes;
    }
    state.counters["instances"] = static_cast<double>(instances);
    state.counters["text bytes"] = static_cast<double>(bytes);
    state.counters["instances/s"] =
        benchmark::Counter(static_cast<double>(instances) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

BENCHMARK(BM_database_ingest)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_database_bulk_copy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_database_reopen_and_read_all)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(database_path(), ignored);
    return 0;
}
