#pragma once

#include <memory>
#include <optional>
#include <variant>

#include <Eigen/Core>

#include <vector>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/item.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom {
class settings;
}

namespace korvane::geom::taxonomy {

// One end of a trimmed curve: not set, a point, or a parameter on the basis
// curve (alternatives 0, 1 and 2).
using trim_end = std::variant<std::monostate, std::shared_ptr<point3>, double>;

// A basis curve bounded by a start and an end, or, without basis, the
// straight segment between two point ends. `orientation` (of `item`) records
// whether the trimmed curve is used reversed; `curve_sense` false means the
// trimmed part runs against the basis curve's parameter direction.
struct KORVANE_GEOMETRY_API trimmed_curve : geom_item {
    trim_end start;
    trim_end end;
    std::shared_ptr<item> basis;
    std::optional<bool> curve_sense;
    // Segments asked of the polygonisation; 0 = no request.
    int segment_count = 0;

    trimmed_curve();
    // The straight segment from `p` to `q`.
    trimmed_curve(std::shared_ptr<point3> p, std::shared_ptr<point3> q);
    trimmed_curve(const trimmed_curve&) = default;
    trimmed_curve(trimmed_curve&&) = default;
    trimmed_curve& operator=(const trimmed_curve&) = default;
    trimmed_curve& operator=(trimmed_curve&&) = default;
    ~trimmed_curve() override;

    // The kind name with " [R]" (false) or " [ ]" for the orientation and
    // then for the sense; further in: the basis, "start" and "end" each
    // followed by its point or by "parameter " and the value, and the model
    // instance's text while it exists.
    void print(std::ostream& out, int indent) const override;
    // The derivative of order `derivative` at `u` in [0, 1] (evaluation.h),
    // moved by this curve's placement. Without basis, or on a line, between
    // two point ends: the straight segment from start to end. Otherwise the
    // innermost curve under any nested trimmed curves, between this curve's
    // trims (a whole conic or B-spline when both are unset). Throws
    // std::runtime_error: "Negative curve derivative", "Parameter outside of
    // the trimmed curve" (also for NaN), "Unsupported curve basis" when the
    // innermost basis is no curve, what `trim_parameter` throws for the
    // trims and what evaluating the basis throws; std::invalid_argument for
    // a chain of trimmed curves that returns to itself or nests more than 64
    // deep (evaluation.h).
    Eigen::Vector3d evaluate(int derivative, double u) const;
    // New points from the start to the end (reversed with orientation
    // false), moved by this curve's placement: the straight segment between
    // two point ends cut into `segment_count` pieces (at least one), or the
    // innermost basis curve polygonised between the trims
    // (polygonisation.h).
    std::vector<point3> to_polygon(const settings& s) const;
    // Flips `orientation` (unset counts as true); ends and sense stay.
    void reverse() override;
};

// The building block of loops.
struct KORVANE_GEOMETRY_API edge : trimmed_curve {
    edge();
    edge(std::shared_ptr<point3> p, std::shared_ptr<point3> q);

    item* clone_() const override;
    kinds kind() const override;
    // Point ends hash by the address of the point object, not by its
    // coordinates: edges that share their points hash alike. Neither
    // `orientation` nor `segment_count` takes part.
    std::size_t calc_hash() const override;
};

}  // namespace korvane::geom::taxonomy
