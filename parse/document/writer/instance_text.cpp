// Instances as ISO 10303-21 text: the attribute list of one record, and a
// whole instance through its handle (members of the instance model that the
// writer defines). The text is formatted by the value writer (value_text.h)
// into a buffer that reaches the stream in one piece.

#include <ostream>
#include <string>

#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/writer/value_text.h"

namespace korvane {

namespace {

// Formats with `format` into a buffer and hands it to the stream; when
// formatting fails, the text made before the failure still reaches the
// stream, as if it had been written piece by piece.
template <typename Format>
void write_formatted(std::ostream& out, bool upper, Format&& format) {
    impl::use_classic_locale(out);
    impl::text_buffer text;
    const impl::spf_value_writer writer(text, upper);
    try {
        format(writer);
    } catch (...) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        throw;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

void instance_data::to_string(std::ostream& out, bool upper) const {
    write_formatted(out, upper,
                    [this](const impl::spf_value_writer& writer) { writer.attribute_list(*this); });
}

}  // namespace korvane

namespace express {

void base::to_string(std::ostream& out, bool upper) const {
    const korvane::instance_data& record = *data();
    korvane::write_formatted(out, upper, [&record](const korvane::impl::spf_value_writer& writer) {
        writer.instance(record);
    });
}

}  // namespace express
