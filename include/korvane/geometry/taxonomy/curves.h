#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/item.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom {
class settings;
}

namespace korvane::geom::taxonomy {

struct point3;
struct direction3;

// A one-dimensional item. The analytic curves are defined by their placement
// (`matrix`) and their radii; creators set the members after construction.
// Copies share member items (points, basis, reference) and copy numbers and
// vectors.
struct KORVANE_GEOMETRY_API curve : geom_item {
    curve();
    curve(const curve&) = default;
    curve(curve&&) = default;
    curve& operator=(const curve&) = default;
    curve& operator=(curve&&) = default;
    ~curve() override;

    // The derivative of order `derivative` (0 = the point) at parameter `u`
    // of a line, circle, ellipse, B-spline or offset curve, moved by the
    // curve's placement (evaluation.h gives the parametrisations). Throws
    // std::runtime_error: "Negative curve derivative"; "Evaluation not
    // implemented on this curve type" for any other class; for a B-spline
    // "Inconsistent B-spline curve definition", "Parameter outside of the
    // B-spline curve" (also for NaN) and "B-spline curve weight vanishes";
    // for an offset curve "Offset curve derivative not implemented beyond
    // the first", "Offset curve without reference direction", "Offset
    // direction undefined where the tangent is parallel to the reference
    // direction", and what evaluating its basis throws; std::invalid_argument
    // when the basis leads back to the offset curve or offset curves stand
    // more than 64 deep on one another (evaluation.h).
    Eigen::Vector3d evaluate(int derivative, double u) const;

    // New points along a line, circle or ellipse from parameter `start` to
    // `end`, moved by the curve's placement: `segments` + 1 points when
    // `segments` is positive, otherwise as many as the settings ask
    // (polygonisation.h gives the rules and the failures).
    std::vector<point3> to_polygon(const settings& s, double start, double end, int segments) const;

    // Writes `indent` spaces, `name` and a line end, then the placement at
    // `indent` + 4 when there is one (printing of curves).
    void print_impl(std::ostream& out, const std::string& name, int indent) const;
};

// Runs along the local z axis of its placement.
struct KORVANE_GEOMETRY_API line : curve {
    item* clone_() const override;
    kinds kind() const override;
    void print(std::ostream& out, int indent) const override;
    std::size_t calc_hash() const override;
};

// Centred on its placement's origin, in the local xy plane.
struct KORVANE_GEOMETRY_API circle : curve {
    double radius = 0.0;

    // Prints as a curve, then "radius " and the radius further in.
    // The circle through three points, placed at its centre with the z axis
    // normal to their plane; empty for collinear or coincident points and
    // for a centre or radius that is not finite.
    static std::shared_ptr<circle> from_3_points(const Eigen::Vector3d& p1,
                                                 const Eigen::Vector3d& p2,
                                                 const Eigen::Vector3d& p3);

    item* clone_() const override;
    kinds kind() const override;
    void print(std::ostream& out, int indent) const override;
    std::size_t calc_hash() const override;
};

// Radii along the local x (`radius`) and y (`radius2`) axes of its placement.
struct KORVANE_GEOMETRY_API ellipse : curve {
    double radius = 0.0;
    double radius2 = 0.0;

    // Prints as a curve, then "radii " and both radii further in.
    item* clone_() const override;
    kinds kind() const override;
    void print(std::ostream& out, int indent) const override;
    std::size_t calc_hash() const override;
};

// A B-spline curve over its control net; `weights` set makes it rational.
// Its placement is not part of its hash.
struct KORVANE_GEOMETRY_API bspline_curve : curve {
    std::vector<std::shared_ptr<point3>> control_points;
    std::vector<int> multiplicities;
    std::vector<double> knots;
    std::optional<std::vector<double>> weights;
    int degree = 0;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

// `basis` offset by `offset` against the `reference` direction.
struct KORVANE_GEOMETRY_API offset_curve : curve {
    std::shared_ptr<direction3> reference;
    double offset = 0.0;
    std::shared_ptr<item> basis;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

}  // namespace korvane::geom::taxonomy
