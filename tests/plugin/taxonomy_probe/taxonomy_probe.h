#pragma once

// The table of functions that the taxonomy probe plugin exports under the
// symbol "korvane_taxonomy_probe_v1". The plugin is built like a kernel
// plugin (hidden symbols), so the tests see whether items, their run-time
// types and the geometry exceptions hold across library boundaries.

#include <memory>
#include <string>

#include "korvane/geometry/taxonomy/item.h"

namespace korvane::test {

struct taxonomy_probe {
    // A unit square loop of four straight edges, made inside the plugin.
    std::shared_ptr<geom::taxonomy::item> (*make_square)();
    // Names what the plugin's dynamic casts find: "loop of N edges",
    // "face", "point3" or "other".
    std::string (*describe)(const std::shared_ptr<const geom::taxonomy::item>& item);
    // Reverses `item` and returns the text of the topology_error it throws,
    // caught by that class inside the plugin, or "" when none.
    std::string (*reverse_error)(geom::taxonomy::item& item);
};

}  // namespace korvane::test
