// Rounding every corner of a loop with one radius.

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "geometry/taxonomy/fillet_corner.h"
#include "geometry/taxonomy/vector_math.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

using Eigen::Vector3d;
using taxonomy::point3;
using taxonomy::stable_normalized;

enum class corner_outcome { rounded, sharp, does_not_fit };

// A tangent length may pass the room by this fraction of it: tan rounds, so
// a fillet that fills its room exactly (a right angle whose radius is half
// the edge) would otherwise be refused.
constexpr double tangent_room_slack = 1e-9;

// The room a fillet has on each side of one corner: half of an edge shared
// with another corner, the whole of an edge that has no other corner.
struct corner_room {
    double before;
    double after;

    bool exceeded_by(double length) const { return length > before || length > after; }
    bool exceeded_by_tangent(double length) const {
        return length > before * (1.0 + tangent_room_slack) ||
               length > after * (1.0 + tangent_room_slack);
    }
};

corner_outcome round_loop_corner(taxonomy::loop& outline, const fillet_corner& corner,
                                 const corner_room& room, double tolerance) {
    const double r = *corner.radius;
    point3& end0 = *point_at(corner.e0->end);
    point3& start1 = *point_at(corner.e1->start);
    const Vector3d c0 = end0.ccomponents();
    const Vector3d c1 = start1.ccomponents();
    const Vector3d back = point_at(corner.e0->start)->ccomponents() - c0;
    const Vector3d ahead = point_at(corner.e1->end)->ccomponents() - c1;
    const Vector3d a = stable_normalized(back);
    const Vector3d b = stable_normalized(ahead);
    const double angle = corner_angle(a, b);
    // Checked before the room, so that such corners are never counted.
    if (back.isZero(0.0) || ahead.isZero(0.0) || is_degenerate_corner_angle(angle)) {
        return corner_outcome::sharp;
    }
    if (room.exceeded_by(r)) return corner_outcome::does_not_fit;
    if (back.norm() < tolerance || ahead.norm() < tolerance) return corner_outcome::sharp;

    const double half_angle = angle / 2.0;
    const double tangent_length = r / std::tan(half_angle);
    if (tangent_length * (a - b).norm() < tolerance) return corner_outcome::sharp;
    // At an acute corner the tangent length exceeds the radius: checking the
    // radius alone would let neighbouring fillets overlap and the edge
    // between them run backwards.
    if (room.exceeded_by_tangent(tangent_length)) return corner_outcome::does_not_fit;

    end0.components() = c0 + tangent_length * a;
    start1.components() = c1 + tangent_length * b;
    // The centre lies on the bisector; the axis b x a makes the arc run
    // counterclockwise from e0's new end to e1's new start.
    const Vector3d centre = c0 + (r / std::sin(half_angle)) * stable_normalized(a + b);
    auto arc = std::make_shared<taxonomy::circle>();
    arc->radius = r;
    arc->matrix = std::make_shared<taxonomy::matrix4>(centre, stable_normalized(b.cross(a)));
    insert_arc(outline, corner, std::move(arc));
    return corner_outcome::rounded;
}

// Every edge present and both its ends points, checked before anything is
// changed: a null one would be dereferenced on the way.
void require_point_ends(const std::vector<std::shared_ptr<taxonomy::edge>>& edges) {
    for (const auto& e : edges) {
        if (!e) throw std::invalid_argument("Cannot fillet a loop with a null edge");
        if (!point_at(e->start) || !point_at(e->end)) {
            throw std::invalid_argument("Cannot fillet an edge with a null point end");
        }
    }
}

std::vector<double> edge_lengths(const std::vector<std::shared_ptr<taxonomy::edge>>& edges) {
    std::vector<double> result;
    result.reserve(edges.size());
    for (const auto& e : edges) {
        result.push_back(
            (point_at(e->end)->ccomponents() - point_at(e->start)->ccomponents()).norm());
    }
    return result;
}

}  // namespace

std::shared_ptr<taxonomy::loop> fillet_loop(std::shared_ptr<taxonomy::loop> loop, double radius,
                                            double tolerance) {
    if (!loop) throw std::invalid_argument("Cannot fillet a null loop");
    const std::vector<std::shared_ptr<taxonomy::edge>> edges = loop->children;
    if (edges.empty()) return loop;
    require_point_ends(edges);
    const bool closed = loop->closed.value_or(point_at(edges.front()->start).get() ==
                                              point_at(edges.back()->end).get());
    detach_edge_ends(*loop);
    // Taken before any corner moves a point.
    const std::vector<double> length = edge_lengths(edges);
    const std::size_t n = edges.size();
    const std::size_t first_corner = closed ? 0 : 1;

    unsigned skipped = 0;
    for (std::size_t k = n; k-- > first_corner && radius > 0.0;) {
        const std::size_t before = (k + n - 1) % n;
        const corner_room room{!closed && before == 0 ? length[0] : length[before] / 2.0,
                               !closed && k == n - 1 ? length[n - 1] : length[k] / 2.0};
        const fillet_corner corner{radius, edges[before], edges[k]};
        if (round_loop_corner(*loop, corner, room, tolerance) == corner_outcome::does_not_fit) {
            ++skipped;
        }
    }
    if (skipped > 0) {
        logger::root().warning("GEO", 330,
                               "Skipped " + std::to_string(skipped) +
                                   " fillets with a radius exceeding the segment length on:",
                               loop->instance);
    }
    return loop;
}

}  // namespace korvane::geom
