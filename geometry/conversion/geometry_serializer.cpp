/*
 * Base behaviour for geometry serializers: it picks the logger, ignores extra settings, and names
 * each element by the first enabled naming setting. The write-only variant refuses every read.
 */
#include "korvane/geometry/conversion/geometry_serializer.h"

#include <stdexcept>
#include <string>

#include "korvane/geometry/conversion/element.h"

namespace korvane::geom {

namespace {

// An unset optional counts as off.
bool is_on(const boost::optional<bool>& setting) { return setting && *setting; }

}  // namespace

geometry_serializer::geometry_serializer(const geom::settings& settings_value, korvane::logger* log)
    : serializer(log ? *log : korvane::logger::root()), settings_(settings_value) {}

geometry_serializer::~geometry_serializer() = default;

void geometry_serializer::setExtras(const std::string&, const std::string&) {}
void geometry_serializer::setExtras(const std::string&, const std::vector<std::string>&) {}
void geometry_serializer::setExtras(const std::string&, int) {}
void geometry_serializer::setExtras(const std::string&, double) {}

// The order decides: guid over name over step id, else unique_id. Id 42 with only step ids on
// gives 'id-42'.
std::string geometry_serializer::object_id(const element* elem) {
    if (is_on(settings_.use_element_guids)) return elem->guid;
    if (is_on(settings_.use_element_names)) return elem->name;
    if (is_on(settings_.use_element_step_ids)) return "id-" + std::to_string(elem->id);
    return elem->unique_id;
}

write_only_geometry_serializer::write_only_geometry_serializer(const geom::settings& settings_value,
                                                               korvane::logger* log)
    : geometry_serializer(settings_value, log) {}

write_only_geometry_serializer::~write_only_geometry_serializer() = default;

element* write_only_geometry_serializer::read(korvane::file&, const std::string&,
                                              const std::string&, read_type) {
    // Always throws, whatever the arguments.
    throw std::runtime_error("Not supported");
}

}  // namespace korvane::geom
