// Throughput of the ISO 10303-21 lexer over each byte source, on about
// 110 MB of generated data-section text shaped like a building model
// (points, directions, loops, walls with GlobalIds and names, property
// values, relations), beside a plain memchr count of ";" over the same
// bytes. The input is made at run time; the paged source reads it from a
// temporary file with the document's pages (64 of 65536 bytes), the pushed
// source holds it as one page, as the document feeds a memory block.
//
// Scans measured: the value scan (every token classified and converted, as
// the attribute builder reads parameter lists; the pool is reset after each
// instance, as the streamer does), the structural scan (instance heads and
// keywords, values passed over, as the instance scan reads) and the
// semicolon count.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/generated_model.h"
#include "bench/lexer_sinks.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lexer/semicolon_counter.h"
#include "parse/document/reader/lexer/token_scan.h"

namespace {

using namespace korvane;
using bench::model_writer;
using bench::structure_sink;
using bench::value_sink;

constexpr std::size_t input_bytes = 110u << 20;

const std::string& input() {
    static const std::string made = model_writer().make(input_bytes);
    return made;
}

const std::string& input_file() {
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("korvane_bench_lexer_" + std::to_string(::getpid()) + ".ifc");
        std::ofstream(file, std::ios::binary) << input();
        std::atexit([] { std::filesystem::remove(input_file()); });
        return file.string();
    }();
    return path;
}

std::shared_ptr<full_buffer_impl> make(full_buffer_impl*) {
    return std::make_shared<full_buffer_impl>(input(), caller_fed_tag{});
}
std::shared_ptr<paged_file_impl> make(paged_file_impl*) {
    return std::make_shared<paged_file_impl>(input_file(), 65536, 64);
}
std::shared_ptr<pushed_sequential_impl> make(pushed_sequential_impl*) {
    auto source = std::make_shared<pushed_sequential_impl>();
    source->push_next_page(input());
    return source;
}

template <class Source, class Scan>
void run_over_input(benchmark::State& state, Scan&& scan) {
    using reader_type = file_reader<Source>;
    reader_type reader(make(static_cast<Source*>(nullptr)));
    logger log;
    spf_lexer<reader_type> lexer(&reader, log);
    for (auto _ : state) {
        reader.seek(0);
        benchmark::DoNotOptimize(scan(lexer));
        lexer.reset_pool();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input().size()));
}

template <class Source>
void value_scan(benchmark::State& state) {
    run_over_input<Source>(state, [](auto& lexer) {
        value_sink<typename std::decay_t<decltype(lexer)>::reader_type> sink;
        sink.lexer = &lexer;
        lexer.scan_tokens(sink);
        return sink.checksum;
    });
}

template <class Source>
void structure_scan(benchmark::State& state) {
    run_over_input<Source>(state, [](auto& lexer) {
        structure_sink<typename std::decay_t<decltype(lexer)>::reader_type> sink;
        sink.lexer = &lexer;
        lexer.scan_tokens(sink);
        return sink.checksum;
    });
}

template <class Source>
void semicolon_count(benchmark::State& state) {
    run_over_input<Source>(state, [](auto& lexer) { return impl::count_semicolons(lexer, false); });
}

// The bound below any tokenizer: memchr for ";" over the bytes in memory.
void memchr_semicolons(benchmark::State& state) {
    const std::string& bytes = input();
    for (auto _ : state) {
        std::size_t count = 0;
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        while ((
            p = static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(end - p))))) {
            ++count;
            ++p;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(memchr_semicolons)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(value_scan, full_buffer_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(value_scan, paged_file_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(value_scan, pushed_sequential_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(structure_scan, full_buffer_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(structure_scan, paged_file_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(structure_scan, pushed_sequential_impl)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK_TEMPLATE(semicolon_count, full_buffer_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(semicolon_count, paged_file_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(semicolon_count, pushed_sequential_impl)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
