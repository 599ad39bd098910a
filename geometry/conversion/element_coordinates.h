#pragma once

// Whether the coordinates an element gives the host are finite numbers, as
// far as the library sees them without asking a kernel, and the placement a
// host places an element's mesh with. Internal to the library: the
// iterator's output (iterator_output.cpp) and its bounds
// (iterator_bounds.cpp).

#include <Eigen/Core>

#include "korvane/geometry/conversion/element.h"

namespace korvane::geom::impl {

// The placement a host places an element's mesh with: in model units when
// the element has them, else as made; the identity without one.
const Eigen::Matrix4d& mesh_placement(const element& e);

// Looks for coordinates that are NaN or infinite, also those that only
// overflow once placed. Meant for the elements of one task: the mesh they
// share is passed over once.
//
// What is seen of an element:
//   - a triangulation_element: both of its placements, and every vertex
//     placed by mesh_placement;
//   - a native_element: both of its placements, the placement of each
//     conversion result, and the product of the element's placement with
//     each of them. The kernel's shapes themselves are not looked into:
//     the library has no kernel-neutral way to read their coordinates.
//   - any other element (a serialisation): its placements only; check the
//     native element it was made from instead.
class element_coordinates {
  public:
    bool finite(const element& e);

  private:
    bool finite_mesh(const triangulation_element& e);
    bool finite_shapes(const native_element& e) const;

    // The mesh last passed over: whether each of its coordinates is finite,
    // and the largest magnitude among them.
    const triangulation* measured_ = nullptr;
    bool measured_finite_ = true;
    double largest_ = 0.0;
};

}  // namespace korvane::geom::impl
