#include "korvane/geometry/conversion/geometry_serializer_registry.h"

#include "geometry/conversion/named_plugin_searches.h"

namespace korvane::serializers {

// The one place where a look-up that finds no entry asks for a plugin. The
// look-ups are const, but loading binds into this registry: bind changes
// only the mutable entries, so it may be called on a registry that is const
// to its caller.
std::string geometry_serializer_registry::load_plugin_for_(const std::string& name) const {
    return search_geometry_serializer_plugin(const_cast<geometry_serializer_registry&>(*this), name)
        .not_found_notice;
}

}  // namespace korvane::serializers
