/*
 * Makes a unique directory under the system temporary folder with mkdtemp and deletes it
 * recursively on destruction.
 */
#include "tests/support/temporary_directory.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace korvane::test {

temporary_directory::temporary_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in pattern in place, leaving the created path there.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory from " + pattern);
    }
    path_ = pattern;
}

temporary_directory::~temporary_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace korvane::test
