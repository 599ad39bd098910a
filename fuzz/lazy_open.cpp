// Fuzz target: open the input lazily (written to a temporary file, as lazy
// indexing reads paths), then materialise every instance.
//
// The lazy document ends with the status of a full load of the same file,
// and, when both opened, holds the same instances with the same values,
// text for text.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/document_texts.h"
#include "fuzz/fuzz_support.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/logger.h"

namespace {

// A file of this process's own, rewritten for every input and removed at
// exit.
const std::string& input_path() {
    static const std::string path = [] {
        std::string p = "/tmp/korvane_fuzz_lazy_" + std::to_string(::getpid()) + ".ifc";
        std::atexit([] { std::remove(input_path().c_str()); });
        return p;
    }();
    return path;
}

void write_input(const std::uint8_t* data, std::size_t size) {
    std::FILE* out = std::fopen(input_path().c_str(), "wb");
    if (out == nullptr) korvane::fuzz::fail("cannot write the input file");
    const bool written = std::fwrite(data, 1, size, out) == size;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) korvane::fuzz::fail("cannot write the input file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    fuzz::bind_document_schemas();
    write_input(data, size);

    logger lazy_log;
    fuzz::buffer_messages(lazy_log);
    file lazy(uninitialized_tag{}, lazy_log);
    lazy.lazy_loading(true);
    lazy.initialize(input_path(), filetype::step_physical_file, true);

    logger full_log;
    fuzz::buffer_messages(full_log);
    const file full(input_path(), filetype::step_physical_file, true, full_log);

    fuzz::check(lazy.good() == full.good(), "lazy and full opening end with different statuses");
    if (lazy.good() != file_open_status::opened) return 0;
    fuzz::check(fuzz::instance_texts(lazy) == fuzz::instance_texts(full),
                "lazy and full opening give different instances");
    return 0;
}
