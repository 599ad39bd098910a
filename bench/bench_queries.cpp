// Queries on a model held in memory: instances by type (exact type, with a
// deep subtype tree, with subtypes), the inverse queries (every reference,
// typed and by attribute, distinct referrers, an inverse attribute of the
// schema) and a shallow traversal.
//
// The input is the building-model mix of generated_model.h (default about
// 110 MB; KORVANE_BENCH_MODEL_MB changes it), loaded once into memory
// against the IFC4 schema built in this process. The per-id queries run
// over every 7th instance id. Reported: queries/s and found/s (instances
// returned per second).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/generated_model.h"
#include "bench/load_support.h"
#include "bench/query_counters.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "korvane/parse/traversal.h"
#include "parse/schema_plugin/schema_builder.h"
#include "tests/schemas/schema_tables.h"

namespace {

using korvane::bench::quiet_logger;

// Members are destroyed in reverse order of declaration, so the document is destroyed before the
// schema above it. `sample` holds ids 1, 8, 15 and so on up to `max_id`, and `walls` holds the
// IfcWallStandardCase entities found once at load.
struct loaded_model {
    std::unique_ptr<korvane::schema_definition> schema;
    std::unique_ptr<korvane::file> doc;
    unsigned max_id = 0;
    std::vector<unsigned> sample;  // every 7th id
    std::vector<express::entity> walls;
};

// The model is built once, on the first call. The static local's initializer runs a single time
// even if several threads call this first. Every benchmark then shares the same document. Because
// the call comes before each benchmark's timed loop, building and reading the model is never
// timed.
const loaded_model& model() {
    static const loaded_model m = [] {
        loaded_model loaded;
        loaded.schema = korvane::schema_tables::build_schema(korvane::schema_tables::ifc4_table());
        const char* size = std::getenv("KORVANE_BENCH_MODEL_MB");
        // The size is given in megabytes and shifted into bytes below, so the default 110 becomes
        // 110 << 20 = 115,343,360 bytes. A value that strtoull cannot parse yields 0 megabytes.
        const std::uint64_t megabytes = size != nullptr ? std::strtoull(size, nullptr, 10) : 110;
        std::string text = korvane::bench::model_writer().make_file(megabytes << 20, "IFC4");
        loaded.doc = std::make_unique<korvane::file>(text.data(), static_cast<int>(text.size()),
                                                     quiet_logger());
        // A throw here leaves the static uninitialized, so a later call to model() tries the whole
        // build again.
        if (!loaded.doc->good()) throw std::runtime_error("load failed");
        loaded.max_id = loaded.doc->get_max_id();
        // With a max id of 20, for example, the sample is 1, 8 and 15.
        for (unsigned id = 1; id <= loaded.max_id; id += 7) loaded.sample.push_back(id);
        // The walls are collected here so that the wall benchmarks time only their queries and
        // never this type lookup.
        for (const express::base& wall : loaded.doc->instances_by_type("IfcWallStandardCase"))
            loaded.walls.push_back(wall.as<express::entity>());
        return loaded;
    }();
    return m;
}

// The callers pass how many queries one iteration made and how many instances they returned. These
// become the queries/s and found/s counters, and the instance count is added beside them.
void report(benchmark::State& state, std::size_t queries, std::size_t found) {
    korvane::bench::add_query_counters(state, queries, found);
    state.counters["instances"] = static_cast<double>(model().max_id);
}

void by_type(benchmark::State& state, const char* type, bool subtypes) {
    const loaded_model& m = model();
    // The declaration is looked up once, outside the timed loop, so only the query itself is
    // measured.
    const korvane::declaration* decl = m.doc->schema().declaration_by_name(type);
    std::size_t found = 0;
    for (auto _ : state) {
        const auto result = subtypes ? m.doc->instances_by_type(decl)
                                     : m.doc->instances_by_type_excl_subtypes(decl);
        // `found` keeps the count of the last iteration only; each iteration returns the same set.
        found = result.size();
        // Passing the result's data pointer keeps the compiler from dropping the query whose
        // result is otherwise unused.
        benchmark::DoNotOptimize(result.data());
    }
    report(state, 1, found);
}

void BM_ByTypeExact_CartesianPoint(benchmark::State& state) {
    by_type(state, "IfcCartesianPoint", false);
}
void BM_ByType_CartesianPoint(benchmark::State& state) {
    by_type(state, "IfcCartesianPoint", true);
}
void BM_ByType_Product(benchmark::State& state) { by_type(state, "IfcProduct", true); }
void BM_ByType_Root(benchmark::State& state) { by_type(state, "IfcRoot", true); }

// Runs `query` (returning how many it found) for every sampled id.
template <typename Query>
void per_id(benchmark::State& state, Query query) {
    const loaded_model& m = model();
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (unsigned id : m.sample) found += query(*m.doc, id);
    }
    report(state, m.sample.size(), found);
}

void BM_InstancesByReference(benchmark::State& state) {
    per_id(state, [](const korvane::file& doc, unsigned id) {
        return doc.instances_by_reference(id).size();
    });
}

void BM_GetInverse_TypedAnyAttribute(benchmark::State& state) {
    const korvane::declaration* type = model().doc->schema().declaration_by_name("IfcRoot");
    per_id(state, [type](const korvane::file& doc, unsigned id) {
        return doc.get_inverse(id, type, -1).size();
    });
}

void BM_GetInverse_TypedOneAttribute(benchmark::State& state) {
    // IfcRelDefinesByProperties.RelatedObjects, a set of references.
    const korvane::declaration* type =
        model().doc->schema().declaration_by_name("IfcRelDefinesByProperties");
    per_id(state, [type](const korvane::file& doc, unsigned id) {
        return doc.get_inverse(id, type, 4).size();
    });
}

void BM_GetTotalInverses(benchmark::State& state) {
    per_id(state, [](const korvane::file& doc, unsigned id) {
        // The count is cast so that the lambda returns std::size_t, the type that `found` sums.
        return static_cast<std::size_t>(doc.get_total_inverses(id));
    });
}

void BM_AllReferencingInstances(benchmark::State& state) {
    per_id(state, [](const korvane::file& doc, unsigned id) {
        std::size_t seen = 0;
        // For each referencing id, the comma expression first counts it and then returns true.
        doc.all_referencing_instances(id, [&seen](std::uint32_t) { return ++seen, true; });
        return seen;
    });
}

// IfcObject.IsDefinedBy of every wall, through the schema's inverse attribute.
void BM_EntityInverseAttribute_Walls(benchmark::State& state) {
    const loaded_model& m = model();
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        // The inverse is looked up by the schema's attribute name on each wall entity.
        for (const express::entity& wall : m.walls) found += wall.get_inverse("IsDefinedBy").size();
    }
    report(state, m.walls.size(), found);
}

// Everything within two levels of every wall.
void BM_Traverse2_Walls(benchmark::State& state) {
    const loaded_model& m = model();
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        // Each wall's two-level traversal adds the size of everything it reached.
        for (const express::entity& wall : m.walls) found += korvane::traverse(wall, 2).size();
    }
    report(state, m.walls.size(), found);
}

}  // namespace

// Every benchmark reports in milliseconds. The first benchmark to run also pays for model(), but
// only outside its timed loop.
BENCHMARK(BM_ByTypeExact_CartesianPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByType_CartesianPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByType_Product)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByType_Root)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstancesByReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetInverse_TypedAnyAttribute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetInverse_TypedOneAttribute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTotalInverses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllReferencingInstances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntityInverseAttribute_Walls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Traverse2_Walls)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
