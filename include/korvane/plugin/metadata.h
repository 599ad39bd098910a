#pragma once

#include <cstdint>
#include <string>

#include "korvane/plugin/export.h"

namespace korvane::plugin {

// What a plugin provides: the values of metadata::kind. A value outside 0 to
// 7 is no kind; kinds 6 and 7 have no loader.
enum plugin_kind : std::int32_t {
    parse_schema = 0,
    mapping = 1,
    kernel = 2,
    tree = 3,
    document_serializer = 4,
    geometry_serializer = 5,
    opencascade_geometry_ifc_writer = 6,
    linework_processing = 7,
};

// The record a plugin returns from its metadata entry point.
//
// A plain value: copied and moved member by member, no shared state. The
// default kind is 2 (kernel).
struct metadata {
    std::int32_t kind = kernel;
    // The kind's file-name prefix followed by the name the plugin serves:
    // the plugin's file name without "korvane_" and ".so".
    std::string id;
    // The EXPRESS schema served, for the kinds that have one.
    std::string schema;
    // Document serializers: the file extension; geometry serializers: the
    // serializer's name.
    std::string format;
};

// The file-name prefix of a kind ("parse_schema_", "geometry_kernel_", ...),
// or null for a kind without plugin files or a value that is no kind.
KORVANE_PLUGIN_API const char* kind_prefix(std::int32_t kind);

// The name of the kind's registration entry point
// ("korvane_register_schema_plugin_v1", ...), or null as for kind_prefix.
KORVANE_PLUGIN_API const char* kind_registration_symbol(std::int32_t kind);

// Names of the two entry points every plugin exports.
inline constexpr const char* abi_symbol = "korvane_plugin_abi_v2";
inline constexpr const char* metadata_symbol = "korvane_plugin_metadata_v1";

}  // namespace korvane::plugin
