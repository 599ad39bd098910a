#pragma once

// Boundaries of loft sections as point profiles, and the triangles that
// bridge two corresponding profiles: the walls of loft polyhedra and of
// swept disk tubes. Internal; what carries KORVANE_INTERNAL_API is exported
// for the tests only.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "plugin/internal_export.h"

namespace korvane::geom::taxonomy {

using tag_set = std::set<std::string>;

// One boundary of one section in its final coordinates.
struct loft_profile {
    // In boundary order; a closed boundary does not repeat its first point.
    std::vector<std::shared_ptr<point3>> points;
    // One set per point, or none when the boundary has no tags.
    std::vector<tag_set> tag_sets;
    bool closed = false;
    // Chooses the winding of the wall triangles: an outer boundary's walls
    // face away from the inside of its loop, a hole's towards it.
    bool external = true;

    // Reverses the points and the tag sets.
    void reverse();
};

// The profile of boundary `l` with `placement` (may be null) applied to its
// points:
// 1. the loop's polygon under default settings, its tags (reversed with the
//    loop's orientation false); closed by the closed flag, or when unset
//    when the polygon ends within 1e-9 of its start; external by the
//    external flag, absent counting as true;
// 2. tags that do not number the polygon's points are matched against the
//    edge vertices instead (the first edge's start, then every edge's end,
//    moved by the loop's placement and reversed with its orientation);
// 3. unless an edge asks for segments (a positive segment count), a point
//    equal in all coordinates to the one kept before it is dropped, its tag
//    joining that point's set;
// 4. a closed profile whose last point lies within 1e-9 of its first drops
//    the last point, its tags joining the first point's set.
// Throws std::runtime_error "Profile vertex and tag counts differ" (tags
// that match neither list) and "Not enough profile vertices" (fewer than 2
// points left, 3 when closed); std::bad_variant_access for an edge end that
// is not a point where the vertices are read; what polygonisation throws.
KORVANE_INTERNAL_API loft_profile make_loft_profile(const std::shared_ptr<loop>& l,
                                                    const std::shared_ptr<matrix4>& placement);

// Adds to `s` the triangles between profile `a` and profile `b` of the next
// section (degenerate triangles are dropped):
// - without tags, point i of `a` with point i of `b`, all the way round for
//   closed profiles, two triangles per side; for profiles that run
//   counterclockwise about the direction from `a` to `b`, the walls of an
//   external profile face away from its inside, those of a hole (external
//   false) towards it;
// - with tags, walking both point lists: a side advances alone while its
//   next point shares a tag with the other side's current point, both
//   together when neither can. Open profiles start at their first points
//   and are wound alike whatever their external flag; closed ones start at
//   the first point of `a` that shares a tag with `b` and the first point
//   of `b` it shares one with, go round to them again, and are wound as
//   without tags.
// Throws std::runtime_error "Incompatible loft profile boundaries" (closed
// or external flags differ), "Loft profile vertex counts differ without
// corresponding tags", "Starting vertices do not have corresponding tags"
// (tags on one side only, open profiles whose first points share no tag,
// closed ones that share none) and "Unable to construct surface from
// profile tags".
KORVANE_INTERNAL_API void bridge_profiles(const std::shared_ptr<shell>& s, const loft_profile& a,
                                          const loft_profile& b);

// Whether some tag of `first` is also in `second`.
bool tags_intersect(const tag_set& first, const tag_set& second);

// Twice the vector area of the profile's polygon: the sum over j of
// (P[j-1] - P[0]) x (P[j] - P[0]); zero for fewer than three points.
Eigen::Vector3d profile_normal(const loft_profile& p);

// The mean of the profile's points.
Eigen::Vector3d profile_centroid(const loft_profile& p);

}  // namespace korvane::geom::taxonomy
