#pragma once

// Internal pieces shared by the shell tests and the polygonal-item test.

#include <memory>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/collections.h"

namespace korvane::geom::taxonomy::topology {

// `edge_end_points` (topology.h) on references.
bool end_points(const shell& s, const face& f, const loop& l, const edge& e, Eigen::Vector3d& start,
                Eigen::Vector3d& end);

// A surface or basis that is set and is not of kind `k`.
inline bool has_kind_other_than(const std::shared_ptr<item>& i, kinds k) {
    return i && i->kind() != k;
}

}  // namespace korvane::geom::taxonomy::topology
