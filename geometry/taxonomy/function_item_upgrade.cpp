// Loops of straight and circular edges upgraded to alignment function items:
// one span per edge, laid end to end.

#include <cmath>
#include <variant>
#include <vector>

#include <Eigen/Geometry>

#include "geometry/taxonomy/curve_evaluation.h"
#include "geometry/taxonomy/vector_math.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/upgrades.h"
#include "korvane/parse/logger.h"

namespace korvane::geom::taxonomy {

namespace {

// Handed on in the spans; the library does not read them.
constexpr span_info straight_span_info{5, 1};
constexpr span_info arc_span_info{5, 2};

// The placement at `origin` with the z axis `z` and the x axis `x_reference`
// made perpendicular to it.
Eigen::Matrix4d frame(const Eigen::Vector3d& origin, const Eigen::Vector3d& z,
                      const Eigen::Vector3d& x_reference) {
    return matrix4(origin, z, x_reference).ccomponents();
}

const Eigen::Matrix4d& placement_of(const circle& c) {
    return c.matrix ? c.matrix->ccomponents() : identity_matrix4();
}

// An arc from `start_angle`, counterclockwise about the circle's axis or
// clockwise; the circle is read at every evaluation.
struct circle_edge_function : span_function {
    std::shared_ptr<const circle> basis;
    double start_angle;
    bool counterclockwise;

    circle_edge_function(std::shared_ptr<const circle> circle_value, double start_angle_value,
                         bool counterclockwise_value)
        : basis(std::move(circle_value)),
          start_angle(start_angle_value),
          counterclockwise(counterclockwise_value) {}

    Eigen::Matrix4d evaluate(double u) const override {
        const double r = basis->radius;
        const Eigen::Matrix4d& m = placement_of(*basis);
        const double turn = counterclockwise ? 1.0 : -1.0;
        const double a = start_angle + turn * u / r;
        const Eigen::Vector4d origin = m * Eigen::Vector4d(r * std::cos(a), r * std::sin(a), 0, 1);
        const Eigen::Vector4d travel =
            m * Eigen::Vector4d(-turn * std::sin(a), turn * std::cos(a), 0, 0);
        return frame(origin.head<3>(), m.col(2).head<3>(), travel.head<3>());
    }
};

// A straight span from `start` along `direction` (unit length, or zero for
// a span of length 0), with z as close to up as the direction allows.
struct line_edge_function : span_function {
    Eigen::Vector3d start;
    Eigen::Vector3d direction;

    line_edge_function(const Eigen::Vector3d& start_value, const Eigen::Vector3d& direction_value)
        : start(start_value), direction(direction_value) {}

    Eigen::Matrix4d evaluate(double u) const override {
        const Eigen::Vector3d side = stable_normalized(Eigen::Vector3d::UnitZ().cross(direction));
        const Eigen::Vector3d up = stable_normalized(direction.cross(side));
        return frame(start + u * direction, up, direction);
    }
};

// The point object of a point end; null for any other end.
const point3* point_of(const trim_end& end) {
    const auto* point = std::get_if<std::shared_ptr<point3>>(&end);
    return point ? point->get() : nullptr;
}

// The angle an end stands for on the circle; none for an unset end.
std::optional<double> angle_on(const std::shared_ptr<circle>& c, const trim_end& end) {
    if (const auto* parameter = std::get_if<double>(&end)) return *parameter;
    if (!point_of(end)) return std::nullopt;
    return trim_parameter(c, end);
}

using span = std::shared_ptr<const function_item>;

// Empty when an end is not set.
std::optional<span> arc_span(const edge& e, const std::shared_ptr<circle>& c,
                             const express::base& instance) {
    const auto start = angle_on(c, e.start);
    const auto end = angle_on(c, e.end);
    if (!start || !end) return std::nullopt;
    const bool counterclockwise = e.curve_sense.value_or(true);
    const double sweep = counterclockwise ? evaluation::conic_sweep(*start, *end).sweep
                                          : evaluation::conic_sweep(*end, *start).sweep;
    auto fn = std::make_shared<circle_edge_function>(c, *start, counterclockwise);
    return std::make_shared<functor_item>(c->radius * sweep, std::move(fn), arc_span_info,
                                          instance);
}

// Empty, with an error logged, unless both ends are points.
std::optional<span> straight_span(const edge* e, const express::base& instance) {
    const point3* p = e ? point_of(e->start) : nullptr;
    const point3* q = e ? point_of(e->end) : nullptr;
    if (!p || !q) {
        logger::root().error("UNS", 21, "Basis curve not supported");
        return std::nullopt;
    }
    if (e->basis && !dynamic_cast<const line*>(e->basis.get())) {
        logger::root().warning("UNS", 20,
                               "Basis curve not supported - edge is treated as a straight line "
                               "edge");
    }
    const Eigen::Vector3d& p0 = p->ccomponents();
    const Eigen::Vector3d d = q->ccomponents() - p0;
    auto fn = std::make_shared<line_edge_function>(p0, stable_normalized(d));
    return std::make_shared<functor_item>(d.norm(), std::move(fn), straight_span_info, instance);
}

std::optional<span> span_of(const edge* e, const express::base& instance) {
    if (e) {
        if (auto c = std::dynamic_pointer_cast<circle>(e->basis)) return arc_span(*e, c, instance);
    }
    return straight_span(e, instance);
}

}  // namespace

std::optional<std::shared_ptr<function_item>> loop_to_function_item_upgrade_impl(
    std::shared_ptr<item> it) {
    const auto l = upgrade<loop>(it);
    if (!l) return std::nullopt;
    if (l->cached_function_item && *l->cached_function_item) return l->cached_function_item;
    std::vector<span> spans;
    spans.reserve(l->children.size());
    for (const auto& e : l->children) {
        auto s = span_of(e.get(), l->instance);
        if (!s) return std::nullopt;
        spans.push_back(std::move(*s));
    }
    std::shared_ptr<function_item> result =
        std::make_shared<piecewise_function>(0.0, spans, express::base());
    l->cached_function_item = result;
    return result;
}

}  // namespace korvane::geom::taxonomy
