#pragma once

#include <filesystem>

namespace korvane::test {

// Unpacks the gzip file `source` into a new file `target` (replaced when it
// exists). std::runtime_error naming `source` when it cannot be opened, is
// not gzip data, or is damaged or cut short; `target` may then hold part of
// the data.
void gunzip_file(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace korvane::test
