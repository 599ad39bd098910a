// Fuzz target: the instance streamer over a memory block, typed by the test
// schema.
//
// Properties checked beyond "no crash, no leak, no undefined behaviour, no
// exception out of the streamer, no endless reading":
// - the status is 0, 2 or 4, and 4 always comes with an error in the log;
// - every record handed out has the id and declaration of its tuple; at
//   most three header instances come first, with id 0;
// - the same bytes pushed as pages into an empty streamer, read between
//   the pages and then ended with an empty page, yield the same data
//   instances, the same status and the same messages;
// - with a type bypassed, no instance of it or of its subtypes is handed
//   out, and the bypassed ids are sorted.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/test_schemas.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "parse/document/storage/inverse_index.h"

namespace {

using namespace korvane;
using streamer = instance_streamer<file_reader<full_buffer_impl>>;

struct reading {
    // "#id=TYPE(values)" for each data instance handed out, in order.
    std::vector<std::string> instances;
    std::vector<const declaration*> types;
    file_open_status status = file_open_status::not_opened;
    // "severity code message" for each message logged, in order.
    std::vector<std::string> messages;
    std::size_t header_instances = 0;
};

// Messages kept as records, so that two readings compare without their
// time stamps.
void keep_messages(logger& log) { log.output_format(logger::format::stored); }

std::vector<std::string> messages_of(const logger& log) {
    std::vector<std::string> lines;
    for (const log_message& m : log.log_messages()) {
        lines.push_back(std::to_string(m.severity) + " " + m.code + " " + m.message);
    }
    return lines;
}

std::string render(const streamer::instance_record& record) {
    const auto& [id, decl, data] = record;
    fuzz::check(data != nullptr, "a record without instance data");
    fuzz::check(id == data->id(), "tuple id differs from the record's id");
    fuzz::check(decl == &data->declaration(), "tuple declaration differs from the record's");
    std::ostringstream text;
    text << '#' << id << '=' << decl->name_uc();
    data->to_string(text, true);
    return text.str();
}

// Header instances are typed by the built-in header section schema. (A
// data instance may be named #0, so the id does not tell them apart.)
bool is_header_instance(const streamer::instance_record& record) {
    const schema_definition* schema = std::get<1>(record)->schema();
    return schema != nullptr && schema->name() == "HEADER_SECTION_SCHEMA";
}

// Reads to the first empty result, adding to `result`. An instance takes at
// least one byte of input, so more results than bytes (and three header
// instances) would be a streamer that no longer advances.
void read_available(streamer& s, std::size_t size, reading& result, std::size_t& results) {
    while (auto record = s.read_instance()) {
        fuzz::check(++results <= size + 3, "the streamer does not advance");
        const std::string text = render(*record);
        const std::size_t id = std::get<0>(*record);
        if (is_header_instance(*record)) {
            fuzz::check(id == 0, "a header instance with an id");
            fuzz::check(result.instances.empty(), "a header instance after data instances");
            fuzz::check(++result.header_instances <= 3, "more than three header instances");
            continue;
        }
        result.instances.push_back(text);
        result.types.push_back(std::get<1>(*record));
    }
}

// What reading ended with: the status, checked, and what a loader does
// once reading ends.
void finish(streamer& s, reading& result, logger& log) {
    result.status = s.status();
    fuzz::check(result.status == file_open_status::opened ||
                    result.status == file_open_status::header_incomplete ||
                    result.status == file_open_status::reading_stopped,
                "a status the streamer never sets");
    if (result.status == file_open_status::reading_stopped) {
        fuzz::check(log.max_severity() == logger::severity::error,
                    "reading stopped without an error logged");
    }
    // What a loader does once reading ends.
    s.inverses().finalize();
    s.steal_instances();
    try {
        s.semicolon_count();
    } catch (const invalid_token_exception&) {
    }
    result.messages = messages_of(log);
}

reading read_all(streamer& s, std::size_t size, logger& log) {
    reading result;
    std::size_t results = 0;
    read_available(s, size, result, results);
    finish(s, result, log);
    return result;
}

reading read_block(const std::string& bytes) {
    logger log;
    keep_messages(log);
    streamer s(bytes.data(), static_cast<int>(bytes.size()), nullptr, log);
    return read_all(s, bytes.size(), log);
}

// Pages of 1 to 61 bytes, so that the header and the instances arrive cut
// anywhere, read between the pages; an empty page ends the input.
reading read_pushed(const std::string& bytes) {
    logger log;
    keep_messages(log);
    streamer s(nullptr, log);
    reading result;
    std::size_t results = 0;
    const std::size_t page = 1 + bytes.size() % 61;
    for (std::size_t at = 0; at < bytes.size(); at += page) {
        s.push_page(bytes.substr(at, page));
        read_available(s, bytes.size(), result, results);
    }
    s.push_page("");
    read_available(s, bytes.size(), result, results);
    finish(s, result, log);
    return result;
}

void check_bypassing(const std::string& bytes) {
    logger log;
    fuzz::buffer_messages(log);
    streamer s(bytes.data(), static_cast<int>(bytes.size()), nullptr, log);
    s.bypass_types({"IfcProduct"});
    s.resolve_references_in_place(true);
    s.yield_header_instances(false);
    const reading read = read_all(s, bytes.size(), log);
    const std::vector<unsigned>& bypassed = s.bypassed_instances();
    fuzz::check(std::is_sorted(bypassed.begin(), bypassed.end()), "bypassed ids not sorted");
    if (s.schema() == nullptr) return;
    const declaration& product = *s.schema()->declaration_by_name("IfcProduct");
    for (const declaration* type : read.types) {
        fuzz::check(!type->is(product), "an instance of a bypassed type was handed out");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::bind_test_schemas();
    // The streamer takes an int length.
    if (size > 1 << 20) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const reading block = read_block(bytes);
    const reading pushed = read_pushed(bytes);
    fuzz::check_equal(block.instances, pushed.instances,
                      "pushed pages yield other instances than the memory block");
    fuzz::check(block.status == pushed.status,
                "pushed pages end with another status than the memory block");
    fuzz::check_equal(block.messages, pushed.messages,
                      "pushed pages log other messages than the memory block");
    check_bypassing(bytes);
    return 0;
}
