/*
 * Builds three-component coordinate items and gives points and directions their copying, kind and
 * hash. Each hash starts a chain from the item's own kind and then folds in the components, so the
 * kind takes part in the hash as well as the coordinates.
 */
#include "korvane/geometry/taxonomy/points.h"

#include "geometry/taxonomy/hash_chain.h"

namespace korvane::geom::taxonomy {

cartesian_base<3>::cartesian_base() = default;

cartesian_base<3>::cartesian_base(const Eigen::Vector3d& value) : eigen_base(value) {}

cartesian_base<3>::cartesian_base(double x, double y, double z)
    : eigen_base(Eigen::Vector3d(x, y, z)) {}

cartesian_base<3>::~cartesian_base() = default;

// The copy is made with new and handed back as a raw pointer.
item* point3::clone_() const { return new point3(*this); }

kinds point3::kind() const { return kinds::point3; }

std::size_t point3::calc_hash() const {
    return hash_chain(kinds::point3).fold(hash_components()).value();
}

item* direction3::clone_() const { return new direction3(*this); }

kinds direction3::kind() const { return kinds::direction3; }

std::size_t direction3::calc_hash() const {
    return hash_chain(kinds::direction3).fold(hash_components()).value();
}

}  // namespace korvane::geom::taxonomy
