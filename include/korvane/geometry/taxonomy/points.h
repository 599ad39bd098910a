#pragma once

#include <cstddef>

#include <Eigen/Core>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/eigen_base.h"
#include "korvane/geometry/taxonomy/item.h"

namespace korvane::geom::taxonomy {

template <std::size_t N>
struct cartesian_base;

// Coordinates in 3D, or no value, which reads as (0, 0, 0) but hashes and
// orders apart from a held (0, 0, 0). Coordinates may be changed in place
// through `components`.
template <>
struct KORVANE_GEOMETRY_API cartesian_base<3> : item, eigen_base<Eigen::Vector3d> {
    cartesian_base();
    explicit cartesian_base(const Eigen::Vector3d& value);
    cartesian_base(double x, double y, double z);
    cartesian_base(const cartesian_base&) = default;
    cartesian_base& operator=(const cartesian_base&) = default;
    cartesian_base(cartesian_base&&) noexcept = default;
    cartesian_base& operator=(cartesian_base&&) noexcept = default;
    ~cartesian_base() override;

    // Shared by points and directions.
    void print(std::ostream& out, int indent) const override;
};

struct KORVANE_GEOMETRY_API point3 : cartesian_base<3> {
    using cartesian_base<3>::cartesian_base;
    point3() = default;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

// A direction, kept exactly as given (not normalised).
struct KORVANE_GEOMETRY_API direction3 : cartesian_base<3> {
    using cartesian_base<3>::cartesian_base;
    direction3() = default;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

}  // namespace korvane::geom::taxonomy
