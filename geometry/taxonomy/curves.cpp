/*
 * Gives each concrete curve kind (line, circle, ellipse, B-spline curve, offset curve) its copy,
 * its kind tag and its structural hash. Every hash starts from the kind and then folds the fields
 * that define the shape, so two items of different kinds with the same fields are still hashed
 * from different starting points.
 */
#include "korvane/geometry/taxonomy/curves.h"

#include "geometry/taxonomy/hash_chain.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

curve::curve() = default;
curve::~curve() = default;

// The copy comes from the copy constructor and is returned as a raw pointer from new.
item* line::clone_() const { return new line(*this); }

kinds line::kind() const { return kinds::line; }

std::size_t line::calc_hash() const {
    return hash_chain(kinds::line).fold_components(matrix).value();
}

item* circle::clone_() const { return new circle(*this); }

kinds circle::kind() const { return kinds::circle; }

std::size_t circle::calc_hash() const {
    // The radius is folded after the placement, so circles with the same placement but different
    // radii get different chains.
    return hash_chain(kinds::circle).fold_components(matrix).fold_double(radius).value();
}

item* ellipse::clone_() const { return new ellipse(*this); }

kinds ellipse::kind() const { return kinds::ellipse; }

std::size_t ellipse::calc_hash() const {
    // The two radii are folded in order, so an ellipse with its radii swapped, which is another
    // shape under the same placement, is hashed differently.
    return hash_chain(kinds::ellipse)
        .fold_components(matrix)
        .fold_double(radius)
        .fold_double(radius2)
        .value();
}

item* bspline_curve::clone_() const { return new bspline_curve(*this); }

kinds bspline_curve::kind() const { return kinds::bspline_curve; }

// Starts from the FNV-1a of the kind as a 64-bit integer rather than from
// the folded kind, and takes every number through FNV-1a.
std::size_t bspline_curve::calc_hash() const {
    auto chain =
        hash_chain::from_seed(hashing::fnv1a_of_int64(static_cast<int>(kinds::bspline_curve)));
    for (const auto& point : control_points) chain.fold_hash(point);
    for (int multiplicity : multiplicities) chain.fold(hashing::fnv1a_of_int32(multiplicity));
    for (double knot : knots) chain.fold(hashing::fnv1a_of_double(knot));
    // Weights are folded only when present; a curve without weights folds nothing for them.
    if (weights) {
        for (double weight : *weights) chain.fold(hashing::fnv1a_of_double(weight));
    }
    // The degree goes in last, after all the sequences.
    return chain.fold(hashing::fnv1a_of_int32(degree)).value();
}

item* offset_curve::clone_() const { return new offset_curve(*this); }

kinds offset_curve::kind() const { return kinds::offset_curve; }

std::size_t offset_curve::calc_hash() const {
    // The reference, the offset distance and the basis are all part of the hash, so changing the
    // basis curve changes the offset curve's hash.
    return hash_chain(kinds::offset_curve)
        .fold_hash(reference)
        .fold_double(offset)
        .fold_hash(basis)
        .value();
}

}  // namespace korvane::geom::taxonomy
