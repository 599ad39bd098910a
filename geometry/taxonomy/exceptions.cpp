/*
 * Gives the library's exception types out-of-line destructors and their messages. The
 * not-implemented and not-supported errors return a fixed text from what(); the geometry and
 * topology errors carry their text in std::runtime_error.
 */
#include "korvane/geometry/taxonomy/exceptions.h"

namespace korvane {

not_implemented_error::~not_implemented_error() = default;

const char* not_implemented_error::what() const noexcept { return "Not implemented."; }

not_supported_error::~not_supported_error() = default;

const char* not_supported_error::what() const noexcept { return "Not supported."; }

namespace geom {

geometry_exception::geometry_exception(const std::string& message) : std::runtime_error(message) {}

geometry_exception::~geometry_exception() = default;

// Always carries the same message; the face count is not included.
too_many_faces_exception::too_many_faces_exception()
    : geometry_exception("Too many faces for operation") {}

too_many_faces_exception::~too_many_faces_exception() = default;

namespace taxonomy {

// Used when no specific message is given.
topology_error::topology_error() : std::runtime_error("Generic topology error") {}

topology_error::topology_error(const char* message) : std::runtime_error(message) {}

topology_error::~topology_error() = default;

}  // namespace taxonomy
}  // namespace geom
}  // namespace korvane
