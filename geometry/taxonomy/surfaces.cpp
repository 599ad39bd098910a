/*
 * Hashing, cloning and kinds for the surface items. Plane, cylinder, sphere and torus hash their
 * kind and the components of their placement matrix only. The B-spline surface instead builds its
 * hash from FNV-1a values of every number it holds, seeded by its kind.
 */
#include "korvane/geometry/taxonomy/surfaces.h"

#include "geometry/taxonomy/hash_chain.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

surface::surface() = default;
surface::~surface() = default;

item* plane::clone_() const { return new plane(*this); }
kinds plane::kind() const { return kinds::plane; }
// Only the kind and the matrix are folded, so two planes hash alike exactly when their matrices'
// components do.
std::size_t plane::calc_hash() const {
    return hash_chain(kinds::plane).fold_components(matrix).value();
}

item* cylinder::clone_() const { return new cylinder(*this); }
kinds cylinder::kind() const { return kinds::cylinder; }
std::size_t cylinder::calc_hash() const {
    return hash_chain(kinds::cylinder).fold_components(matrix).value();
}

item* sphere::clone_() const { return new sphere(*this); }
kinds sphere::kind() const { return kinds::sphere; }
std::size_t sphere::calc_hash() const {
    return hash_chain(kinds::sphere).fold_components(matrix).value();
}

item* torus::clone_() const { return new torus(*this); }
kinds torus::kind() const { return kinds::torus; }
std::size_t torus::calc_hash() const {
    return hash_chain(kinds::torus).fold_components(matrix).value();
}

item* bspline_surface::clone_() const { return new bspline_surface(*this); }
kinds bspline_surface::kind() const { return kinds::bspline_surface; }

// Like the B-spline curve's: from the FNV-1a of the kind, every number
// through FNV-1a, and the row count first.
std::size_t bspline_surface::calc_hash() const {
    // The seed is the FNV-1a of the kind widened to 64 bits, not the `hash_chain(kind)` start the
    // other surfaces use.
    auto chain =
        hash_chain::from_seed(hashing::fnv1a_of_int64(static_cast<int>(kinds::bspline_surface)));
    // Folding the row count keeps grids of the same points in different shapes apart: six points
    // as 2 rows of 3 and as 3 rows of 2 fold different counts first.
    chain.fold(hashing::fnv1a_of_int64(static_cast<std::int64_t>(control_points.size())));
    for (const auto& row : control_points) {
        for (const auto& point : row) chain.fold_hash(point);
    }
    for (const auto& direction : multiplicities) {
        for (int multiplicity : direction) chain.fold(hashing::fnv1a_of_int32(multiplicity));
    }
    for (const auto& direction : knots) {
        for (double knot : direction) chain.fold(hashing::fnv1a_of_double(knot));
    }
    // A surface without weights folds nothing here, and neither does one whose weight rows are
    // empty, so the two hash alike.
    if (weights) {
        for (const auto& row : *weights) {
            for (double weight : row) chain.fold(hashing::fnv1a_of_double(weight));
        }
    }
    // The two degrees come last, first index then second.
    return chain.fold(hashing::fnv1a_of_int32(degree[0]))
        .fold(hashing::fnv1a_of_int32(degree[1]))
        .value();
}

}  // namespace korvane::geom::taxonomy
