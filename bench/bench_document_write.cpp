// Writing a loaded model as an ISO 10303-21 file (operator<< of the
// document): into a file in the temporary folder, into a stream that
// discards what it gets (formatting alone), and, to tell what the file
// system costs, into /dev/null and a file in /dev/shm (memory) through the
// same file stream.
//
// The input is the building-model mix of generated_model.h with its header
// (default about 110 MB; KORVANE_BENCH_MODEL_MB changes it), written to a
// temporary file and loaded once against the IFC4 schema built in this
// process; only the writing is timed.
//
// Beside them, a memchr scan for ";" over the bytes written, held in memory:
// the speed of light both passes are compared with. It runs first.
//
// Reported per benchmark: bytes_per_second (bytes written), instances/s,
// the size written and memchr_ratio (how many times slower than the memchr
// scan; both in processor time, so other work on the machine does not
// count, and the writing's system time for the file counts too), and
// system_ms, the part of a pass's processor time spent in the kernel.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

#include "bench/generated_model.h"
#include "bench/load_support.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "parse/schema_plugin/schema_builder.h"
#include "tests/schemas/schema_tables.h"

namespace {

namespace fs = std::filesystem;

fs::path temporary_path(const std::string& stem) {
    return fs::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".ifc");
}

using korvane::bench::quiet_logger;

struct loaded_model {
    std::unique_ptr<korvane::file> document;
    std::uint64_t instances = 0;
};

// The generated model, loaded once; its input file is removed at once.
const loaded_model& model() {
    static const loaded_model loaded = [] {
        static const std::unique_ptr<korvane::schema_definition> schema =
            korvane::schema_tables::build_schema(korvane::schema_tables::ifc4_table());
        const char* size = std::getenv("KORVANE_BENCH_MODEL_MB");
        const std::uint64_t megabytes = size != nullptr ? std::strtoull(size, nullptr, 10) : 110;
        const fs::path input = temporary_path("korvane_bench_write_input");
        korvane::bench::model_writer writer;
        std::ofstream(input, std::ios::binary) << writer.make_file(megabytes << 20, "IFC4");
        loaded_model result;
        result.document = std::make_unique<korvane::file>(
            input.string(), korvane::filetype::step_physical_file, true, quiet_logger());
        fs::remove(input);
        if (!result.document->good()) throw std::runtime_error("load failed");
        for (auto it = result.document->begin(); it != result.document->end(); ++it) {
            ++result.instances;
        }
        return result;
    }();
    return loaded;
}

// Counts what it is given and keeps nothing.
class counting_buffer : public std::streambuf {
  public:
    std::uint64_t count() const { return count_; }

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) ++count_;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count_ += static_cast<std::uint64_t>(n);
        return n;
    }

  private:
    std::uint64_t count_ = 0;
};

// Processor time of this process (writing runs on one thread).
double processor_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// System time of this process: what the kernel spends on its behalf (the
// copies into the file's pages), part of processor_seconds().
double system_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
}

// Bytes per second of the memchr scan, once it ran.
double memchr_rate = 0;

void report(benchmark::State& state, std::uint64_t bytes, double seconds, double system = 0) {
    const loaded_model& m = model();
    state.counters["system_ms"] = system * 1e3 / static_cast<double>(state.iterations());
    const double rate =
        static_cast<double>(bytes) * static_cast<double>(state.iterations()) / seconds;
    if (memchr_rate > 0) state.counters["memchr_ratio"] = memchr_rate / rate;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) *
                            static_cast<std::int64_t>(state.iterations()));
    state.counters["instances/s"] = benchmark::Counter(
        static_cast<double>(m.instances) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["instances"] = static_cast<double>(m.instances);
    state.counters["written_MB"] = static_cast<double>(bytes) / 1e6;
}

// The model as written, in memory.
std::string written_bytes() {
    std::ostringstream out;
    out << *model().document;
    return std::move(out).str();
}

void BM_memchr_semicolons(benchmark::State& state) {
    const std::string bytes = written_bytes();
    std::uint64_t semicolons = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double start = processor_seconds();
        semicolons = 0;
        const char* at = bytes.data();
        const char* const end = at + bytes.size();
        while ((at = static_cast<const char*>(std::memchr(at, ';', end - at))) != nullptr) {
            ++semicolons;
            ++at;
        }
        benchmark::DoNotOptimize(semicolons);
        seconds += processor_seconds() - start;
    }
    memchr_rate =
        static_cast<double>(bytes.size()) * static_cast<double>(state.iterations()) / seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) *
                            static_cast<std::int64_t>(state.iterations()));
    state.counters["semicolons"] = static_cast<double>(semicolons);
}

// The size of the model as written, counted once.
std::uint64_t written_size() {
    static const std::uint64_t size = [] {
        counting_buffer buffer;
        std::ostream out(&buffer);
        out << *model().document;
        return buffer.count();
    }();
    return size;
}

// Writes the document into `output` once per iteration; a regular file
// is removed after each.
void write_to(benchmark::State& state, const fs::path& output) {
    const loaded_model& m = model();
    std::uint64_t bytes = 0;
    double seconds = 0;
    double system = 0;
    for (auto _ : state) {
        const double start = processor_seconds();
        const double system_start = system_seconds();
        {
            std::ofstream out(output, std::ios::binary);
            out << *m.document;
        }
        seconds += processor_seconds() - start;
        system += system_seconds() - system_start;
        state.PauseTiming();
        bytes = written_size();
        if (fs::is_regular_file(output)) fs::remove(output);
        state.ResumeTiming();
    }
    report(state, bytes, seconds, system);
}

void BM_write_to_file(benchmark::State& state) {
    write_to(state, temporary_path("korvane_bench_write_output"));
}

// The same without a file system behind the stream: what the file costs
// beyond the writing itself.
void BM_write_to_null_device(benchmark::State& state) { write_to(state, "/dev/null"); }

// A file in memory (tmpfs), where there is one.
void BM_write_to_memory_file(benchmark::State& state) {
    const fs::path folder = "/dev/shm";
    if (!fs::is_directory(folder)) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    write_to(state, folder / temporary_path("korvane_bench_write_output").filename());
}

void BM_write_formatting_only(benchmark::State& state) {
    const loaded_model& m = model();
    std::uint64_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double start = processor_seconds();
        counting_buffer buffer;
        std::ostream out(&buffer);
        out << *m.document;
        bytes = buffer.count();
        seconds += processor_seconds() - start;
    }
    report(state, bytes, seconds);
}

BENCHMARK(BM_memchr_semicolons)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_write_to_file)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_write_formatting_only)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_write_to_null_device)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_write_to_memory_file)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
