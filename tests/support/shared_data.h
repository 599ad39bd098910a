#pragma once

#include <filesystem>
#include <string>

namespace korvane::test {

// Whether the test tree built the schema plugin of the published schema
// `schema` (e.g. "IFC4"): a build may leave some out.
bool has_ifc_schema_plugin(const std::string& schema);

// The path of the shared data file `name`, ready to be read: a gzip file is
// unpacked into `folder` first (named without its ".gz"), any other file is
// used where it lies.
std::filesystem::path readable_shared_file(const std::string& name,
                                           const std::filesystem::path& folder);

}  // namespace korvane::test
