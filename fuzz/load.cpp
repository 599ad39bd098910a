// Fuzz target: a full load of a memory block into a document
// (korvane::file(const void*, int, logger&)), typed by the test schema
// (under the names the test files give) or by the IFC4 schema generated
// from its EXPRESS text, whichever FILE_SCHEMA names.
//
// Properties checked beyond "no crash, no leak, no undefined behaviour, no
// exception out of the constructor, no endless reading":
// - the status is one a load sets (opened, open_failed, header_incomplete,
//   schema_unavailable, reading_stopped), open_failed only for empty input;
// - schema_unavailable and reading_stopped always come with a logged error;
// - every instance the document iterates renders as text, with its own id,
//   and no two share an id;
// - the same bytes loaded through the stream constructor give the same
//   status and the same instances.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/document_texts.h"
#include "fuzz/fuzz_support.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/logger.h"
#include "tests/support/inverse_invariant.h"

namespace {

using namespace korvane;

struct loaded {
    file_open_status status;
    // "#id=TYPE(values)" of every instance, in iteration order.
    std::vector<std::string> instances;
};

loaded describe(const file& model, const logger& log, std::size_t size) {
    loaded result;
    result.status = model.good();
    switch (result.status) {
        case file_open_status::opened:
        case file_open_status::header_incomplete:
            break;
        case file_open_status::open_failed:
            fuzz::check(size == 0, "open_failed for input that is not empty");
            break;
        case file_open_status::schema_unavailable:
        case file_open_status::reading_stopped:
            fuzz::check(log.max_severity() == logger::severity::error,
                        "a failed load without an error logged");
            break;
        default:
            fuzz::fail("a status a load never sets");
    }
    std::set<unsigned> ids;
    for (auto it = model.begin(); it != model.end(); ++it) {
        const auto [id, instance] = *it;
        fuzz::check(static_cast<bool>(instance), "an expired instance in the document");
        fuzz::check(instance.id() == id, "an instance filed under another id");
        fuzz::check(ids.insert(id).second, "two instances with one id");
        std::ostringstream text;
        instance.to_string(text, true);
        result.instances.push_back(text.str());
    }
    fuzz::check(test::check_inverse_invariant(model).empty(),
                "inverse answers differ from the references held");
    return result;
}

loaded load_block(const std::string& bytes) {
    logger log;
    fuzz::buffer_messages(log);
    const file model(bytes.data(), static_cast<int>(bytes.size()), log);
    return describe(model, log, bytes.size());
}

loaded load_stream(const std::string& bytes) {
    logger log;
    fuzz::buffer_messages(log);
    std::istringstream stream(bytes);
    const file model(stream, static_cast<int>(bytes.size()), log);
    return describe(model, log, bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::bind_document_schemas();
    // The constructors take an int length.
    if (size > 1 << 20) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const loaded block = load_block(bytes);
    const loaded stream = load_stream(bytes);
    fuzz::check(block.status == stream.status,
                "the stream and the memory block load with different statuses");
    fuzz::check(block.instances == stream.instances,
                "the stream and the memory block load different instances");
    return 0;
}
