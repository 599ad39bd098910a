/*
 * Sweeps built on a basis item: an extrusion along a direction by a depth, a revolve about an axis
 * through an optional angle, and a profile face swept along a directrix curve with either a
 * surface or a reference direction. Each sweep hands its placement to `geom_item` and its swept
 * item to `basis`. Hashes start from the kind, then fold the placement matrix, the basis's own
 * hash and the sweep's parameters in the order of the fields.
 */
#include "korvane/geometry/taxonomy/sweeps.h"

#include "geometry/taxonomy/hash_chain.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

namespace {

// An unset angle hashes as this value.
constexpr double unset_angle_hash_value = 1000.0;

}  // namespace

// A profile-only sweep sets no placement here; `geom_item` keeps its default.
sweep::sweep(std::shared_ptr<face> profile) : basis(std::move(profile)) {}

sweep::sweep(std::shared_ptr<matrix4> placement, std::shared_ptr<item> swept)
    : geom_item(std::move(placement)), basis(std::move(swept)) {}

sweep::~sweep() = default;

extrusion::extrusion(std::shared_ptr<matrix4> placement, std::shared_ptr<item> swept,
                     std::shared_ptr<direction3> direction_value, double depth_value)
    : sweep(std::move(placement), std::move(swept)),
      direction(std::move(direction_value)),
      depth(depth_value) {}

item* extrusion::clone_() const { return new extrusion(*this); }
kinds extrusion::kind() const { return kinds::extrusion; }

// Order matters to the result: kind, matrix, basis hash, direction components, then depth.
std::size_t extrusion::calc_hash() const {
    return hash_chain(kinds::extrusion)
        .fold_components(matrix)
        .fold_calc_hash(basis)
        .fold_components(direction)
        .fold_double(depth)
        .value();
}

revolve::revolve(std::shared_ptr<matrix4> placement, std::shared_ptr<item> swept,
                 std::shared_ptr<point3> origin_value, std::shared_ptr<direction3> direction_value,
                 const std::optional<double>& angle_value)
    : sweep(std::move(placement), std::move(swept)),
      axis_origin(std::move(origin_value)),
      axis_direction(std::move(direction_value)),
      angle(angle_value) {}

item* revolve::clone_() const { return new revolve(*this); }
kinds revolve::kind() const { return kinds::revolve; }

// An unset angle folds 1000, so it hashes the same as an explicit angle of 1000.
std::size_t revolve::calc_hash() const {
    return hash_chain(kinds::revolve)
        .fold_components(matrix)
        .fold_calc_hash(basis)
        .fold_components(axis_origin)
        .fold_components(axis_direction)
        .fold_double(angle.value_or(unset_angle_hash_value))
        .value();
}

sweep_along_curve::sweep_along_curve(std::shared_ptr<matrix4> placement,
                                     std::shared_ptr<face> profile,
                                     std::shared_ptr<item> surface_value,
                                     std::shared_ptr<item> directrix)
    : sweep(std::move(placement), std::move(profile)),
      surface(std::move(surface_value)),
      curve(std::move(directrix)) {}

// This form sets the reference direction and leaves `surface` unset, the other form the reverse.
sweep_along_curve::sweep_along_curve(std::shared_ptr<matrix4> placement,
                                     std::shared_ptr<face> profile, std::shared_ptr<item> directrix,
                                     std::shared_ptr<direction3> reference)
    : sweep(std::move(placement), std::move(profile)),
      curve(std::move(directrix)),
      reference_direction(std::move(reference)) {}

item* sweep_along_curve::clone_() const { return new sweep_along_curve(*this); }
kinds sweep_along_curve::kind() const { return kinds::sweep_along_curve; }

// Only the matrix, basis, surface and curve are folded; `reference_direction` is not, so sweeps
// differing only in it hash alike.
std::size_t sweep_along_curve::calc_hash() const {
    return hash_chain(kinds::sweep_along_curve)
        .fold_components(matrix)
        .fold_calc_hash(basis)
        .fold_calc_hash(surface)
        .fold_calc_hash(curve)
        .value();
}

}  // namespace korvane::geom::taxonomy
