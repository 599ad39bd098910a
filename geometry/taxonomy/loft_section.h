#pragma once

// The loft section at one distance along the directrix: the two cross
// sections around it, the profile blended between them and its placement in
// the directrix's frame. Internal; what carries KORVANE_INTERNAL_API is
// exported for the tests only.

#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "geometry/taxonomy/loft_tags.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/function_item_evaluator.h"
#include "korvane/geometry/taxonomy/lofts.h"
#include "plugin/internal_export.h"

namespace korvane::geom {

// What every section of one loft is built from; prepared once by make_loft
// and only read while it lives.
struct loft_section_context {
    // The sections' positions in ascending order, then +infinity.
    std::vector<double> positions;
    // The cross sections in ascending order, with compatible profiles.
    std::vector<cross_section> sections;
    loft_warnings warn;
    // The directrix placement at each section's position clamped to the
    // loft's range; filled only when some section has axes.
    std::vector<Eigen::Matrix4d> placements;
    const settings& s;
    const function_item_evaluator& evaluator;
};

// The orientation of a profile at the directrix placement `m`: its columns
// are the profile's x, y and z axes. Without `axes` they follow m's second,
// third and first columns. With `axes` the profile's y axis follows the
// third axis, its normal `ref_direction` (or m's first column) made
// perpendicular to it, falling back to m's second column when the two are
// parallel (within 1e-9).
KORVANE_INTERNAL_API Eigen::Matrix3d section_frame(
    const std::optional<Eigen::Matrix3d>& axes, const std::optional<Eigen::Vector3d>& ref_direction,
    const Eigen::Matrix4d& m);

// The section at distance `u`, placed in the directrix frame; `next` is the
// distance of the following sample (+infinity when there is none, or while
// sampling). Between two cross sections (i, i + 1) the profile is blended at
// t = (u - position i) / (position i+1 - position i), and at t = 1 when the
// two stand at one position; a profile with an offset or axes is blended at
// t = 0 too. Otherwise the section is a copy of the cross section's profile
// (sharing its loops or edges, with its own copy of the placement): the
// caller's profiles are never changed.
//
// Null after a warning through `context.warn`: 41 face profiles with
// different loop counts, 43 a loop pair whose closed flags differ, 44 a loop
// pair of which only one has tags, and the warnings of correspond_by_tags.
// Throws what interpolate_loft_sections, correspond_by_tags and the
// directrix evaluator throw, and std::runtime_error "Incompatible loft
// section types: expected corresponding faces or loops" and "Loft profile
// holds a null item". Requires two sections or more and u within the
// sections' positions.
KORVANE_INTERNAL_API std::shared_ptr<taxonomy::geom_item> make_loft_section(
    const loft_section_context& context, double u, double next);

// Gives every sorted section the compatible profile at its index. A loft
// whose number of sections differs throws std::runtime_error "Loft profiles
// could not be made compatible".
KORVANE_INTERNAL_API void adopt_compatible_profiles(std::vector<cross_section>& sections,
                                                    const taxonomy::loft& compatible);

}  // namespace korvane::geom
