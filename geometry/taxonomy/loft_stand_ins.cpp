/*
 * Polygonises straight edges, and loops made of them, into point lists, and checks that a loft's
 * sections are either all planar faces or all loops. edge_polygon splits an edge into equal steps,
 * then applies the edge's orientation and placement. loop_polygon chains those pieces and drops a
 * piece's first point where it meets the previous end within the settings' precision. It then
 * closes closed loops and applies the loop's orientation and placement. compatible_sections
 * returns a copy of the loft after the check.
 */
#include "geometry/taxonomy/loft_stand_ins.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/kinds.h"

namespace korvane::geom {

using taxonomy::kinds;
using taxonomy::point3;

namespace {

const point3* point_end(const taxonomy::trim_end& end) {
    // get_if gives null for an end that is not a point, so edge_polygon reports it with its own
    // runtime_error.
    const auto* p = std::get_if<std::shared_ptr<point3>>(&end);
    return p ? p->get() : nullptr;
}

void move_all(std::vector<point3>& points, const std::shared_ptr<taxonomy::matrix4>& placement) {
    if (!placement) return;
    for (point3& p : points) p.components() = transform_point(placement, p.ccomponents());
}

bool is_face(const std::shared_ptr<taxonomy::geom_item>& section) {
    return section && section->kind() == kinds::face;
}

bool is_loop(const std::shared_ptr<taxonomy::geom_item>& section) {
    return section && section->kind() == kinds::loop;
}

}  // namespace

std::vector<point3> edge_polygon(const taxonomy::trimmed_curve& e, const settings&) {
    const point3* start = point_end(e.start);
    const point3* end = point_end(e.end);
    // An edge without a basis counts as straight.
    const bool straight = !e.basis || e.basis->kind() == kinds::line;
    if (!straight || !start || !end) {
        throw std::runtime_error("Polygonisation of curved edges is not available");
    }
    // A segment count of zero or below gives one segment. Example: count 3 from (0,0,0) to (3,0,0)
    // gives x = 0, 1, 2, 3.
    const int segments = std::max(e.segment_count, 1);
    const Eigen::Vector3d p0 = start->ccomponents();
    const Eigen::Vector3d p1 = end->ccomponents();
    std::vector<point3> points{point3(p0)};
    for (int i = 1; i < segments; ++i)
        points.emplace_back(Eigen::Vector3d(p0 + (p1 - p0) * i / segments));
    points.emplace_back(p1);
    if (e.orientation == false) std::reverse(points.begin(), points.end());
    move_all(points, e.matrix);
    return points;
}

std::vector<point3> loop_polygon(const taxonomy::loop& l, const settings& s) {
    const double precision = s.get_precision();
    std::vector<point3> points;
    for (const auto& e : l.children) {
        if (!e) throw std::runtime_error("Null edge in loop");
        std::vector<point3> piece = edge_polygon(*e, s);
        if (piece.empty()) continue;
        auto first = piece.begin();
        if (!points.empty() &&
            (points.back().ccomponents() - first->ccomponents()).norm() < precision) {
            ++first;
        }
        points.insert(points.end(), first, piece.end());
    }
    // Only an explicitly closed loop whose ends are farther apart than the precision gets its
    // start appended again.
    if (l.closed == true && points.size() >= 2 &&
        (points.front().ccomponents() - points.back().ccomponents()).norm() > precision) {
        points.push_back(points.front());
    }
    if (l.orientation == false) std::reverse(points.begin(), points.end());
    move_all(points, l.matrix);
    return points;
}

std::shared_ptr<taxonomy::loft> compatible_sections(const taxonomy::loft& l, const settings&) {
    if (l.children.empty()) throw std::runtime_error("Loft has no sections");
    // The first section decides the mode: in face mode every section must be a face, and in loop
    // mode every one must be a loop.
    const bool face_mode = is_face(l.children.front());
    for (const auto& section : l.children) {
        if (face_mode && is_face(section)) {
            const auto& basis = static_cast<const taxonomy::face&>(*section).basis;
            // A face without a basis passes as planar.
            if (basis && basis->kind() != kinds::plane) {
                throw std::runtime_error("Loft sections must be planar");
            }
        } else if (face_mode || !is_loop(section)) {
            throw std::runtime_error(
                "Incompatible loft section types: expected corresponding faces or loops");
        }
    }
    auto result = std::make_shared<taxonomy::loft>(l);
    result->instance = l.instance;
    result->matrix = l.matrix;
    result->surface_style = l.surface_style;
    result->orientation = l.orientation;
    return result;
}

}  // namespace korvane::geom
