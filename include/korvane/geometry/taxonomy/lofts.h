#pragma once

// Lofts from cross sections: profiles that stand at given distances along a
// directrix (a function item), and the loft through them whose sections are
// placed along the directrix densely enough for straight ruling between
// consecutive sections to follow the directrix and the changing profiles
// within the deflection settings.

#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/parse/instance.h"

namespace korvane {
class logger;
}

namespace korvane::geom {

namespace taxonomy {
struct function_item;
struct geom_item;
struct loft;
}  // namespace taxonomy

// One profile of a loft and where it stands. A plain value; the profile item
// is shared, never copied.
struct KORVANE_GEOMETRY_API cross_section {
    // The distance along the directrix at which the profile stands.
    double position = 0.0;
    // A face or a loop in profile coordinates: x and y span the profile
    // plane, z is its normal.
    std::shared_ptr<taxonomy::geom_item> profile;
    // A shift of the profile in profile coordinates.
    Eigen::Vector3d offset = Eigen::Vector3d::Zero();
    // Axes of the section; only the third column places the profile (the
    // profile's y axis follows it). Sections are compared on all nine
    // coefficients.
    std::optional<Eigen::Matrix3d> axes;
    // Where the profile's normal points, made perpendicular to the third
    // axis; read only when `axes` is set.
    std::optional<Eigen::Vector3d> ref_direction;

    // Orders by position only; sections at one position keep no defined
    // order among themselves.
    bool operator<(const cross_section& other) const { return position < other.position; }
};

// The loft along `directrix` through the cross sections, between the first
// and the last section's positions clamped to [0, length of the directrix].
// Its children are new faces or loops (as the profiles are), placed in the
// directrix's frame, in increasing distance; its axis stays empty. Sections
// stand at every section position and breakpoint of the directrix inside
// that range, and wherever the adaptive sampling under linear_deflection
// (default 0.001), angular_deflection (0.5) and precision (1e-5) asks for
// one. Between two cross sections a profile is interpolated: loops with tags
// by their vertex tags, other loops edge by edge. Interpolated tagged loops
// keep the tags and the closed flag, and a closed one ends where it starts,
// so that faces of closed tagged loops whose vertex count does not change
// give a loft whose polyhedron is a closed solid. Sections at one position
// give the later section's profile there.
//
// The profiles are first made to correspond (`loft::make_compatible_sections`,
// polyhedra.h): profiles that differ in their boundary counts, in a
// boundary's closed flag, external flag, orientation or tags being present,
// or in the edge counts of untagged boundaries throw its errors before any
// section is built; curved edges that differ between profiles (circles of
// other radii, an arc facing a straight edge) become the same number of
// straight edges in every profile, and equal curved edges keep their curve.
//
// Results:
// - a loft without children when `directrix` is null;
// - null after a warning (category GEO, on `log`, with `instance`): 40 the
//   range is empty, 45 and 46 a repeated tag, 47 and 48 a vertex without a
//   tag of the other profile.
// Throws std::runtime_error: "Loft requires at least two cross sections";
// "Function item not initialized" for a directrix that cannot be evaluated
// (the evaluator also logs to logger::root()); "Profile vertex and tag
// counts differ" (a loop's tags must number its edges + 1); the texts of
// profile compatibility and of the polygonisation of edges. Throws
// std::invalid_argument "Loft cross section position is not a finite
// number" before anything else. Nothing is caught.
//
// `sections` is copied and sorted; the caller's vector, profiles and their
// placements are never changed. Keeps no state and takes no lock: calls may
// run on several threads as long as the items they share are not changed
// meanwhile.
KORVANE_GEOMETRY_API std::shared_ptr<taxonomy::loft> make_loft(
    const settings& s, express::base instance,
    const std::shared_ptr<taxonomy::function_item>& directrix, std::vector<cross_section>& sections,
    logger& log);

// The polylines of one loft section, polygonised with default settings: one
// per boundary loop of a face, moved by the loop's and then the face's
// placement, or one for a loop, moved by its own placement; nothing for any
// other item, a null item included. A face loop whose closed flag is unset
// and whose polyline ends away from its start (farther than 1e-9) gets its
// first point again at the end. Empty polylines are left out.
KORVANE_GEOMETRY_API std::vector<std::vector<Eigen::Vector3d>> section_points(
    const std::shared_ptr<taxonomy::geom_item>& item);

}  // namespace korvane::geom
