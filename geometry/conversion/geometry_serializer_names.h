#pragma once

#include <string>

namespace korvane::serializers {

// The registry key of a geometry serializer's name or extension: lower-cased
// with the global locale, with a leading "." put in front when it has none;
// empty stays empty ('GLB', 'glb' and '.Glb' all give '.glb').
std::string geometry_serializer_key(const std::string& name);

// "geometry_" followed by the lower-cased name ("geometry_" alone for an
// empty one); no "." is added or removed: a geometry serializer plugin's id.
std::string geometry_serializer_plugin_id(const std::string& name);

}  // namespace korvane::serializers
