#pragma once

// Inputs and small helpers the load benchmarks share: the generated model
// written to a temporary file, the IFC4 schema bound in this process, a
// logger that writes nowhere and the instance count of a loaded model.

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvane {
class file;
class logger;
}  // namespace korvane

namespace korvane::bench {

// A model on disk: its path, the instances written into it (0 where not
// known beforehand) and its size in bytes.
struct model_file {
    std::filesystem::path path;
    std::uint64_t instances = 0;
    std::uint64_t bytes = 0;
};

// "korvane_bench_<tag>_<pid>.ifc" in the temporary folder: distinct per
// program and per process, so benchmarks running at once do not collide.
std::filesystem::path temporary_model_path(const std::string& tag);

// The size of the generated model: KORVANE_BENCH_MODEL_MB megabytes, or
// `default_megabytes` when it is unset.
std::uint64_t model_megabytes(std::uint64_t default_megabytes);

// Timed passes per benchmark over a generated model of that many
// megabytes: 5 up to 50 MB, 3 up to 150 MB, 2 above, so that a run over
// the large model stays within minutes.
int passes_for(std::uint64_t megabytes);

// The building-model mix of generated_model.h with its IFC4 header,
// model_megabytes(default_megabytes) large, written on the first call to
// temporary_model_path(tag). Later calls return the same file whatever
// their arguments (one generated model per program).
//
// With KORVANE_BENCH_MODEL_DIR set, the model is kept in that folder as
// "korvane_bench_<megabytes>mb.ifc" instead, and a program that finds it
// there reads it rather than writing it again (the generator gives the
// same text for the same size), so that runs of several programs or
// thread counts generate each size once.
const model_file& generated_model(const std::string& tag, std::uint64_t default_megabytes);

// Removes the file generated_model wrote to the temporary folder, if it
// wrote one (a model kept in KORVANE_BENCH_MODEL_DIR stays).
void remove_generated_model();

// The whole file, read into memory.
std::string read_bytes(const std::filesystem::path& path);

// The IFC4 schema, built in this process and bound under its name once.
void bind_ifc4_schema();

// A logger that writes nowhere, shared by the whole program.
korvane::logger& quiet_logger();

// The instances of a loaded model, counted through its iterator.
std::uint64_t count_instances(const korvane::file& model);

}  // namespace korvane::bench
