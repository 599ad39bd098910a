// Polygons of loops, and loops of straight edges built back from point lists.

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "geometry/taxonomy/straight_polygons.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/polygonisation.h"
#include "korvane/geometry/taxonomy/profiles.h"

namespace korvane::geom::taxonomy {

namespace {

double distance(const point3& p, const point3& q) {
    return (p.ccomponents() - q.ccomponents()).norm();
}

// Appends `piece`, its first point left out when it repeats the last point
// so far within `precision`.
void append_merged(std::vector<point3>& result, std::vector<point3>&& piece, double precision) {
    if (piece.empty()) return;
    auto first = piece.begin();
    if (!result.empty() && distance(result.back(), *first) < precision) ++first;
    result.insert(result.end(), std::make_move_iterator(first),
                  std::make_move_iterator(piece.end()));
}

}  // namespace

std::vector<point3> loop::to_polygon(const settings& s) const {
    const double precision = s.get_precision();
    std::vector<point3> result;
    for (const auto& e : children) {
        // A null edge has no curve to follow.
        if (!e) throw std::runtime_error("Unsupported curve basis");
        if (!append_straight_polygon(*e, result, precision)) {
            append_merged(result, e->to_polygon(s), precision);
        }
    }
    if (closed.value_or(false) && result.size() >= 2 &&
        distance(result.front(), result.back()) > precision) {
        // A point of its own at the place of the first.
        const Eigen::Vector3d first = result.front().ccomponents();
        result.emplace_back(first);
    }
    if (!orientation.value_or(true)) std::reverse(result.begin(), result.end());
    if (matrix) {
        for (point3& p : result) p.components() = transform_point(matrix, p.ccomponents());
    }
    return result;
}

std::shared_ptr<loop> loop_from_points(std::vector<std::shared_ptr<point3>> points, bool closed,
                                       bool external) {
    if (closed && !points.empty() && points.back() != points.front()) {
        points.push_back(points.front());
    }
    auto result = polygon_from_points(points, external);
    result->closed = closed;
    return result;
}

}  // namespace korvane::geom::taxonomy
