#pragma once

// Interpolation between the profiles of two cross sections: the entrywise
// blend of numbers, vectors and placements, and the loop between two
// corresponding loops without tags. Internal; what carries
// KORVANE_INTERNAL_API is exported for the tests only.

#include <cstddef>
#include <memory>

#include <Eigen/Core>

#include "geometry/taxonomy/placement_value.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "plugin/internal_export.h"

namespace korvane::geom {

// a + (b - a) t coefficient by coefficient: a at t = 0, b at t = 1. A blend
// of placements is not a rotation blend: the rotation part is used as it
// comes, not made orthonormal again.
template <class T>
T interpolate_entrywise(const T& a, const T& b, double t) {
    return a + (b - a) * t;
}

// The first three coordinates of m (p, 1).
inline Eigen::Vector3d apply_to_point(const Eigen::Matrix4d& m, const Eigen::Vector3d& p) {
    return m.topLeftCorner<3, 3>() * p + m.topRightCorner<3, 1>();
}

// The identity with `q` as its rotation, times the placement's value.
Eigen::Matrix4d profile_transform(const Eigen::Matrix3d& q,
                                  const std::shared_ptr<taxonomy::matrix4>& placement);

// The k-th edge of a loop, or the k-th loop of a face; a null child throws
// std::runtime_error "Loft profile holds a null item".
const std::shared_ptr<taxonomy::edge>& edge_at(const taxonomy::loop& l, std::size_t k);
const std::shared_ptr<taxonomy::loop>& loop_at(const taxonomy::face& f, std::size_t k);

// The loop at `t` between the corresponding loops `a` (t = 0) and `b`
// (t = 1), which carry no tags. Each profile is taken through the identity
// with `qa` (`qb`) as rotation, times its own placement (Ca, Cb).
//
// Edge by edge: two edges that are one object or equal items (neither
// orders before the other) are carried over rigidly, as copies whose
// placement is blend(Ca, Cb) with `offset` added to its translation, times
// the edge's own placement; they keep their basis and point ends. Other edge
// pairs are polygonised under `s`; point j becomes
// blend(Ca p_a[j], Cb p_b[j]) + offset, and consecutive points are joined by
// new straight edges (segment count 1) sharing their point objects.
//
// The result is a copy of `a`'s flags and tags with `a`'s instance, style
// and orientation, no placement and no cached function item. Throws
// std::runtime_error "Loft interpolation requires corresponding edge counts"
// before any edge is touched, "Loft edge sampling counts differ at edge " k
// (k from 1) when two polygons differ in length, and what polygonisation and
// the item order throw.
KORVANE_INTERNAL_API std::shared_ptr<taxonomy::loop> interpolate_loft_sections(
    const std::shared_ptr<taxonomy::loop>& a, const std::shared_ptr<taxonomy::loop>& b,
    const Eigen::Matrix3d& qa, const Eigen::Matrix3d& qb, const Eigen::Vector3d& offset, double t,
    const settings& s);

}  // namespace korvane::geom
