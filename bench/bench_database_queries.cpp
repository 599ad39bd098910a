// Queries on a model of about a million instances kept in a RocksDB
// directory, against the same queries on the same model in memory: by type
// (exact type; an abstract supertype with its subtypes), by reference, the
// typed inverse queries, the attribute positions of the references and the
// walk over the referrers.
//
// The model is the building mix of building_model.h (points, walls placed at
// points, relations aggregating walls under one project), made once per run
// in memory and once in a database in a temporary folder, which is closed
// and reopened read-only. Argument 0 runs a query in memory, 1 in the
// database. The per-id queries run over every 7th id. Every query runs once
// before the timing, so database figures are warm (instance records cached,
// blocks in RocksDB's cache) unless the name says cold: then the record
// caches are emptied before every iteration, outside the timing (the block
// cache stays). Reported: queries/s and found/s (instances returned per
// second). KORVANE_BENCH_DATABASE_INSTANCES changes the size. Run on one
// core:
//   taskset -c 2 build/bin/bench_database_queries --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/building_model.h"
#include "bench/load_support.h"
#include "bench/query_counters.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/schema.h"
#include "tests/support/test_schema.h"

namespace {

namespace fs = std::filesystem;
using korvane::bench::quiet_logger;

struct models {
    std::unique_ptr<korvane::schema_definition> schema;
    fs::path path;
    std::unique_ptr<korvane::file> memory;
    std::unique_ptr<korvane::file> database;
    std::vector<unsigned> sample;  // every 7th id
    std::vector<unsigned> walls;   // every 7th wall
};

std::unique_ptr<models> held;

models& model() {
    if (held) return *held;
    auto m = std::make_unique<models>();
    m->schema = korvane::test::build_test_schema("KORVANE_BENCH_DATABASE_QUERIES_SCHEMA");
    const char* size = std::getenv("KORVANE_BENCH_DATABASE_INSTANCES");
    const std::uint64_t count = size != nullptr ? std::strtoull(size, nullptr, 10) : 1000000;
    m->path = fs::temp_directory_path() /
              ("korvane_bench_database_queries_" + std::to_string(::getpid()));
    fs::remove_all(m->path);
    {
        korvane::file filling(m->schema.get(), korvane::filetype::database_directory,
                              m->path.string(), quiet_logger());
        korvane::bench::fill_building(filling, *m->schema, count);
    }
    m->memory = std::make_unique<korvane::file>(
        m->schema.get(), korvane::filetype::step_physical_file, std::string(), quiet_logger());
    korvane::bench::fill_building(*m->memory, *m->schema, count);
    m->database = std::make_unique<korvane::file>(
        m->path.string(), korvane::filetype::database_directory, true, quiet_logger());
    if (m->database->good() != korvane::file_open_status::opened)
        throw std::runtime_error("the database did not open");
    const unsigned max_id = m->memory->get_max_id();
    for (unsigned id = 1; id <= max_id; id += 7) m->sample.push_back(id);
    const auto walls = m->memory->instances_by_type_excl_subtypes("IfcWall");
    for (std::size_t i = 0; i < walls.size(); i += 7) m->walls.push_back(walls[i].id());
    held = std::move(m);
    return *held;
}

const korvane::file& document(const benchmark::State& state) {
    return state.range(0) == 0 ? *model().memory : *model().database;
}

void report(benchmark::State& state, std::size_t queries, std::size_t found) {
    korvane::bench::add_query_counters(state, queries, found);
    state.SetLabel(state.range(0) == 0 ? "memory" : "database");
}

void by_type(benchmark::State& state, const char* type, bool subtypes, bool cold) {
    const korvane::file& doc = document(state);
    const korvane::declaration* declaration = doc.schema().declaration_by_name(type);
    std::size_t found = doc.instances_by_type(declaration).size();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            model().database->reset_identity_cache();
            state.ResumeTiming();
        }
        const auto result = subtypes ? doc.instances_by_type(declaration)
                                     : doc.instances_by_type_excl_subtypes(declaration);
        found = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    report(state, 1, found);
}

void BM_ByTypeExact_Point(benchmark::State& state) {
    by_type(state, "IfcCartesianPoint", false, false);
}
void BM_ByType_Root(benchmark::State& state) { by_type(state, "IfcRoot", true, false); }
void BM_ByTypeExact_Point_Cold(benchmark::State& state) {
    by_type(state, "IfcCartesianPoint", false, true);
}

// Runs `query` (returning how many it found) for every id of `ids`.
void per_id(benchmark::State& state, const std::vector<unsigned>& ids,
            const std::function<std::size_t(const korvane::file&, unsigned)>& query) {
    const korvane::file& doc = document(state);
    std::size_t found = 0;
    for (unsigned id : ids) query(doc, id);
    for (auto _ : state) {
        found = 0;
        for (unsigned id : ids) found += query(doc, id);
    }
    report(state, ids.size(), found);
}

void BM_InstancesByReference(benchmark::State& state) {
    per_id(state, model().sample, [](const korvane::file& doc, unsigned id) {
        return doc.instances_by_reference(id).size();
    });
}

void BM_GetInverse_TypedAnyAttribute(benchmark::State& state) {
    const korvane::declaration* root = model().schema->declaration_by_name("IfcRoot");
    per_id(state, model().sample, [root](const korvane::file& doc, unsigned id) {
        return doc.get_inverse(id, root, -1).size();
    });
}

// The relation that aggregates each sampled wall.
void BM_GetInverse_TypedOneAttribute(benchmark::State& state) {
    const korvane::declaration* relation = model().schema->declaration_by_name("IfcRelAggregates");
    per_id(state, model().walls, [relation](const korvane::file& doc, unsigned id) {
        return doc.get_inverse(id, relation, 3).size();
    });
}

void BM_GetInverseIndicesById(benchmark::State& state) {
    per_id(state, model().sample, [](const korvane::file& doc, unsigned id) {
        return doc.get_inverse_indices_by_id(id).size();
    });
}

void BM_AllReferencingInstances(benchmark::State& state) {
    per_id(state, model().sample, [](const korvane::file& doc, unsigned id) {
        std::size_t seen = 0;
        doc.all_referencing_instances(id, [&](std::uint32_t) {
            ++seen;
            return true;
        });
        return seen;
    });
}

BENCHMARK(BM_ByTypeExact_Point)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByTypeExact_Point_Cold)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByType_Root)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstancesByReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetInverse_TypedAnyAttribute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetInverse_TypedOneAttribute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetInverseIndicesById)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllReferencingInstances)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (held) {
        const fs::path path = held->path;
        // The documents close before their directory goes.
        held.reset();
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    return 0;
}
