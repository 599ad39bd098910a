#include "korvane/geometry/geometry_serializer_registry.h"

namespace korvane::serializers {

// The one place where a look-up that finds no entry asks for a plugin.
// Geometry serializer plugins are not searched for yet, so nothing is ever
// found here and the look-up reports the miss; the plugin loader takes this
// place, binding what it loads into this registry.
void geometry_serializer_registry::load_plugin_for_(const std::string& name) const {}

}  // namespace korvane::serializers
