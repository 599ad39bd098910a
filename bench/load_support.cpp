#include "bench/load_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "bench/generated_model.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "tests/schemas/schema_builder.h"
#include "tests/schemas/schema_tables.h"

namespace korvane::bench {

namespace fs = std::filesystem;

namespace {

// Set once generated_model wrote its file, so that remove_generated_model
// does not write one only to delete it.
std::optional<fs::path>& written_model_path() {
    static std::optional<fs::path> path;
    return path;
}

std::uint64_t megabytes_wanted(std::uint64_t default_megabytes) {
    const char* size = std::getenv("KORVANE_BENCH_MODEL_MB");
    return size != nullptr ? std::strtoull(size, nullptr, 10) : default_megabytes;
}

}  // namespace

fs::path temporary_model_path(const std::string& tag) {
    return fs::temp_directory_path() /
           ("korvane_bench_" + tag + "_" + std::to_string(::getpid()) + ".ifc");
}

const model_file& generated_model(const std::string& tag, std::uint64_t default_megabytes) {
    static const model_file model = [&] {
        model_file m;
        m.path = temporary_model_path(tag);
        written_model_path() = m.path;
        model_writer writer;
        std::ofstream(m.path, std::ios::binary)
            << writer.make_file(megabytes_wanted(default_megabytes) << 20, "IFC4");
        m.instances = static_cast<std::uint64_t>(writer.instances());
        m.bytes = fs::file_size(m.path);
        return m;
    }();
    return model;
}

void remove_generated_model() {
    if (!written_model_path()) return;
    std::error_code ignored;
    fs::remove(*written_model_path(), ignored);
}

void bind_ifc4_schema() {
    static const std::unique_ptr<korvane::schema_definition> schema =
        korvane::test::build_schema(korvane::test::schema_tables::ifc4_table());
}

korvane::logger& quiet_logger() {
    static korvane::logger log;  // writes nowhere
    return log;
}

std::uint64_t count_instances(const korvane::file& model) {
    std::uint64_t count = 0;
    for (auto it = model.begin(); it != model.end(); ++it) ++count;
    return count;
}

}  // namespace korvane::bench
