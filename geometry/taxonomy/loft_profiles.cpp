/*
 * Turns one boundary loop of a loft section into a profile of shared points, each with an optional
 * tag set, and triangulates the wall between the profiles of consecutive sections into a shell.
 * make_loft_profile polygonises and places the loop, and switches to edge vertices when the tags
 * do not number the polygon's points. It also merges coincident points, folding their tags
 * together. bridge_profiles pairs points by index when neither profile has tags and walks both by
 * tags otherwise. Closed profiles are first rotated to a point they share, so that the walk can
 * treat them as open. profile_normal and profile_centroid only read finished points.
 */
#include "geometry/taxonomy/loft_profiles.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include <Eigen/Geometry>

#include "geometry/taxonomy/loft_interpolation.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/topology.h"

namespace korvane::geom::taxonomy {

namespace {

// Profile points closer than this are one point.
constexpr double same_point_distance = 1e-9;

// Dereferences without a null check, so every profile point must be set.
const Eigen::Vector3d& at(const std::shared_ptr<point3>& p) { return p->ccomponents(); }

const point3& point_end(const trim_end& end) {
    // std::get throws std::bad_variant_access when the end is not a point, and the next line
    // throws the same for a null point, so callers see one exception for both cases.
    const auto& p = std::get<std::shared_ptr<point3>>(end);
    if (!p) throw std::bad_variant_access();
    return *p;
}

std::vector<Eigen::Vector3d> coordinates(const std::vector<point3>& polygon) {
    std::vector<Eigen::Vector3d> result;
    result.reserve(polygon.size());
    for (const point3& p : polygon) result.push_back(p.ccomponents());
    return result;
}

// The first edge's start, then every edge's end, in the loop's placement
// and direction.
std::vector<Eigen::Vector3d> edge_vertices(const loop& l) {
    std::vector<Eigen::Vector3d> result;
    // A loop of k edges yields k + 1 vertices; for a closed loop the last repeats the first and is
    // merged away later in make_loft_profile.
    for (std::size_t k = 0; k < l.children.size(); ++k) {
        const edge& e = *edge_at(l, k);
        if (k == 0) result.push_back(transform_point(l.matrix, point_end(e.start).ccomponents()));
        result.push_back(transform_point(l.matrix, point_end(e.end).ccomponents()));
    }
    // Reversal comes after placement, so the list runs in the loop's direction in final
    // coordinates.
    if (!l.orientation.value_or(true)) std::reverse(result.begin(), result.end());
    return result;
}

bool asks_for_segments(const loop& l) {
    // Null edges are skipped, and one edge with a positive segment count is enough to keep every
    // coincident point.
    return std::any_of(l.children.begin(), l.children.end(),
                       [](const auto& e) { return e && e->segment_count > 0; });
}

[[noreturn]] void throw_no_start() {
    throw std::runtime_error("Starting vertices do not have corresponding tags");
}

// Point i of `a` with point i of `b`.
void bridge_by_position(const std::shared_ptr<shell>& s, const loft_profile& a,
                        const loft_profile& b) {
    const std::size_t n = a.points.size();
    if (b.points.size() != n) {
        throw std::runtime_error("Loft profile vertex counts differ without corresponding tags");
    }
    // Closed profiles also bridge the last point back to point 0: for n = 4, side i = 3 uses d =
    // 0.
    const std::size_t sides = a.closed ? n : n - 1;
    for (std::size_t i = 0; i < sides; ++i) {
        const std::size_t d = (i + 1) % n;
        // An external profile's triangles take a, a, b order; a hole swaps the last two corners of
        // each triangle, turning its walls the other way.
        if (a.external) {
            add_triangle(s, a.points[i], a.points[d], b.points[d]);
            add_triangle(s, b.points[d], b.points[i], a.points[i]);
        } else {
            add_triangle(s, a.points[i], b.points[d], a.points[d]);
            add_triangle(s, b.points[d], a.points[i], b.points[i]);
        }
    }
}

// The triangle p, q, r, or p, r, q for the walls of a hole.
void add_wall_triangle(const std::shared_ptr<shell>& s, bool hole, const std::shared_ptr<point3>& p,
                       const std::shared_ptr<point3>& q, const std::shared_ptr<point3>& r) {
    if (hole) {
        add_triangle(s, p, r, q);
    } else {
        add_triangle(s, p, q, r);
    }
}

// Both point lists walked from their first points, matched by tags: a side
// advances alone while its next point shares a tag with the other side's
// current point, both together when neither can.
void walk_by_tags(const std::shared_ptr<shell>& s, const loft_profile& a, const loft_profile& b,
                  bool hole) {
    const std::size_t n = a.points.size();
    const std::size_t m = b.points.size();
    std::size_t i = 0;
    std::size_t j = 0;
    // Each pass advances at least one index or stops, so the loop ends only with both sides on
    // their last points. Example: a tags {x},{y} and b tags {x},{x},{y}. First, b advances alone,
    // because a[0] shares x with b[1]. Then both advance together, because a[1] and b[2] share y.
    // That gives three triangles.
    while (true) {
        const bool a_next = i + 1 < n;
        const bool b_next = j + 1 < m;
        // Advancing `a` alone is tried before the end test; it needs a next point, so it never
        // runs past the end.
        if (a_next && tags_intersect(a.tag_sets[i + 1], b.tag_sets[j])) {
            add_wall_triangle(s, hole, a.points[i], a.points[i + 1], b.points[j]);
            ++i;
        } else if (!a_next && !b_next) {
            return;
        } else if (b_next && tags_intersect(a.tag_sets[i], b.tag_sets[j + 1])) {
            add_wall_triangle(s, hole, a.points[i], b.points[j + 1], b.points[j]);
            ++j;
        } else if (a_next && b_next && tags_intersect(a.tag_sets[i + 1], b.tag_sets[j + 1])) {
            add_wall_triangle(s, hole, a.points[i], a.points[i + 1], b.points[j]);
            add_wall_triangle(s, hole, a.points[i + 1], b.points[j + 1], b.points[j]);
            ++i;
            ++j;
        } else {
            throw std::runtime_error("Unable to construct surface from profile tags");
        }
    }
}

// The first point of `a` that shares a tag with a point of `b`, and the
// first such point of `b`.
std::optional<std::pair<std::size_t, std::size_t>> shared_start(const loft_profile& a,
                                                                const loft_profile& b) {
    // Searches in order of a's index first, so the start is the earliest point of `a` that has any
    // match.
    for (std::size_t i = 0; i < a.tag_sets.size(); ++i) {
        for (std::size_t j = 0; j < b.tag_sets.size(); ++j) {
            if (tags_intersect(a.tag_sets[i], b.tag_sets[j])) return std::make_pair(i, j);
        }
    }
    return std::nullopt;
}

// A closed profile as an open one from point `first` round to it again.
loft_profile opened_at(const loft_profile& p, std::size_t first) {
    loft_profile result;
    result.external = p.external;
    const std::size_t n = p.points.size();
    // Yields n + 1 points with the first repeated at the end, so the walk returns to its start.
    // Example: n = 4 and first = 2 give indices 2, 3, 0, 1, 2.
    for (std::size_t k = 0; k <= n; ++k) {
        result.points.push_back(p.points[(first + k) % n]);
        result.tag_sets.push_back(p.tag_sets[(first + k) % n]);
    }
    return result;
}

// Open profiles are walked from their first points, whatever their external
// flag; closed ones from a point they share, their walls wound as those
// bridged by position.
void bridge_by_tags(const std::shared_ptr<shell>& s, const loft_profile& a, const loft_profile& b) {
    // Tags on only one side land here, because the walk indexes both sides' tag sets.
    if (a.tag_sets.empty() || b.tag_sets.empty()) throw_no_start();
    if (!a.closed) {
        if (!tags_intersect(a.tag_sets.front(), b.tag_sets.front())) throw_no_start();
        walk_by_tags(s, a, b, false);
        return;
    }
    const auto start = shared_start(a, b);
    if (!start) throw_no_start();
    // The hole flag is the negated external flag; open profiles above always pass false.
    walk_by_tags(s, opened_at(a, start->first), opened_at(b, start->second), !a.external);
}

}  // namespace

void loft_profile::reverse() {
    // Points and tag sets are reversed together so that index i still pairs each point with its
    // tags; an untagged profile reverses an empty list.
    std::reverse(points.begin(), points.end());
    std::reverse(tag_sets.begin(), tag_sets.end());
}

loft_profile make_loft_profile(const std::shared_ptr<loop>& l,
                               const std::shared_ptr<matrix4>& placement) {
    // The profile follows the boundary's own shape, not a kernel's settings.
    std::vector<Eigen::Vector3d> points = coordinates(l->to_polygon(settings()));
    // A copy, so reversing it leaves the loop's own tags in order.
    std::optional<std::vector<std::string>> tags = l->tags;
    if (tags && !l->orientation.value_or(true)) std::reverse(tags->begin(), tags->end());

    loft_profile result;
    // An explicit closed flag wins; otherwise the polygon counts as closed when it returns to its
    // start within 1e-9.
    result.closed = l->closed ? *l->closed
                              : points.size() >= 2 &&
                                    (points.front() - points.back()).norm() < same_point_distance;
    result.external = l->external.value_or(true);
    if (tags && tags->size() != points.size()) {
        // Example: a subdivided edge adds polygon points that have no tags, but its loop's edges
        // still give one vertex per tag.
        points = edge_vertices(*l);
        if (tags->size() != points.size()) {
            throw std::runtime_error("Profile vertex and tag counts differ");
        }
    }

    const bool keep_duplicates = asks_for_segments(*l);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Eigen::Vector3d q = transform_point(placement, points[i]);
        // Exact coordinate equality, not the 1e-9 tolerance; the dropped point's tag joins the set
        // of the point kept before it.
        if (!keep_duplicates && !result.points.empty() && q == at(result.points.back())) {
            if (tags) result.tag_sets.back().insert((*tags)[i]);
            continue;
        }
        result.points.push_back(std::make_shared<point3>(q));
        if (tags) result.tag_sets.push_back({(*tags)[i]});
    }
    // Example: a closed square read as 5 points ending at its start becomes 4 points, and the
    // fifth tag joins the first point's set.
    if (result.closed && result.points.size() >= 2 &&
        (at(result.points.front()) - at(result.points.back())).norm() < same_point_distance) {
        if (tags) {
            result.tag_sets.front().insert(result.tag_sets.back().begin(),
                                           result.tag_sets.back().end());
            result.tag_sets.pop_back();
        }
        result.points.pop_back();
    }
    // Two points make one open side, and three make the smallest closed face.
    if (result.points.size() < (result.closed ? 3u : 2u)) {
        throw std::runtime_error("Not enough profile vertices");
    }
    return result;
}

void bridge_profiles(const std::shared_ptr<shell>& s, const loft_profile& a,
                     const loft_profile& b) {
    // Checked first, since both bridging paths assume that the flags match.
    if (a.closed != b.closed || a.external != b.external) {
        throw std::runtime_error("Incompatible loft profile boundaries");
    }
    if (a.tag_sets.empty() && b.tag_sets.empty()) {
        bridge_by_position(s, a, b);
    } else {
        bridge_by_tags(s, a, b);
    }
}

bool tags_intersect(const tag_set& first, const tag_set& second) {
    return std::any_of(first.begin(), first.end(),
                       [&](const std::string& tag) { return second.count(tag) > 0; });
}

Eigen::Vector3d profile_normal(const loft_profile& p) {
    Eigen::Vector3d result = Eigen::Vector3d::Zero();
    // Fans the triangles out from point 0. Example: the unit square (0,0,0), (1,0,0), (1,1,0),
    // (0,1,0) gives (0,0,1) + (0,0,1) = (0,0,2). That is twice its area, pointing by the
    // right-hand rule of the point order.
    for (std::size_t j = 2; j < p.points.size(); ++j) {
        result += (at(p.points[j - 1]) - at(p.points[0])).cross(at(p.points[j]) - at(p.points[0]));
    }
    return result;
}

Eigen::Vector3d profile_centroid(const loft_profile& p) {
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const auto& point : p.points) sum += at(point);
    return sum / static_cast<double>(p.points.size());
}

}  // namespace korvane::geom::taxonomy
