// Throughput of the instance streamer: about 110 MB of a generated IFC4
// file (the building-model mix of generated_model.h, with its header) read
// instance by instance into records, as the document's loader drives it
// (no header instances, references kept in their slots), over each byte
// source: the whole file in memory, the paged file (64 pages of 65536
// bytes, from a temporary file) and pushed pages (one page, as the document
// feeds a memory block). Records are dropped as they come, so the figures
// are those of reading, not of holding a model.
//
// In the same run, for comparison, the lexer alone over the same bytes in
// memory: the structural scan (what the instance scan reads) and the value
// scan (what the attribute builder reads).
//
// Each streaming benchmark reports bytes per second and instances per
// second; "messages" counts what the reads logged (0
// for a generated file that the schema reads whole).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/generated_model.h"
#include "bench/lexer_sinks.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lexer/token_scan.h"
#include "parse/document/reader/sources/file_reader_factory.h"
#include "parse/document/reader/streamer/instance_streamers.h"
#include "parse/schema_plugin/schema_builder.h"
#include "tests/schemas/schema_tables.h"

namespace {

using namespace korvane;

constexpr std::size_t input_bytes = 110u << 20;

struct generated_input {
    std::string text;
    int instances = 0;
};

const generated_input& input() {
    static const generated_input made = [] {
        bench::model_writer writer;
        generated_input result;
        result.text = writer.make_file(input_bytes, "IFC4");
        result.instances = writer.instances();
        return result;
    }();
    return made;
}

const std::string& input_file() {
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("korvane_bench_streamer_" + std::to_string(::getpid()) + ".ifc");
        std::ofstream(file, std::ios::binary) << input().text;
        std::atexit([] { std::filesystem::remove(input_file()); });
        return file.string();
    }();
    return path;
}

// The IFC4 schema, built in this process and bound under its name.
void bind_schema() {
    static const std::unique_ptr<schema_definition> schema =
        schema_tables::build_schema(schema_tables::ifc4_table());
}

file_reader<full_buffer_impl> make_reader(full_buffer_impl*) {
    return file_reader<full_buffer_impl>(
        std::make_shared<full_buffer_impl>(input().text, caller_fed_tag{}));
}
file_reader<paged_file_impl> make_reader(paged_file_impl*) {
    return impl::make_file_reader<paged_file_impl>(input_file());
}
file_reader<pushed_sequential_impl> make_reader(pushed_sequential_impl*) {
    auto reader = impl::make_file_reader<pushed_sequential_impl>();
    reader.source().push_next_page(input().text);
    return reader;
}

void report(benchmark::State& state, std::int64_t instances_per_pass) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input().text.size()));
    state.SetItemsProcessed(state.iterations() * instances_per_pass);
}

template <class Source>
void stream_instances(benchmark::State& state) {
    bind_schema();
    logger log;
    log.output_format(logger::format::stored);
    std::int64_t read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy of the bytes for each pass, outside the timing, as a
        // loader gets its input.
        auto reader = make_reader(static_cast<Source*>(nullptr));
        state.ResumeTiming();
        instance_streamer<file_reader<Source>> streamer(&reader, nullptr, log);
        streamer.yield_header_instances(false);
        streamer.resolve_references_in_place(true);
        read = 0;
        while (streamer) {
            auto result = streamer.read_instance();
            if (!result) break;
            ++read;
        }
        benchmark::DoNotOptimize(read);
    }
    report(state, read);
    state.counters["instances"] = static_cast<double>(read);
    state.counters["messages"] = static_cast<double>(log.log_messages().size());
}

template <class Sink>
void lexer_scan(benchmark::State& state) {
    using reader_type = file_reader<full_buffer_impl>;
    reader_type reader = make_reader(static_cast<full_buffer_impl*>(nullptr));
    logger log;
    spf_lexer<reader_type> lexer(&reader, log);
    for (auto _ : state) {
        reader.seek(0);
        Sink sink;
        sink.lexer = &lexer;
        lexer.scan_tokens(sink);
        benchmark::DoNotOptimize(sink.checksum);
        lexer.reset_pool();
    }
    report(state, input().instances);
}

void structure_scan(benchmark::State& state) {
    lexer_scan<bench::structure_sink<file_reader<full_buffer_impl>>>(state);
}
void value_scan(benchmark::State& state) {
    lexer_scan<bench::value_sink<file_reader<full_buffer_impl>>>(state);
}

BENCHMARK(structure_scan)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(value_scan)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(stream_instances, full_buffer_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(stream_instances, paged_file_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(stream_instances, pushed_sequential_impl)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
