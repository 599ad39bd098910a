#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/item.h"

namespace korvane::geom::taxonomy {

struct point3;

// The surfaces on which faces lie. The analytic ones are defined by their
// placement (`matrix`) and radii; creators set the members after
// construction. Radii are not part of the hashes.
struct KORVANE_GEOMETRY_API surface : geom_item {
    surface();
    surface(const surface&) = default;
    surface(surface&&) = default;
    surface& operator=(const surface&) = default;
    surface& operator=(surface&&) = default;
    ~surface() override;
};

// The local xy plane of its placement.
struct KORVANE_GEOMETRY_API plane : surface {
    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

struct KORVANE_GEOMETRY_API cylinder : surface {
    double radius = 0.0;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

struct KORVANE_GEOMETRY_API sphere : surface {
    double radius = 0.0;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

struct KORVANE_GEOMETRY_API torus : surface {
    double radius1 = 0.0;
    double radius2 = 0.0;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

// A B-spline surface over a net of control point rows; the two entries of
// each array are the two parameter directions. Its placement is not part of
// its hash.
struct KORVANE_GEOMETRY_API bspline_surface : surface {
    std::vector<std::vector<std::shared_ptr<point3>>> control_points;
    std::array<std::vector<int>, 2> multiplicities;
    std::array<std::vector<double>, 2> knots;
    std::optional<std::vector<std::vector<double>>> weights;
    std::array<int, 2> degree{};

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

}  // namespace korvane::geom::taxonomy
