/*
 * Fills a triangulation from a native representation. Each shape result gets its own weld phase
 * and a material, then triangulates itself into this object. triangulate builds a fresh
 * triangulation from a single shape at the identity placement.
 */
#include <algorithm>
#include <memory>

#include "korvane/geometry/conversion/default_styles.h"
#include "korvane/geometry/conversion/triangulation.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

// Materials are matched by pointer identity. A new style is appended and takes the next index, so
// the third distinct style gets 2.
int triangulation::material_index(const std::shared_ptr<taxonomy::style>& style) {
    const auto found = std::find(materials_.begin(), materials_.end(), style);
    if (found != materials_.end()) return static_cast<int>(found - materials_.begin());
    materials_.push_back(style);
    return static_cast<int>(materials_.size() - 1);
}

triangulation::triangulation(const native& source)
    : triangulation(source.settings(), source.entity(), source.id()) {
    const bool default_styles =
        settings().use_default_styles.value_or(geom::settings::defaults::use_default_styles);
    for (const conversion_result& result : source) {
        // Welding starts fresh for each result, so vertices of different results never share an
        // index.
        resetWelds();
        int material = result.hasStyle() ? material_index(result.style_ptr()) : -1;
        if (material == -1 && default_styles) {
            // Copied at once: the table's entry is only read under its lock.
            const std::shared_ptr<taxonomy::style> fallback = get_default_style(entity());
            material = material_index(fallback);
        }
        result.shape()->triangulate_into(settings(), *result.placement(), this, result.ItemId(),
                                         material, logger::root());
    }
    // Runs once, after every result has added its vertices.
    rebase_vertices_();
}

triangulation* conversion_result_shape::triangulate(const settings& settings_value,
                                                    logger& log) const {
    static const taxonomy::matrix4 identity;
    std::unique_ptr<triangulation> target(triangulation::empty(settings_value));
    // Item and material ids of -1 tie the faces to no item and no material.
    triangulate_into(settings_value, identity, target.get(), -1, -1, log);
    return target.release();
}

}  // namespace korvane::geom
