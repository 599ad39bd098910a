// A model kept in a RocksDB directory: ingest of a generated model of a
// million instances (every instance created under its own id, then its
// values set with their inverse and GlobalId upkeep), then the time to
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

// A unique 22-character GlobalId-like text per number.
std::string guid_of(std::uint64_t n) {
    static const char alphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    std::string text(22, '0');
    for (int i = 21; i >= 0 && n != 0; --i, n >>= 6)
        text[static_cast<std::size_t>(i)] = alphabet[n & 63];
    return text;
}

// Fills a new database document with `count` instances: per group of ten,
// five points, four walls each placed at one of them, and one relation
// aggregating the four walls.
std::uint64_t fill(korvane::file& doc, std::uint64_t count) {
    const korvane::schema_definition& schema = bench_schema();
    const korvane::declaration* point = schema.declaration_by_name("IfcCartesianPoint");
    const korvane::declaration* wall = schema.declaration_by_name("IfcWall");
    const korvane::declaration* relation = schema.declaration_by_name("IfcRelAggregates");
    const korvane::declaration* project = schema.declaration_by_name("IfcProject");
    std::uint64_t made = 0;
    express::base root = doc.create(project);
    root.set_attribute_value(0, guid_of(++made));
    root.set_attribute_value(1, std::string("Project"));
    while (made < count) {
        std::vector<express::base> points;
        for (int i = 0; i < 5; ++i) {
            express::base p = doc.create(point);
            const double x = static_cast<double>(made);
            p.set_attribute_value(0, std::vector<double>{x, x * 0.5, 3.0});
            points.push_back(p);
            ++made;
        }
        std::vector<express::base> walls;
        for (int i = 0; i < 4; ++i) {
            express::base w = doc.create(wall);
            w.set_attribute_value(0, guid_of(made));
            w.set_attribute_value(1, std::string("Wall ") + std::to_string(made));
            w.set_attribute_value(2, points[static_cast<std::size_t>(i)]);
            w.set_attribute_value(3, 2.5);
            walls.push_back(w);
            ++made;
        }
        express::base r = doc.create(relation);
        r.set_attribute_value(0, guid_of(made));
        r.set_attribute_value(2, root);
        r.set_attribute_value(3, walls);
        ++made;
    }
    return made;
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
