// Fuzz target: open the input lazily (written to a temporary file, as lazy
// indexing reads paths), then materialise every instance.
//
// Lazy indexing does not parse parameter lists, so an input whose data
// section a full load stops in (reading_stopped) may open lazily; otherwise
// the lazy document ends with the status of a full load of the same file.
// When both opened, the lazy document holds the same instances with the same
// values, text for text, and answers the same inverse references, those the
// instances hold; when only the lazy one opened, materialising every
// instance must still neither crash nor leak (the malformed list throws its
// korvane::exception to the access that parses it).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/document_texts.h"
#include "fuzz/fuzz_support.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/logger.h"
#include "tests/support/inverse_invariant.h"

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

    const bool stopped_in_data =
        full.good() == file_open_status::reading_stopped && lazy.good() == file_open_status::opened;
    fuzz::check(lazy.good() == full.good() || stopped_in_data,
                "lazy and full opening end with different statuses");
    if (lazy.good() != file_open_status::opened) return 0;
    if (stopped_in_data) {
        // The error the full load met is met again by the access that
        // parses that instance: its exception goes to the caller.
        try {
            fuzz::instance_texts(lazy);
        } catch (const exception&) {
        }
        return 0;
    }
    const auto lazy_texts = fuzz::instance_texts(lazy);
    fuzz::check(lazy_texts == fuzz::instance_texts(full),
                "lazy and full opening give different instances");
    // The inverse index holds exactly the references the instances hold,
    // lazily as in full.
    fuzz::check(test::check_inverse_invariant(lazy).empty(),
                "lazy inverse answers differ from the references held");
    fuzz::check(fuzz::inverse_texts(lazy) == fuzz::inverse_texts(full),
                "lazy and full opening give different inverse answers");
    return 0;
}
