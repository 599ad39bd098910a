// Speed of the byte sources and the string-literal decoder on input shaped
// like the string literals of a building model: GlobalIds, short names,
// longer descriptions, some with escapes and raw UTF-8. The input is made at
// run time; the paged source reads it from a temporary file with the
// document's pages (64 of 65536 bytes).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "korvane/parse/character_decoder.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/logger.h"

namespace {

using namespace korvane;

// About 16 MiB of literals separated by commas, and the offset just after
// each opening quote.
struct literal_input {
    std::string bytes;
    std::vector<std::uint64_t> starts;
};

// Built once, on the first call, and shared by every benchmark and every byte source, so all of
// them decode the same bytes.
const literal_input& input() {
    static const literal_input made = [] {
        const std::vector<std::string> literals{
            "'2O2Fr$t4X7Zf8NOew3FLOH'",
            "'Basic Wall:Interior - 138mm Partition (1-hr):312445'",
            "'Wall-001'",
            "''",
            "'Stahlbeton C30/37, Sichtbeton glatt'",
            "'B\xc3\xbcro 2.14 \xe2\x80\x93 Nordfl\xc3\xbcgel'",
            "'\\X2\\00C4\\X0\\u\\X2\\00DF\\X0\\ere Schicht'",
            "'It''s a \\\\ path\\X\\E9 with escapes'",
            "'Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
            "tempor incididunt ut labore et dolore magna aliqua.'",
        };
        // The fixed seed gives the same order of picks in every run, so the figures of different
        // runs and sources compare.
        std::mt19937 generator(1);
        std::uniform_int_distribution<std::size_t> pick(0, literals.size() - 1);
        literal_input out;
        // The loop stops once the size reaches 16 MiB (16 << 20 = 16,777,216 bytes), so the last
        // literal and its comma may take the input a little past it.
        while (out.bytes.size() < (16u << 20)) {
            // The offset is taken before the literal is appended, so it lands just past its
            // opening quote: the first literal gets offset 1, and after "'Wall-001'," (11 bytes)
            // the next one gets 12.
            out.starts.push_back(out.bytes.size() + 1);
            out.bytes += literals[pick(generator)];
            out.bytes += ',';
        }
        return out;
    }();
    return made;
}

// Written once per process; the process id in the name keeps runs that overlap from sharing a
// file.
const std::string& input_file() {
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("korvane_bench_literals_" + std::to_string(::getpid()) + ".bin");
        std::ofstream(file, std::ios::binary) << input().bytes;
        // The handler calls input_file() again, which by then only returns the path already built,
        // so the file is removed at exit.
        std::atexit([] { std::filesystem::remove(input_file()); });
        return file.string();
    }();
    return path;
}

// The overloads are chosen by the type of a null pointer; each call makes a new source over the
// same input.
std::shared_ptr<full_buffer_impl> make(full_buffer_impl*) {
    return std::make_shared<full_buffer_impl>(input().bytes, caller_fed_tag{});
}
std::shared_ptr<paged_file_impl> make(paged_file_impl*) {
    // The document's page layout: pages of 65536 bytes, 64 of them.
    return std::make_shared<paged_file_impl>(input_file(), 65536, 64);
}
std::shared_ptr<pushed_sequential_impl> make(pushed_sequential_impl*) {
    auto source = std::make_shared<pushed_sequential_impl>();
    // The whole input is pushed as one page, so reading never waits for another push.
    source->push_next_page(input().bytes);
    return source;
}

template <class Source>
void decode_literals(benchmark::State& state) {
    // One reader and decoder serve every pass; each literal is reached by seeking, not by reading
    // the commas between literals.
    file_reader<Source> reader(make(static_cast<Source*>(nullptr)));
    logger log;
    character_decoder<file_reader<Source>> decoder(&reader, log);
    std::string text;
    for (auto _ : state) {
        for (const std::uint64_t start : input().starts) {
            reader.seek(start);
            // The same string is passed to every call, so its storage can be reused from one
            // literal to the next.
            decoder.decode_string_literal(text);
            benchmark::DoNotOptimize(text.data());
        }
    }
    // Throughput counts the whole input per pass, quotes and commas included, and items count
    // literals.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input().bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * input().starts.size()));
}

template <class Source>
void skip_literals(benchmark::State& state) {
    file_reader<Source> reader(make(static_cast<Source*>(nullptr)));
    logger log;
    character_decoder<file_reader<Source>> decoder(&reader, log);
    for (auto _ : state) {
        for (const std::uint64_t start : input().starts) {
            reader.seek(start);
            // The same walk over the literals without producing text, to set beside
            // decode_literals.
            decoder.skip_string_literal();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input().bytes.size()));
}

// One byte at a time through peek and increment: the slowest way a reader
// can be used.
template <class Source>
void peek_every_byte(benchmark::State& state) {
    file_reader<Source> reader(make(static_cast<Source*>(nullptr)));
    for (auto _ : state) {
        // Each pass rewinds to the start and ends when the position reaches the reader's size.
        reader.seek(0);
        std::uint64_t sum = 0;
        while (reader.position() < reader.size()) {
            sum += reader.peek();
            reader.increment();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input().bytes.size()));
}

// Each of the three measures runs over the in-memory, paged and pushed sources.
BENCHMARK_TEMPLATE(decode_literals, full_buffer_impl);
BENCHMARK_TEMPLATE(decode_literals, paged_file_impl);
BENCHMARK_TEMPLATE(decode_literals, pushed_sequential_impl);
BENCHMARK_TEMPLATE(skip_literals, full_buffer_impl);
BENCHMARK_TEMPLATE(skip_literals, paged_file_impl);
BENCHMARK_TEMPLATE(skip_literals, pushed_sequential_impl);
BENCHMARK_TEMPLATE(peek_every_byte, full_buffer_impl);
BENCHMARK_TEMPLATE(peek_every_byte, paged_file_impl);
BENCHMARK_TEMPLATE(peek_every_byte, pushed_sequential_impl);

}  // namespace

BENCHMARK_MAIN();
