// Loops of straight edges through point lists, and cleaning such lists of
// near-coincident neighbours.

#include "korvane/geometry/taxonomy/profiles.h"

namespace korvane::geom {

using taxonomy::point3;

std::shared_ptr<taxonomy::loop> polygon_from_points(
    const std::vector<std::shared_ptr<point3>>& points, bool external) {
    auto result = std::make_shared<taxonomy::loop>();
    result->external = external;
    for (std::size_t k = 1; k < points.size(); ++k) {
        result->children.push_back(std::make_shared<taxonomy::edge>(points[k - 1], points[k]));
    }
    return result;
}

namespace {

bool closer_than(const point3& p, const point3& q, double squared_tolerance) {
    return (p.ccomponents() - q.ccomponents()).squaredNorm() < squared_tolerance;
}

}  // namespace

// Removing the later point of the first close pair and searching again from
// the front leaves every pair before it untouched, so one forward pass does
// the same: each point is kept only when it is apart from the last point
// kept. A closed list then also drops its last point while that point is
// close to the first, the first always staying.
void remove_duplicate_points_from_loop(std::vector<std::shared_ptr<point3>>& points, bool closed,
                                       double tolerance) {
    if (points.empty()) return;
    const double squared_tolerance = tolerance * tolerance;
    std::vector<std::shared_ptr<point3>> kept{points.front()};
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (!closer_than(*kept.back(), *points[i], squared_tolerance)) kept.push_back(points[i]);
    }
    if (closed) {
        // With one point left it pairs with itself (distance 0).
        while (!kept.empty() && closer_than(*kept.back(), *kept.front(), squared_tolerance)) {
            kept.pop_back();
        }
    }
    points = std::move(kept);
}

}  // namespace korvane::geom
