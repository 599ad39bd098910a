#pragma once

// The process-wide table of default surface styles, keyed by entity type name
// (case-sensitive). Triangulations give a result without a style of its own
// the default style of its product's entity type. The table starts with
// built-in styles for common entity types and one fallback style
// ("DefaultMaterial") for every other name; a host may replace the whole
// table from a JSON file and change single entries.
//
// Thread safety: only `get_default_style` locks the table, so conversion
// threads may call it at once. `set_default_style_file`,
// `update_default_style` and changes made through the reference it returns
// take no lock: a host configures default styles before conversion starts.
//
// The references returned point into the table and stay valid until the
// next `set_default_style_file`.

#include <memory>
#include <string>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/style.h"

namespace korvane::geom {

// The default style for an entity type name. A name the table does not hold
// is added, pointing to the fallback style itself (so every such name shares
// it); supertypes are not looked up. Never fails for a name.
KORVANE_GEOMETRY_API const std::shared_ptr<taxonomy::style>& get_default_style(
    const std::string& name);

// The table's own pointer for a name it holds, to re-point or to change the
// style it points to. Any other name throws std::runtime_error
// "No style registered for <name>".
KORVANE_GEOMETRY_API std::shared_ptr<taxonomy::style>& update_default_style(
    const std::string& name);

// Replaces the whole table, built-in styles included, by the styles of a
// JSON file: an object whose members are keyed by entity type name, each
// with optional "diffuse" and "specular" colours ([r, g, b]),
// "specular-roughness" (the specularity becomes its reciprocal) and
// "transparency". A member keyed "*" becomes the fallback style.
//
// The file is opened and read once. The table is cleared before it is read:
// a file that cannot be opened, read or parsed
// (boost::property_tree::json_parser_error), one larger than 16 MiB and one
// whose arrays and objects nest more than 1000 deep included (both refused
// before parsing), leaves it empty. A bad
// colour (std::runtime_error) or a value that is no number
// (boost::property_tree::ptree_bad_data) stops the load at that member; the
// members before it stay, and a "*" member does not become the fallback.
KORVANE_GEOMETRY_API void set_default_style_file(const std::string& path);

}  // namespace korvane::geom
