#pragma once

// The load-one plugin search of every geometry registry, with what it came
// to: the registries log its not-found notice before their own failure when
// a name stays unanswered. The exported load_*_plugin functions give only
// their outcome from it. Internal to the library.

#include <string>

#include "geometry/conversion/plugin_family.h"
#include "korvane/geometry/conversion/document_serializer_registry.h"
#include "korvane/geometry/conversion/geometry_serializer_registry.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/geometry/conversion/tree_registry.h"

namespace korvane::geom::impl {

named_plugin_search search_mapping_plugin(mapping_registry& registry, const std::string& schema);

}  // namespace korvane::geom::impl

namespace korvane::geom::kernels {

impl::named_plugin_search search_kernel_plugin(kernel_registry& registry, const std::string& name);

}  // namespace korvane::geom::kernels

namespace korvane::geom::trees {

impl::named_plugin_search search_tree_plugin(tree_registry& registry, const std::string& name);

}  // namespace korvane::geom::trees

namespace korvane::serializers {

geom::impl::named_plugin_search search_document_serializer_plugin(
    document_serializer_registry& registry, const std::string& extension,
    const std::string& schema);
geom::impl::named_plugin_search search_geometry_serializer_plugin(
    geometry_serializer_registry& registry, const std::string& name);

}  // namespace korvane::serializers
