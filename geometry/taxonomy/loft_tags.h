#pragma once

// Corresponding loft profiles by vertex tags: loops whose vertices carry one
// text tag each, so that a profile may gain or lose corners along the
// directrix. Internal; what carries KORVANE_INTERNAL_API is exported for the
// tests only.

#include <set>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/parse/instance.h"
#include "plugin/internal_export.h"

namespace korvane {
class logger;
}

namespace korvane::geom {

// Where the loft code reports a profile pair it cannot match: warnings of
// category GEO on the logger given to make_loft, about its model instance.
struct loft_warnings {
    logger& log;
    express::base instance;

    void operator()(unsigned short code, const std::string& text) const;
};

// How one section is blended from its two cross sections: the extra
// rotations of the earlier (qa) and the later (qb) profile, the blended
// offset and the blend parameter (0 at the earlier section, 1 at the later).
struct section_blend {
    Eigen::Matrix3d qa = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d qb = Eigen::Matrix3d::Identity();
    Eigen::Vector3d offset = Eigen::Vector3d::Zero();
    double t = 0.0;
};

// The vertices of a tagged loop and the tags that name each of them.
struct tagged_vertices {
    // Shared with the loop's edges.
    std::vector<std::shared_ptr<taxonomy::point3>> points;
    std::vector<std::set<std::string>> tag_sets;
};

// Walks a loop of n edges with its n + 1 tags: the first edge's start is the
// first vertex, named by the first tag; then each edge's end becomes a new
// vertex named by the next tag, except that an edge whose ends have exactly
// equal coordinates adds its tag to the vertex before. A closed loop (flag
// true) finally merges its last vertex's tags into the first vertex's and
// drops the last vertex, which repeats the first.
//
// Throws std::runtime_error "Profile vertex and tag counts differ" when the
// tags do not number the edges + 1, before any tag is read, and
// std::bad_variant_access when an edge end is not a point (or a null one).
KORVANE_INTERNAL_API tagged_vertices tagged_loop_vertices(const taxonomy::loop& l,
                                                          const std::vector<std::string>& tags);

// Builds the loop at `blend.t` between two tagged loops `a` and `b` and adds
// it to `section` (a new face or loop under construction): one point per tag
// of `a` (in its order) that `b` also has, at the blend of the two vertices
// plus the offset. With `next_beyond` (the next sample lies past the later
// cross section) a tag's point is repeated once for each further tag that
// names the same vertex of `b`, so that the next section can split it; a tag
// is emitted once, by the first vertex that names it. Tags of `a` that `b`
// lacks give no point.
//
// A closed `a` (flag true) stays closed: its last tag names a repeat of the
// first point at the end and no other point, and its first vertex is matched
// in `b` by its last tag too when `b` lacks its first. A closed `b` splits
// its first vertex for no tag (its last tag names that vertex at the end).
//
// Into a face the points go as a new loop of straight edges with `a`'s
// external and closed flags and the emitted tags, the loops' own placements
// applied to the vertices; a loop takes the edges, the emitted tags and
// `a`'s closed flag, and its own placement (set by the caller) stands for the
// loops'.
//
// Reports through `warn` and returns false, leaving `section` unchanged:
// 45 (46) a tag repeated in `a` (`b`): "Duplicate tag '<tag>' on loft
// profile"; 47 (48) a vertex of `a` (`b`) none of whose tags the other loop
// has: "No matching tags found on loft profiles: <its tags> not in <all tags
// of the other loop>", tag lists ascending and joined by ", ". Throws what
// tagged_loop_vertices throws, the tag counts of both loops checked first.
KORVANE_INTERNAL_API bool correspond_by_tags(const taxonomy::loop& a, const taxonomy::loop& b,
                                             const section_blend& blend, bool next_beyond,
                                             const loft_warnings& warn,
                                             taxonomy::geom_item& section);

}  // namespace korvane::geom
