/*
 * Finds the two end points of an edge in the coordinates of its shell, moving each point out
 * through the matrices of the edge, the loop, the face and the shell in that order. The ends come
 * back swapped when an odd number of face, loop and edge are reversed. A false result means an end
 * is not a point object, or a moved coordinate is not finite.
 */
#include "geometry/taxonomy/topology_helpers.h"

#include <utility>

#include "geometry/taxonomy/curve_evaluation.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/topology.h"

namespace korvane::geom::taxonomy {

namespace topology {

namespace {

// The point moved from the edge's system out to the shell's.
Eigen::Vector3d in_shell(const point3& p, const shell& s, const face& f, const loop& l,
                         const edge& e) {
    Eigen::Vector3d v = transform_point(e.matrix, p.ccomponents());
    v = transform_point(l.matrix, v);
    v = transform_point(f.matrix, v);
    return transform_point(s.matrix, v);
}

// An unset orientation counts as forward.
bool reversed(const item& i) { return !i.orientation.value_or(true); }

}  // namespace

bool end_points(const shell& s, const face& f, const loop& l, const edge& e, Eigen::Vector3d& start,
                Eigen::Vector3d& end) {
    const point3* p = evaluation::point_of(e.start);
    const point3* q = evaluation::point_of(e.end);
    // When either end is not a point, false is returned and start and end are left untouched.
    if (!p || !q) return false;
    start = in_shell(*p, s, f, l, e);
    end = in_shell(*q, s, f, l, e);
    // Swapped exactly when an odd number of the three are reversed: a reversed face with a
    // reversed edge and a forward loop gives true != (false != true), which is false, so no swap.
    if (reversed(f) != (reversed(l) != reversed(e))) std::swap(start, end);
    // Start and end are written even when this returns false.
    return start.allFinite() && end.allFinite();
}

}  // namespace topology

bool edge_end_points(const std::shared_ptr<shell>& s, const std::shared_ptr<face>& f,
                     const std::shared_ptr<loop>& l, const std::shared_ptr<edge>& e,
                     Eigen::Vector3d& start, Eigen::Vector3d& end) {
    // A null pointer returns false and leaves both outputs untouched.
    if (!s || !f || !l || !e) return false;
    return topology::end_points(*s, *f, *l, *e, start, end);
}

}  // namespace korvane::geom::taxonomy
