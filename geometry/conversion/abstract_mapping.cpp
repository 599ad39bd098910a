/*
 * Holds the settings and logger a mapping is built with; the logger is kept by pointer, so it must
 * outlive the mapping and its copies.
 */
#include "korvane/geometry/conversion/abstract_mapping.h"

namespace korvane::geom {

abstract_mapping::abstract_mapping(const geom::settings& settings_value, korvane::logger& log)
    : settings_(settings_value), logger_(&log) {}

abstract_mapping::abstract_mapping(const abstract_mapping& other) = default;

abstract_mapping::~abstract_mapping() = default;

}  // namespace korvane::geom
