/*
 * Builds the loop at a fraction t between two corresponding profile loops. profile_transform gives
 * each profile's full transform, the two are blended entrywise with the offset on the translation,
 * and each edge pair then goes either to carried_edge, when both are one edge, or to
 * append_sampled_edges, which blends their polygons. edge_at and loop_at are the checked child
 * accessors, shared with the other loft files.
 */
#include "geometry/taxonomy/loft_interpolation.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/geometry/taxonomy/ordering.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom {

using taxonomy::edge;
using taxonomy::loop;
using taxonomy::point3;

namespace {

[[noreturn]] void throw_null_child() { throw std::runtime_error("Loft profile holds a null item"); }

// One pointer matches at once; otherwise the edges match when taxonomy::less orders neither before
// the other.
bool same_edge(const std::shared_ptr<edge>& ea, const std::shared_ptr<edge>& eb) {
    return ea == eb || (!taxonomy::less(eb, ea) && !taxonomy::less(ea, eb));
}

// A copy of `e` moved rigidly by `blend`.
std::shared_ptr<edge> carried_edge(const edge& e, const Eigen::Matrix4d& blend) {
    auto result = std::make_shared<edge>(e);
    // The edge's own placement applies first, then the blend; basis and ends are kept as copied.
    result->matrix = std::make_shared<taxonomy::matrix4>(blend * placement_value(e.matrix));
    return result;
}

// The polygons of both edges blended point by point, as a chain of straight
// edges appended to `result`.
void append_sampled_edges(const edge& ea, const edge& eb, const Eigen::Matrix4d& ca,
                          const Eigen::Matrix4d& cb, const Eigen::Vector3d& offset, double t,
                          const settings& s, std::size_t k, loop& result) {
    const std::vector<point3> pa = ea.to_polygon(s);
    const std::vector<point3> pb = eb.to_polygon(s);
    // Points are paired by index, so both polygons must have the same length.
    if (pa.size() != pb.size()) {
        throw std::runtime_error("Loft edge sampling counts differ at edge " +
                                 std::to_string(k + 1));
    }
    std::shared_ptr<point3> previous;
    for (std::size_t j = 0; j < pa.size(); ++j) {
        // Each point goes through its own section transform before the blend, with offset added
        // after: at t = 0.25, identity transforms and points (0,0,0) and (4,0,0) give (1,0,0) plus
        // offset.
        auto p = std::make_shared<point3>(
            Eigen::Vector3d(interpolate_entrywise(apply_to_point(ca, pa[j].ccomponents()),
                                                  apply_to_point(cb, pb[j].ccomponents()), t) +
                            offset));
        // The first point only opens the chain: n points give n - 1 edges, and neighbours share
        // one point object.
        if (previous) {
            auto segment = std::make_shared<edge>(previous, p);
            segment->segment_count = 1;
            result.children.push_back(std::move(segment));
        }
        previous = std::move(p);
    }
}

}  // namespace

Eigen::Matrix4d profile_transform(const Eigen::Matrix3d& q,
                                  const std::shared_ptr<taxonomy::matrix4>& placement) {
    // Only the 3x3 part is set from q, so the translation comes from the placement alone.
    Eigen::Matrix4d c = Eigen::Matrix4d::Identity();
    c.topLeftCorner<3, 3>() = q;
    return c * placement_value(placement);
}

const std::shared_ptr<edge>& edge_at(const loop& l, std::size_t k) {
    if (!l.children[k]) throw_null_child();
    return l.children[k];
}

const std::shared_ptr<loop>& loop_at(const taxonomy::face& f, std::size_t k) {
    if (!f.children[k]) throw_null_child();
    return f.children[k];
}

std::shared_ptr<loop> interpolate_loft_sections(
    const std::shared_ptr<loop>& a, const std::shared_ptr<loop>& b, const Eigen::Matrix3d& qa,
    const Eigen::Matrix3d& qb, const Eigen::Vector3d& offset, double t, const settings& s) {
    if (a->children.size() != b->children.size()) {
        throw std::runtime_error("Loft interpolation requires corresponding edge counts");
    }
    const Eigen::Matrix4d ca = profile_transform(qa, a->matrix);
    const Eigen::Matrix4d cb = profile_transform(qb, b->matrix);
    Eigen::Matrix4d blend = interpolate_entrywise(ca, cb, t);
    blend.topRightCorner<3, 1>() += offset;

    // The copy keeps the flags and tags of `a` on a fresh item base; the
    // cached function item described the old edges.
    auto result = std::make_shared<loop>(*a);
    result->instance = a->instance;
    result->surface_style = a->surface_style;
    result->orientation = a->orientation;
    result->cached_function_item.reset();
    result->children.clear();

    for (std::size_t k = 0; k < a->children.size(); ++k) {
        const std::shared_ptr<edge>& ea = edge_at(*a, k);
        const std::shared_ptr<edge>& eb = edge_at(*b, k);
        // Decided per index, so one loop can mix carried edges with new straight chains.
        if (same_edge(ea, eb)) {
            result->children.push_back(carried_edge(*ea, blend));
        } else {
            append_sampled_edges(*ea, *eb, ca, cb, offset, t, s, k, *result);
        }
    }
    return result;
}

}  // namespace korvane::geom
