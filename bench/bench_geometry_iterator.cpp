// The geometry iterator on 1, 2, 4 and 8 threads (no more than the
// machine's cores) over a generated model of walls, with the test mapping
// plugin and the test kit's mesh kernel.
//
// Models: 2,000 or 20,000 walls, each a box mesh placed apart, with either
// one representation per wall (as many tasks as walls) or one
// representation shared by 100 walls (a task of 100 products). Kernel cost:
// "light" is the mesh kernel alone; "heavy" adds a fixed amount of
// arithmetic (about a third of a millisecond on a 2.6 GHz core) to every
// conversion, as a real kernel spends on a solid.
//
// Reported per benchmark: elements/s, first_element_ms (from making the
// iterator to holding its first element), cpu_per_wall (process CPU time
// over wall-clock time: near the thread count when the workers keep busy),
// and, measured in a fresh process of this program that reads the model
// and makes that one walk alone, peak_rss_MB (its peak resident set) and
// walk_rss_MB (that peak less the resident set before the walk: what the
// walk itself holds at most). Parallel efficiency
// is elements/s at n threads over n times elements/s at one thread; it is
// measured here, never asserted. A loaded machine lowers it: compare with
// the load average the output begins with.
//
// Run from the build folder: bin/bench_geometry_iterator (about half a
// minute). The test plugins must be built (they are a dependency of this
// program).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "bench/load_support.h"
#include "bench/process_memory.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/geometry/taxonomy/kinds.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/geometry/support/mesh_kernel.h"
#include "tests/geometry/support/site_model_head.h"

namespace {

namespace geom = korvane::geom;
namespace tx = korvane::geom::taxonomy;

// A box mesh of length `length`: 8 points, 6 quadrilateral faces.
void write_box(std::ostream& out, int id, double length) {
    out << '#' << id << "=IFCTESTMESH((";
    for (int corner = 0; corner < 8; ++corner) {
        out << (corner > 0 ? "," : "") << '(' << ((corner & 1) ? length : 0.0) << ','
            << ((corner & 2) ? 0.2 : 0.0) << ',' << ((corner & 4) ? 3.0 : 0.0) << ')';
    }
    out << "),((1,3,4,2),(5,6,8,7),(1,2,6,5),(3,7,8,4),(1,5,7,3),(2,4,8,6)),#3);\n";
}

// The text of a model of `walls` walls on a site, `per_representation` of
// them sharing each representation.
std::string wall_model(int walls, int per_representation) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(3);
    out << korvane::test::site_model_head("Benchmark", "walls.ifc");
    int id = 100;
    int representation = 0;
    for (int wall = 0; wall < walls; ++wall) {
        if (wall % per_representation == 0) {
            write_box(out, id, 1.0 + (wall / per_representation) % 50 * 0.1);
            representation = id + 1;
            out << '#' << representation << "=IFCSHAPEREPRESENTATION(#2,'Body',(#" << id << "));\n";
            id += 2;
        }
        out << '#' << id << "=IFCTESTPLACEMENT((" << wall % 100 * 7 << ".," << wall / 100 * 4
            << ".,0.),#10);\n";
        out << '#' << id + 1 << "=IFCWALL('0Wal" << std::setw(18) << std::setfill('0') << wall
            << std::setfill(' ') << "','Wall " << wall << "',#11,#" << id << ",#" << representation
            << ",$,$,$,$);\n";
        id += 2;
    }
    out << "ENDSEC;\nEND-ISO-10303-21;\n";
    return out.str();
}

using korvane::bench::memory_figures;
using korvane::bench::quiet_logger;

// A generated model as read, with the text it was read from.
struct read_model {
    std::string text;
    std::unique_ptr<korvane::file> document;
};

// The model of that shape, read once per process.
korvane::file& model(int walls, int per_representation) {
    static std::map<std::pair<int, int>, read_model> models;
    read_model& slot = models[{walls, per_representation}];
    if (!slot.document) {
        korvane::test::search_geometry_plugins({"schema", "mappings/good"});
        slot.text = wall_model(walls, per_representation);
        slot.document = std::make_unique<korvane::file>(
            slot.text.data(), static_cast<int>(slot.text.size()), quiet_logger());
        if (slot.document->good() != korvane::file_open_status::opened) {
            throw std::runtime_error("the generated wall model does not open");
        }
    }
    return *slot.document;
}

// A fixed amount of arithmetic that the compiler cannot drop.
bool burn_cpu() {
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 200000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    benchmark::DoNotOptimize(x);
    return true;
}

std::unique_ptr<korvane::test::mesh_kernel> kernel(bool heavy) {
    korvane::test::mesh_kernel::options options;
    options.kinds = {tx::kinds::face, tx::kinds::shell, tx::kinds::solid,
                     tx::kinds::loop, tx::kinds::edge,  tx::kinds::extrusion};
    if (heavy) options.before_convert = [](const tx::item&) { return burn_cpu(); };
    return std::make_unique<korvane::test::mesh_kernel>("mesh", geom::settings{}, quiet_logger(),
                                                        options);
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// What one walk measured.
struct walk_figures {
    double elements = 0;
    double first_element_s = 0;
};

// One whole walk of `document` on `threads` threads.
walk_figures walk(korvane::file& document, bool heavy, int threads) {
    using clock = std::chrono::steady_clock;
    walk_figures figures;
    const auto start = clock::now();
    geom::iterator it(kernel(heavy), geom::settings{}, &document, threads, quiet_logger());
    if (!it.initialize()) throw std::runtime_error("the iterator has no element");
    benchmark::DoNotOptimize(it.get());
    figures.first_element_s = std::chrono::duration<double>(clock::now() - start).count();
    figures.elements = 1;
    while (it.next()) {
        benchmark::DoNotOptimize(it.get());
        figures.elements += 1;
    }
    return figures;
}

// A benchmark's arguments as the name of its memory pass, and back.
std::string pass_name(int walls, int per_representation, bool heavy, int threads) {
    return std::to_string(walls) + "," + std::to_string(per_representation) + "," +
           std::to_string(heavy ? 1 : 0) + "," + std::to_string(threads);
}

int walk_pass(const std::string& pass) {
    int walls = 0, per_representation = 0, heavy = 0, threads = 0;
    if (std::sscanf(pass.c_str(), "%d,%d,%d,%d", &walls, &per_representation, &heavy, &threads) !=
        4) {
        throw std::runtime_error("unknown pass " + pass);
    }
    // Read before the pass begins, so that the model is in the baseline.
    korvane::file& document = model(walls, per_representation);
    return korvane::bench::measure_in_this_process(
        [&] { return static_cast<std::uint64_t>(walk(document, heavy != 0, threads).elements); });
}

// Arguments: walls, products per representation, heavy (0 or 1), threads.
void BM_IteratorWalk(benchmark::State& state) {
    const int walls = static_cast<int>(state.range(0));
    const int per_representation = static_cast<int>(state.range(1));
    const bool heavy = state.range(2) != 0;
    const int threads = static_cast<int>(state.range(3));
    korvane::file& document = model(walls, per_representation);

    walk_figures total;
    double cpu = 0;
    double wall_clock = 0;
    for (auto _ : state) {
        const double cpu_before = cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        const walk_figures figures = walk(document, heavy, threads);
        wall_clock +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += cpu_seconds() - cpu_before;
        total.elements += figures.elements;
        total.first_element_s += figures.first_element_s;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["elements"] = benchmark::Counter(total.elements, benchmark::Counter::kIsRate);
    state.counters["first_element_ms"] = 1e3 * total.first_element_s / iterations;
    state.counters["cpu_per_wall"] = wall_clock > 0 ? cpu / wall_clock : 0;
    const memory_figures memory = korvane::bench::measure_in_own_process(
        pass_name(walls, per_representation, heavy, threads), "-");
    if (memory.peak_kb > 0) {
        state.counters["peak_rss_MB"] = memory.peak_kb / 1024.0;
        state.counters["walk_rss_MB"] = (memory.peak_kb - memory.baseline_kb) / 1024.0;
    }
}

void thread_counts(benchmark::internal::Benchmark* b) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const int walls : {2000, 20000}) {
        for (const int per_representation : {1, 100}) {
            for (const int heavy : {0, 1}) {
                for (const int threads : {1, 2, 4, 8}) {
                    if (threads <= cores) b->Args({walls, per_representation, heavy, threads});
                }
            }
        }
    }
}

BENCHMARK(BM_IteratorWalk)
    ->ArgNames({"walls", "per_rep", "heavy", "threads"})
    ->Apply(thread_counts)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

}  // namespace

int main(int argc, char** argv) {
    std::string pass;
    std::string path;
    if (korvane::bench::measure_pass_requested(argc, argv, pass, path)) return walk_pass(pass);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
