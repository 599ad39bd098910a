#pragma once

#include <string>

namespace korvane::serializers {

// The registry key of an extension: lower-cased with the global locale, one
// leading "." removed; empty stays empty ('.IFC' and 'ifc' give 'ifc',
// '..ifc' gives '.ifc').
std::string normalised_extension(const std::string& extension);

// "document_" followed by the normalised extension ("document_" alone for an
// empty one): the start of a document serializer plugin's id.
std::string document_serializer_plugin_id(const std::string& extension);

}  // namespace korvane::serializers
