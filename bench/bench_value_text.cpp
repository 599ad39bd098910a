// Costs of writing values as ISO 10303-21 text: reals (the bulk of a
// geometry-heavy model), whole instances, and the sort of the inverse index
// that ends every load.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema.h"
#include "parse/document/storage/inverse_index.h"
#include "parse/document/writer/value_text.h"
#include "parse/model/variant_array_impl.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

// Built once and kept for the whole process, so the returned reference and its declarations stay
// valid.
const schema_definition& schema() {
    static const auto built = test::build_test_schema("BENCH_VALUE_TEXT");
    return *built;
}

// The fixed seed gives the same values on every call, drawn from -500 to 500.
std::vector<double> coordinates(std::size_t count) {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> metres(-500.0, 500.0);
    std::vector<double> values(count);
    for (double& value : values) value = metres(random);
    return values;
}

void BM_FormatRealCoordinate(benchmark::State& state) {
    const std::vector<double> values = coordinates(4096);
    std::size_t i = 0;
    // The index is never reset; the modulo cycles it through the 4096 values again and again.
    for (auto _ : state) benchmark::DoNotOptimize(impl::format_real(values[i++ % values.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatRealCoordinate);

void BM_FormatRealShort(benchmark::State& state) {
    // Steps of 0.25 (0, 0.25, 0.5, ...) are exact in binary, so their text stays short.
    double value = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(impl::format_real(value));
        value += 0.25;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatRealShort);

// #n=IFCCARTESIANPOINT((x,y,z)), the most common instance of a model.
void BM_WritePoint(benchmark::State& state) {
    const declaration& point = *schema().declaration_by_name("IfcCartesianPoint");
    // One attribute, holding a list of three coordinates.
    attribute_array values(1);
    values.set(0, coordinates(3));
    auto record = std::make_shared<instance_data>(nullptr, &point, 42u, std::move(values));
    const express::base handle(record);
    std::ostringstream out;
    for (auto _ : state) {
        // The stream is emptied each pass, so only writing the instance is measured, not a growing
        // buffer.
        out.str(std::string());
        handle.to_string(out, true);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WritePoint);

// The one sort after loading: a million references to shuffled ids.
void BM_InverseIndexFinalize(benchmark::State& state) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    std::mt19937 random(2);
    std::vector<std::uint32_t> referenced(count);
    // Ids fall in [0, count) and repeat, as references to a shared instance do.
    for (std::uint32_t i = 0; i < count; ++i) referenced[i] = random() % count;
    for (auto _ : state) {
        // The index is filled with timing paused, so only finalize is measured, each time on the
        // same unsorted input.
        state.PauseTiming();
        impl::inverse_index index;
        index.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) index.add(referenced[i], i, 7, 0);
        state.ResumeTiming();
        index.finalize();
        benchmark::DoNotOptimize(index.records().data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// Two sizes: 1000 references, and 1 << 20 = 1,048,576.
BENCHMARK(BM_InverseIndexFinalize)->Arg(1000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
