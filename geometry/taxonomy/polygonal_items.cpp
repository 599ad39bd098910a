// Whether an item can be handled as polygons, and triangles appended to
// shells.

#include <algorithm>

#include <Eigen/Geometry>

#include "geometry/taxonomy/curve_evaluation.h"
#include "geometry/taxonomy/topology_helpers.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/topology.h"

namespace korvane::geom::taxonomy {

namespace {

using topology::has_kind_other_than;

// Rejects an edge whose basis has a kind other than line. Otherwise the edge needs a basis or,
// without one, both ends must yield a point through evaluation::point_of.
bool is_polygonal_edge(const edge& e) {
    if (has_kind_other_than(e.basis, kinds::line)) return false;
    return e.basis || (evaluation::point_of(e.start) && evaluation::point_of(e.end));
}

// At least one child, none of them null, every one polygonal.
template <class T>
bool all_polygonal(const std::vector<std::shared_ptr<T>>& children) {
    // An empty child list fails, so a loop or face with nothing in it is not polygonal.
    return !children.empty() && std::all_of(children.begin(), children.end(), [](const auto& c) {
        return c && is_polygonal_item(c);
    });
}

}  // namespace

bool is_polygonal_item(const std::shared_ptr<const item>& it) {
    // A null item and a bare line both pass. Any item that is not a line, edge, loop or face falls
    // through to false.
    if (!it || it->kind() == kinds::line) return true;
    if (const auto* e = dynamic_cast<const edge*>(it.get())) return is_polygonal_edge(*e);
    if (const auto* l = dynamic_cast<const loop*>(it.get())) return all_polygonal(l->children);
    if (const auto* f = dynamic_cast<const face*>(it.get())) {
        // A face passes only when its basis has no kind other than plane and every loop in it is
        // polygonal.
        return !has_kind_other_than(f->basis, kinds::plane) && all_polygonal(f->children);
    }
    return false;
}

void add_triangle(const std::shared_ptr<shell>& s, const std::shared_ptr<point3>& p0,
                  const std::shared_ptr<point3>& p1, const std::shared_ptr<point3>& p2) {
    const Eigen::Vector3d& a = p0->ccomponents();
    const Eigen::Vector3d normal = (p1->ccomponents() - a).cross(p2->ccomponents() - a);
    // The test is exact, with no tolerance: coincident or collinear corners such as (0,0,0),
    // (1,0,0) and (2,0,0) give a zero cross product, and that triangle is not added.
    if (normal.squaredNorm() == 0.0) return;
    // Repeating p0 at the end makes polygon_from_points emit three edges, the last one closing
    // back to the start.
    auto boundary = polygon_from_points({p0, p1, p2, p0}, true);
    boundary->closed = true;
    auto triangle = std::make_shared<face>();
    triangle->children.push_back(std::move(boundary));
    s->children.push_back(std::move(triangle));
}

}  // namespace korvane::geom::taxonomy
