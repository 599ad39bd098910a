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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "korvane/parse/file_reader.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/semicolon_counter.h"
#include "parse/document/token_scan.h"

namespace {

using namespace korvane;

constexpr std::size_t input_bytes = 110u << 20;

// Writes instances one after another with ids counting up and references to
// earlier ones.
class model_writer {
  public:
    std::string make(std::size_t size) {
        out_.reserve(size + 4096);
        out_ += "DATA;\n";
        while (out_.size() < size) instance();
        out_ += "ENDSEC;\nEND-ISO-10303-21;\n";
        return std::move(out_);
    }

  private:
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }

    std::string ref() { return "#" + std::to_string(id_ > 1 ? pick(1, id_ - 1) : 1); }

    std::string coordinate() {
        switch (pick(0, 3)) {
            case 0:
                return "0.";
            case 1:
                return std::to_string(pick(-5000, 5000)) + ".";
            default: {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.10g",
                              std::uniform_real_distribution<double>(-1e4, 1e4)(random_));
                std::string text(buffer);
                if (text.find('.') == std::string::npos && text.find('e') == std::string::npos)
                    text += '.';
                return text;
            }
        }
    }

    std::string global_id() {
        static const char alphabet[] =
            "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
        std::string text = "'";
        for (int i = 0; i < 22; ++i) text += alphabet[pick(0, 63)];
        return text + "'";
    }

    void instance() {
        const int id = ++id_;
        out_ += "#" + std::to_string(id) + "=";
        switch (pick(0, 9)) {
            case 0:
            case 1:
            case 2:
                out_ += "IFCCARTESIANPOINT((" + coordinate() + "," + coordinate() + "," +
                        coordinate() + "));";
                break;
            case 3:
                out_ += "IFCDIRECTION((1.,0.,0.));";
                break;
            case 4:
                out_ += "IFCPOLYLOOP((" + ref() + "," + ref() + "," + ref() + "," + ref() + "));";
                break;
            case 5:
                out_ += "IFCWALLSTANDARDCASE(" + global_id() + "," + ref() +
                        ",'Basic Wall:Interior - 138mm Partition (1-hr):" +
                        std::to_string(pick(100000, 999999)) + "',$,'Basic Wall:Interior'," +
                        ref() + "," + ref() + ",'" + std::to_string(pick(100000, 999999)) +
                        "',.NOTDEFINED.);";
                break;
            case 6:
                out_ += "IFCPROPERTYSINGLEVALUE('LoadBearing',$,IFCBOOLEAN(.F.),$);";
                break;
            case 7:
                out_ += "IFCRELDEFINESBYPROPERTIES(" + global_id() + "," + ref() + ",$,$,(" +
                        ref() + "," + ref() + "," + ref() + ")," + ref() + ");";
                break;
            case 8:
                out_ += "IFCSHAPEREPRESENTATION(" + ref() + ",'Body','Brep',(" + ref() + "));";
                break;
            default:
                out_ += "IFCPROPERTYSET(" + global_id() + "," + ref() +
                        ",'Pset_WallCommon','B\\X2\\00FC\\X0\\ro 2.14',(" + ref() + "," + ref() +
                        "));";
                break;
        }
        out_ += '\n';
    }

    std::mt19937 random_{7};
    std::string out_;
    int id_ = 0;
};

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

// Takes every value and folds it into a checksum; gives the pool back
// after every instance.
template <class Reader>
struct value_sink {
    static constexpr token_scan scan = token_scan::values;

    spf_lexer<Reader>* lexer = nullptr;
    std::uint64_t checksum = 0;

    bool visit_punctuation(std::size_t, char byte) {
        if (byte == ';') lexer->reset_pool();
        checksum += static_cast<std::uint8_t>(byte);
        return true;
    }
    bool visit_instance_name(std::size_t, std::int32_t id) {
        checksum += static_cast<std::uint64_t>(id);
        return true;
    }
    bool visit_keyword(std::size_t, std::string& text) { return take(text); }
    bool visit_string(std::string& text) { return take(text); }
    bool visit_binary(std::string& text) { return take(text); }
    bool visit_logical(char letter) {
        checksum += static_cast<std::uint8_t>(letter);
        return true;
    }
    bool visit_enumeration(std::size_t, std::string& text) { return take(text); }
    bool visit_integer(std::int64_t value) {
        checksum += static_cast<std::uint64_t>(value);
        return true;
    }
    bool visit_real(double value) {
        checksum += static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
        return true;
    }
    bool take(const std::string& text) {
        checksum += text.size();
        return true;
    }
};

// Takes instance heads and keywords; gives the pool back after every
// instance, as the streamer does.
template <class Reader>
struct structure_sink {
    static constexpr token_scan scan = token_scan::structure;

    spf_lexer<Reader>* lexer = nullptr;
    std::uint64_t checksum = 0;

    bool visit_punctuation(std::size_t offset, char byte) {
        if (byte == ';') lexer->reset_pool();
        checksum += offset;
        return true;
    }
    bool visit_instance_name(std::size_t, std::int32_t id) {
        checksum += static_cast<std::uint64_t>(id);
        return true;
    }
    bool visit_keyword(std::size_t, std::string& text) {
        checksum += text.size();
        return true;
    }
    bool visit_other(std::size_t offset) {
        checksum += offset;
        return true;
    }
};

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
BENCHMARK_TEMPLATE(structure_scan, pushed_sequential_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(semicolon_count, full_buffer_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(semicolon_count, paged_file_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(semicolon_count, pushed_sequential_impl)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
