#pragma once

// The base of geometry serializer plugins, which write geometry elements in
// an output format and, some of them, read elements back.

#include <string>
#include <vector>

#include "korvane/geometry/conversion/serializer.h"
#include "korvane/geometry/conversion/settings_parsers.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"

namespace korvane {
class file;
}

namespace korvane::geom {

class element;
class native_element;
class serialized_element;
class triangulation_element;

// A serializer of geometry elements, with its own copy of the geometry
// settings taken at construction.
//
// The order of the virtual operations is part of the plugin interface: those
// of `serializer`, the four `setExtras` overloads, the four element
// operations, `read`, `object_id`. The library calls none of them; hosts
// drive serializers through them.
//
// Thread safety: a serializer is used by one thread at a time.
class KORVANE_GEOMETRY_API geometry_serializer : public serializer {
  public:
    // What `read` rebuilds: the form of the element it returns.
    enum class read_type { triangulation, native, serialization };

    // A null logger stands for the root logger; a given one must outlive the
    // serializer.
    geometry_serializer(const geom::settings& settings_value, korvane::logger* log);
    geometry_serializer(const geometry_serializer&) = default;
    geometry_serializer& operator=(const geometry_serializer&) = default;
    ~geometry_serializer() override;

    // Options named by the host that a serializer may understand; the base
    // ignores them all.
    virtual void setExtras(const std::string& key, const std::string& value);
    virtual void setExtras(const std::string& key, const std::vector<std::string>& values);
    virtual void setExtras(const std::string& key, int value);
    virtual void setExtras(const std::string& key, double value);

    // The form of element the serializer writes: a host asks the iterator for
    // that form and hands each element to the matching `write`.
    virtual settings_detail::IteratorOutputOptions element_form() const = 0;
    virtual void write(const triangulation_element* elem) = 0;
    virtual void write(const native_element* elem) = 0;
    virtual void write(const serialized_element* elem) = 0;

    // Rebuilds from what the serializer wrote the element of the product with
    // the GlobalId `guid` and the representation `representation_id`, in
    // `model`. The caller owns the element returned.
    virtual element* read(korvane::file& model, const std::string& guid,
                          const std::string& representation_id, read_type form) = 0;

    // The identifier the output gives an element (not null), by the first of
    // these settings that is present and true: `use-element-guids` (the
    // GlobalId), `use-element-names` (the name), `use-element-step-ids` ("id-"
    // and the product id in decimal); with none, the element's unique id.
    virtual std::string object_id(const element* elem);

    const geom::settings& settings() const { return settings_; }
    geom::settings& settings() { return settings_; }

  private:
    geom::settings settings_;
};

// A geometry serializer that cannot read back: `read` throws
// std::runtime_error "Not supported".
class KORVANE_GEOMETRY_API write_only_geometry_serializer : public geometry_serializer {
  public:
    write_only_geometry_serializer(const geom::settings& settings_value, korvane::logger* log);
    write_only_geometry_serializer(const write_only_geometry_serializer&) = default;
    write_only_geometry_serializer(write_only_geometry_serializer&&) = default;
    write_only_geometry_serializer& operator=(const write_only_geometry_serializer&) = default;
    ~write_only_geometry_serializer() override;

    element* read(korvane::file& model, const std::string& guid,
                  const std::string& representation_id, read_type form) override;
};

}  // namespace korvane::geom
