#pragma once

// The serializers of the test serializer plugins: small text formats whose
// output shows which plugin made the serializer and what it was given.

#include <string>

#include "korvane/geometry/conversion/document_serializer_registry.h"
#include "korvane/geometry/conversion/geometry_serializer.h"
#include "korvane/geometry/conversion/geometry_serializer_registry.h"
#include "korvane/geometry/conversion/stream_or_filename.h"

namespace korvane::test {

// Writes to the file named by the context's first text (to memory when it
// names none): at `write_header` the line "document <tag> <schema>", at
// `finalize` "instances <count>" (the schema and the count are those of the
// context's document; without one, "-" and 0).
class document_text_serializer : public geom::serializer {
  public:
    document_text_serializer(std::string tag, const serializers::document_serializer_context& c);

    bool ready() override;
    void write_header() override;
    void finalize() override;
    void set_length_unit(const std::string&, double) override {}

  private:
    std::string tag_;
    korvane::file* document_;
    stream_or_filename out_;
};

// The "ptxt" format: writes to the file named by the context's first text,
// or to memory when it names none. `write_header` writes "ptxt <second
// text>", each element written a line with its object_id, `finalize` "end".
class point_text_serializer : public geom::write_only_geometry_serializer {
  public:
    explicit point_text_serializer(const serializers::geometry_serializer_context& c);

    bool ready() override;
    void write_header() override;
    void finalize() override;
    void set_length_unit(const std::string&, double) override {}
    geom::settings_detail::IteratorOutputOptions element_form() const override;
    void write(const geom::triangulation_element* elem) override;
    void write(const geom::native_element* elem) override;
    void write(const geom::serialized_element* elem) override;

  private:
    void write_line(const std::string& line);

    std::string header_;
    stream_or_filename out_;
};

// The configure function of "ptxt": names the header's text when the caller
// left it empty and asks for a scale of 1 when none is set.
void configure_point_text(serializers::geometry_serializer_context& context);

}  // namespace korvane::test
