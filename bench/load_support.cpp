#include "bench/load_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "bench/generated_model.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "parse/schema_plugin/schema_builder.h"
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

// Writes the model of `megabytes` to `path` and returns its instances. A
// file not written whole (a full disk) is removed, never left to be read as
// a smaller model.
std::uint64_t write_model(const fs::path& path, std::uint64_t megabytes) {
    model_writer writer;
    std::ofstream out(path, std::ios::binary);
    out << writer.make_file(megabytes << 20, "IFC4");
    if (!out.flush()) {
        out.close();
        std::error_code ignored;
        fs::remove(path, ignored);
        throw std::runtime_error("cannot write the generated model to " + path.string());
    }
    return static_cast<std::uint64_t>(writer.instances());
}

// The instances of a model the generator wrote: it starts each instance on
// a line of its own with "#", and no other line with it.
std::uint64_t count_generated_instances(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint64_t count = 0;
    char before = '\0';
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            if (block[i] == '#' && before == '\n') ++count;
            before = block[i];
        }
    }
    return count;
}

// The model kept in `folder`, written there by the first program that
// wants it. Written under a name of its own first and renamed when whole,
// so that a program running at the same time never reads half a model.
model_file kept_model(const fs::path& folder, std::uint64_t megabytes) {
    model_file m;
    m.path = folder / ("korvane_bench_" + std::to_string(megabytes) + "mb.ifc");
    if (fs::exists(m.path)) {
        m.instances = count_generated_instances(m.path);
    } else {
        fs::path partial = m.path;
        partial += "." + std::to_string(::getpid()) + ".partial";
        m.instances = write_model(partial, megabytes);
        fs::rename(partial, m.path);
    }
    m.bytes = fs::file_size(m.path);
    return m;
}

}  // namespace

fs::path temporary_model_path(const std::string& tag) {
    return fs::temp_directory_path() /
           ("korvane_bench_" + tag + "_" + std::to_string(::getpid()) + ".ifc");
}

std::uint64_t model_megabytes(std::uint64_t default_megabytes) {
    const char* size = std::getenv("KORVANE_BENCH_MODEL_MB");
    return size != nullptr ? std::strtoull(size, nullptr, 10) : default_megabytes;
}

int passes_for(std::uint64_t megabytes) {
    if (megabytes <= 50) return 5;
    return megabytes <= 150 ? 3 : 2;
}

const model_file& generated_model(const std::string& tag, std::uint64_t default_megabytes) {
    static const model_file model = [&] {
        const std::uint64_t megabytes = model_megabytes(default_megabytes);
        const char* folder = std::getenv("KORVANE_BENCH_MODEL_DIR");
        if (folder != nullptr && *folder != '\0') return kept_model(folder, megabytes);
        model_file m;
        m.path = temporary_model_path(tag);
        written_model_path() = m.path;
        m.instances = write_model(m.path, megabytes);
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

std::string read_bytes(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream in(path, std::ios::binary);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return bytes;
}

void bind_ifc4_schema() {
    static const std::unique_ptr<korvane::schema_definition> schema =
        korvane::schema_tables::build_schema(korvane::schema_tables::ifc4_table());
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
