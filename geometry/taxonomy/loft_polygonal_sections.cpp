// Loft sections whose boundaries are all straight, unplaced and unreversed
// loops, ready to be bridged by triangles.

#include <stdexcept>
#include <vector>

#include "geometry/taxonomy/loft_boundaries.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/polygonisation.h"
#include "korvane/geometry/taxonomy/polyhedra.h"

namespace korvane::geom::taxonomy {

namespace {

// Plain means no placement or an identity one, and an unset or forward orientation.
bool is_plain(const loop& l) {
    return (!l.matrix || l.matrix->is_identity()) && l.orientation.value_or(true);
}

// The boundary itself when it can be bridged as it is, else a new loop of
// straight edges through its polygon in its section's coordinates.
std::shared_ptr<loop> tessellate_boundary(const settings& s, const std::shared_ptr<loop>& l) {
    const bool polygonal = is_polygonal_item(l);
    // The same object is returned, shared with the compatible loft, not copied.
    if (polygonal && is_plain(*l)) return l;
    if (l->tags) {
        // Tags name the vertices, which a tessellated curve would outnumber.
        if (!polygonal) {
            throw std::runtime_error(
                "Tessellating curved profile boundaries with vertex tags is not supported");
        }
        // A straight tagged loop is returned unchanged even when placed or reversed.
        return l;
    }
    const std::vector<point3> polygon = l->to_polygon(s);
    if (polygon.size() < 2) throw std::runtime_error("Not enough tessellated profile vertices");
    std::vector<std::shared_ptr<point3>> points;
    points.reserve(polygon.size());
    for (const point3& p : polygon) points.push_back(std::make_shared<point3>(p));
    const double precision = s.get_precision();
    // Ends within the precision count as meeting; with no closed flag, the loop is closed exactly
    // when they meet.
    const bool ends_meet =
        (points.front()->ccomponents() - points.back()->ccomponents()).norm() <= precision;
    const bool closed = l->closed.value_or(ends_meet);
    // The last point becomes the first point's object, so a closed ring starts and ends on one
    // shared point.
    if (closed && ends_meet) points.back() = points.front();

    auto result = lofts::copy_with_item_members(*l);
    // It described the old edges.
    result->cached_function_item.reset();
    // An unset external flag counts as external; only the new loop's edges are taken, the copy
    // supplying the other members.
    result->children = loop_from_points(points, closed, l->external.value_or(true))->children;
    for (const auto& e : result->children) e->segment_count = 1;
    result->closed = closed;
    // The polygon already holds section coordinates, so the placement goes and the orientation
    // turns forward, leaving a plain loop.
    result->matrix = nullptr;
    result->orientation = true;
    return result;
}

}  // namespace

std::shared_ptr<loft> loft::make_polygonal_sections(const settings& s) const {
    // Checked before any section is rebuilt, so a curved directrix fails early.
    if (!is_polygonal_item(axis)) {
        throw std::runtime_error(
            "Polygonal loft sections require a polygonal or interpolated directrix");
    }
    // Tessellation works on the compatible sections, whose boundaries already correspond across
    // sections.
    const std::shared_ptr<loft> compatible = make_compatible_sections(s);
    auto result = lofts::copy_with_item_members(*this);
    result->children.clear();
    for (const auto& section : compatible->children) {
        if (section && section->kind() == kinds::face) {
            const auto& f = static_cast<const face&>(*section);
            if (f.basis && f.basis->kind() != kinds::plane) {
                throw std::runtime_error("Tessellating loft sections requires planar faces");
            }
            auto tessellated = lofts::copy_with_item_members(f);
            tessellated->children.clear();
            // Each loop is handled on its own, so one face can mix kept and rebuilt boundaries.
            for (const auto& l : f.children)
                tessellated->children.push_back(tessellate_boundary(s, l));
            result->children.push_back(std::move(tessellated));
        } else if (section && section->kind() == kinds::loop) {
            result->children.push_back(
                tessellate_boundary(s, std::static_pointer_cast<loop>(section)));
        } else {
            throw std::runtime_error("Loft sections must be faces or loops");
        }
    }
    return result;
}

}  // namespace korvane::geom::taxonomy
