// Removing 10,000 instances from a loaded model: one remove_entity call
// after another, against the same removals recorded in one batch
// (batch/unbatch), where references among the removed instances are not
// rewritten and type lists are cut in one pass each.
//
// The input is the building-model mix of generated_model.h with its header
// (default about 20 MB; KORVANE_BENCH_MODEL_MB changes it), loaded from
// memory against the IFC4 schema built in this process before every
// iteration; only the removals are timed. The removed ids are spread evenly
// over the model, so they include points and loops that other instances
// refer to.
//
// Reported per benchmark: the time for all removals, removals/s, and the
// number of instances in the model.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/generated_model.h"
#include "bench/load_support.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "parse/schema_plugin/schema_builder.h"
#include "tests/schemas/schema_tables.h"

namespace {

constexpr int removals = 10000;

using korvane::bench::quiet_logger;

struct model_text {
    std::string text;
    int instances = 0;
};

const model_text& generated() {
    static const model_text model = [] {
        static const std::unique_ptr<korvane::schema_definition> schema =
            korvane::schema_tables::build_schema(korvane::schema_tables::ifc4_table());
        const char* size = std::getenv("KORVANE_BENCH_MODEL_MB");
        const std::uint64_t megabytes = size != nullptr ? std::strtoull(size, nullptr, 10) : 20;
        korvane::bench::model_writer writer;
        model_text result;
        result.text = writer.make_file(megabytes << 20, "IFC4");
        result.instances = writer.instances();
        if (result.instances < removals) throw std::runtime_error("model too small");
        return result;
    }();
    return model;
}

std::unique_ptr<korvane::file> load() {
    const model_text& model = generated();
    auto document = std::make_unique<korvane::file>(
        model.text.data(), static_cast<int>(model.text.size()), quiet_logger());
    if (!document->good()) throw std::runtime_error("load failed");
    // The first inverse query sorts the index: done before timing starts.
    document->instances_by_reference(1);
    return document;
}

// The handles of the instances to remove, evenly spread.
std::vector<express::base> victims(const korvane::file& document) {
    const int instances = generated().instances;
    std::vector<express::base> result;
    result.reserve(removals);
    for (int k = 0; k < removals; ++k)
        result.push_back(document.instance_by_id(
            1 + static_cast<int>(static_cast<std::int64_t>(k) * instances / removals)));
    return result;
}

void report(benchmark::State& state) {
    state.counters["removals/s"] =
        benchmark::Counter(static_cast<double>(removals) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["instances"] = generated().instances;
}

void BM_remove_one_by_one(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<korvane::file> document = load();
        const std::vector<express::base> handles = victims(*document);
        state.ResumeTiming();
        for (const express::base& handle : handles) document->remove_entity(handle);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    report(state);
}

void BM_remove_in_one_batch(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<korvane::file> document = load();
        const std::vector<express::base> handles = victims(*document);
        state.ResumeTiming();
        document->batch();
        for (const express::base& handle : handles) document->remove_entity(handle);
        document->unbatch();
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    report(state);
}

BENCHMARK(BM_remove_one_by_one)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_remove_in_one_batch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
