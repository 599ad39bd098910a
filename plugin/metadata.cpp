/*
 * Maps a plugin kind number to two names: the file name prefix for that kind and the name of its
 * registration symbol. Both public lookups go through names_of, so an out-of-range kind and a kind
 * without names give the same null result.
 */
#include "korvane/plugin/metadata.h"

namespace korvane::plugin {

namespace {

struct kind_names {
    const char* prefix;
    const char* registration_symbol;
};

// Indexed by kind; kinds 6 and 7 have neither.
constexpr kind_names names_by_kind[] = {
    {"parse_schema_", "korvane_register_schema_plugin_v1"},
    {"geometry_mapping_", "korvane_register_mapping_plugin_v1"},
    {"geometry_kernel_", "korvane_register_kernel_plugin_v1"},
    {"geometry_tree_", "korvane_register_tree_plugin_v1"},
    {"document_", "korvane_register_document_serializer_plugin_v1"},
    {"geometry_", "korvane_register_geometry_serializer_plugin_v1"},
    {nullptr, nullptr},
    {nullptr, nullptr},
};

const kind_names* names_of(std::int32_t kind) {
    // Kinds below 0 or at or above the table size (8) give nullptr. Kinds 6 and 7 pass this check,
    // but their entries hold nullptr, so callers see null either way.
    if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(names_by_kind))) return nullptr;
    return &names_by_kind[kind];
}

}  // namespace

const char* kind_prefix(std::int32_t kind) {
    const kind_names* names = names_of(kind);
    return names ? names->prefix : nullptr;
}

const char* kind_registration_symbol(std::int32_t kind) {
    const kind_names* names = names_of(kind);
    return names ? names->registration_symbol : nullptr;
}

}  // namespace korvane::plugin
