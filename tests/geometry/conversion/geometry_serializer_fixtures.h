#pragma once

// What the geometry serializer tests share: a serializer that writes nothing
// and remembers which binding made it and the context it was made with.

#include <string>
#include <utility>

#include "korvane/geometry/conversion/geometry_serializer.h"
#include "korvane/geometry/conversion/geometry_serializer_registry.h"

namespace korvane::test {

class tagged_serializer : public geom::write_only_geometry_serializer {
  public:
    explicit tagged_serializer(const geom::settings& s = geom::settings(),
                               korvane::logger* log = nullptr, std::string maker = "",
                               serializers::geometry_serializer_context context_given = {})
        : write_only_geometry_serializer(s, log),
          made_by(std::move(maker)),
          context(std::move(context_given)) {}

    bool ready() override { return true; }
    void write_header() override {}
    void finalize() override {}
    void set_length_unit(const std::string&, double) override {}
    geom::settings_detail::IteratorOutputOptions element_form() const override {
        return geom::settings_detail::TRIANGULATED;
    }
    void write(const geom::triangulation_element*) override {}
    void write(const geom::native_element*) override {}
    void write(const geom::serialized_element*) override {}

    std::string made_by;
    serializers::geometry_serializer_context context;
};

}  // namespace korvane::test
