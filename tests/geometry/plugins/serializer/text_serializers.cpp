/*
 * Implements the two test text serializers. Each sends its output through a stream_or_filename
 * that output_for chooses from the context's first text. Both fields of the document serializer
 * (its document and its output) and the point serializer's header text are read in their
 * constructors. ready reports the output's state, and every write goes through out_.stream.
 * configure_point_text only fills unset context fields.
 */
#include "tests/geometry/plugins/serializer/text_serializers.h"

#include <utility>

#include "korvane/geometry/conversion/element.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"

namespace korvane::test {

namespace {

stream_or_filename output_for(const std::string& filename) {
    // An empty name gives a default-constructed output instead of a file.
    return filename.empty() ? stream_or_filename() : stream_or_filename(filename);
}

}  // namespace

document_text_serializer::document_text_serializer(
    std::string tag, const serializers::document_serializer_context& c)
    : tag_(std::move(tag)), document_(c.document), out_(output_for(c.plugin_text_1)) {}

bool document_text_serializer::ready() { return out_.is_ready(); }

void document_text_serializer::write_header() {
    *out_.stream << "document " << tag_ << " "
                 << (document_ ? document_->schema().name() : std::string("-")) << "\n";
}

void document_text_serializer::finalize() {
    std::size_t count = 0;
    // Counts by walking the document's iterator range. Without a document the count stays 0.
    if (document_) {
        for (auto it = document_->begin(); it != document_->end(); ++it) ++count;
    }
    *out_.stream << "instances " << count << "\n";
    out_.stream->flush();
}

point_text_serializer::point_text_serializer(const serializers::geometry_serializer_context& c)
    : write_only_geometry_serializer(geom::settings(), nullptr),
      header_(c.plugin_text_2),
      out_(output_for(c.plugin_text_1)) {}

bool point_text_serializer::ready() { return out_.is_ready(); }

void point_text_serializer::write_header() { write_line("ptxt " + header_); }

void point_text_serializer::finalize() {
    write_line("end");
    out_.stream->flush();
}

geom::settings_detail::IteratorOutputOptions point_text_serializer::element_form() const {
    // Asks for triangulated elements. Each write overload prints only the element's object_id.
    return geom::settings_detail::TRIANGULATED;
}

void point_text_serializer::write(const geom::triangulation_element* elem) {
    write_line(object_id(elem));
}

void point_text_serializer::write(const geom::native_element* elem) { write_line(object_id(elem)); }

void point_text_serializer::write(const geom::serialized_element* elem) {
    write_line(object_id(elem));
}

void point_text_serializer::write_line(const std::string& line) { *out_.stream << line << "\n"; }

void configure_point_text(serializers::geometry_serializer_context& context) {
    if (context.plugin_text_2.empty()) context.plugin_text_2 = "points";
    // A plugin_number_1 of 0 is treated as unset and replaced by 1.
    if (context.plugin_number_1 == 0) context.plugin_number_1 = 1;
}

}  // namespace korvane::test
