/*
 * Turns a geometry serializer name into its registry key, plugin id and plugin metadata.
 */
#include "geometry/conversion/geometry_serializer_names.h"

#include "geometry/conversion/global_locale_case.h"
#include "korvane/geometry/conversion/geometry_serializer_registry.h"

namespace korvane::serializers {

std::string geometry_serializer_key(const std::string& name) {
    std::string key = geom::lower_cased(name);
    // Unlike the document serializer key, the dot is added rather than removed.
    if (!key.empty() && key.front() != '.') key.insert(0, 1, '.');
    return key;
}

std::string geometry_serializer_plugin_id(const std::string& name) {
    // Only lower-cased: name '.GLB' gives 'geometry_.glb', while 'GLB' gives 'geometry_glb'.
    return "geometry_" + geom::lower_cased(name);
}

plugin::metadata geometry_serializer_plugin_metadata(const std::string& name) {
    plugin::metadata meta;
    meta.kind = plugin::geometry_serializer;
    meta.id = geometry_serializer_plugin_id(name);
    meta.format = geom::lower_cased(name);
    return meta;
}

}  // namespace korvane::serializers
