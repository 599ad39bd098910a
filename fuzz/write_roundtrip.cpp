// Fuzz target: load a memory block, write the document, load what was
// written and compare.
//
// Whatever the input, a document that loaded (status opened) is written
// without an exception, what is written loads again with status opened, and
// the second document holds the same instances with the same values, text
// for text, as the first.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/document_texts.h"
#include "fuzz/fuzz_support.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/logger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    fuzz::bind_document_schemas();
    // The constructors take an int length.
    if (size > 1 << 20) return 0;
    logger log;
    fuzz::buffer_messages(log);
    const file first(data, static_cast<int>(size), log);
    if (first.good() != file_open_status::opened) return 0;
    std::ostringstream written;
    written << first;
    const std::string text = written.str();

    logger again_log;
    fuzz::buffer_messages(again_log);
    const file again(text.data(), static_cast<int>(text.size()), again_log);
    fuzz::check(again.good() == file_open_status::opened, "what was written does not load");
    fuzz::check(fuzz::instance_texts(first) == fuzz::instance_texts(again),
                "what was written loads other instances");
    return 0;
}
