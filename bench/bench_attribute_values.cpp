// Costs of the instance model's hot paths: making records with packed
// attribute arrays, and reading values by index and by name.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema.h"
#include "parse/model/variant_array_impl.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

const schema_definition& schema() {
    static const auto built = test::build_test_schema("BENCH_ATTRIBUTE_VALUES");
    return *built;
}

// Each call looks the entity up again by name; every record the benchmarks build is of this
// entity.
const entity& every_kind() { return *schema().declaration_by_name("IfcEveryKind")->as_entity(); }

// Only positions 0, 1, 4 and 12 are set; the array is sized to the entity's attribute count. For
// id 7 this gives integer 7, real 3.5, the label and the list {1.0, 2.0, 3.0}.
std::shared_ptr<instance_data> make_filled(unsigned id) {
    attribute_array values(every_kind().attribute_count());
    values.set(0, std::int64_t{id});
    values.set(1, 0.5 * id);
    values.set(4, std::string("a short label"));
    values.set(12, std::vector<double>{1.0, 2.0, 3.0});
    return std::make_shared<instance_data>(nullptr, &every_kind(), id, std::move(values));
}

void BM_MakeRecord(benchmark::State& state) {
    unsigned id = 0;
    // The id rises from 1, so each record is distinct. The returned pointer is a temporary, so
    // releasing it is also timed.
    for (auto _ : state) benchmark::DoNotOptimize(make_filled(++id));
    // One item per iteration makes items/s the number of records made per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MakeRecord);

void BM_ReadIntegerByIndex(benchmark::State& state) {
    auto record = make_filled(7);
    express::base handle(record);
    for (auto _ : state) {
        // Reads the integer stored at position 0, which is 7 here.
        std::int64_t value = handle.get_attribute_value(0);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadIntegerByIndex);

void BM_ReadRealListByIndex(benchmark::State& state) {
    auto record = make_filled(7);
    express::base handle(record);
    for (auto _ : state) {
        // A vector is built on every iteration, so its construction is timed along with the
        // lookup.
        std::vector<double> value = handle.get_attribute_value(12);
        benchmark::DoNotOptimize(value.data());
    }
}
BENCHMARK(BM_ReadRealListByIndex);

void BM_ReadRealByName(benchmark::State& state) {
    auto record = make_filled(7);
    express::entity handle(record);
    const std::string name = "AReal";
    // The name is built outside the loop, so only the lookup by name is timed.
    for (auto _ : state) benchmark::DoNotOptimize(handle.get_value<double>(name));
}
BENCHMARK(BM_ReadRealByName);

void BM_HandleEquality(benchmark::State& state) {
    auto a = make_filled(1);
    auto b = make_filled(2);
    express::base x(a);
    express::base y(b);
    // The records differ, so `==` is false and `<` is also evaluated on every iteration.
    for (auto _ : state) benchmark::DoNotOptimize(x == y || x < y);
}
BENCHMARK(BM_HandleEquality);

}  // namespace

BENCHMARK_MAIN();
