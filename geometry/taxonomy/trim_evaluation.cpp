// Trimmed curves (and edges): trim parameters on the basis curve and the
// linear map of [0, 1] onto the trimmed part.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include <Eigen/LU>

#include "geometry/taxonomy/curve_evaluation.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

namespace evaluation {

const point3* point_of(const trim_end& end) {
    const auto* point = std::get_if<std::shared_ptr<point3>>(&end);
    return point ? point->get() : nullptr;
}

bool is_unset(const trim_end& end) { return std::holds_alternative<std::monostate>(end); }

bool is_conic(const curve& c) {
    return dynamic_cast<const circle*>(&c) != nullptr ||
           dynamic_cast<const ellipse*>(&c) != nullptr;
}

// The remainders of fmod lie in (-2 pi, 2 pi), so they may be more than a
// turn apart either way: one step of 2 pi to the end does not always bring
// it within a turn after the start. A second step of the sweep does.
conic_range conic_sweep(double a, double b) {
    const double start = std::fmod(a, two_pi);
    double end = std::fmod(b, two_pi);
    if (end <= start) end += two_pi;
    double sweep = end - start;
    if (sweep <= 0.0) {
        sweep += two_pi;
    } else if (sweep > two_pi) {
        sweep -= two_pi;
    }
    return {start, sweep};
}

const item* innermost_basis(const trimmed_curve& trimmed) {
    // The trimmed curves passed so far: a chain that comes back to one of
    // them would be walked forever.
    std::array<const trimmed_curve*, deepest_trim_chain> passed{};
    std::size_t depth = 0;
    const item* basis = &trimmed;
    while (const auto* t = dynamic_cast<const trimmed_curve*>(basis)) {
        const auto walked = passed.begin() + static_cast<std::ptrdiff_t>(depth);
        if (std::find(passed.begin(), walked, t) != walked) {
            throw std::invalid_argument("Trimmed curve basis chain returns to itself");
        }
        if (depth == passed.size()) {
            throw std::invalid_argument("Trimmed curve basis chain is nested deeper than " +
                                        std::to_string(deepest_trim_chain));
        }
        passed[depth++] = t;
        basis = t->basis.get();
    }
    return basis;
}

const curve& innermost_curve(const trimmed_curve& trimmed) {
    const auto* c = dynamic_cast<const curve*>(innermost_basis(trimmed));
    if (!c) throw std::runtime_error("Unsupported curve basis");
    return *c;
}

}  // namespace evaluation

namespace {

using evaluation::innermost_curve;
using evaluation::is_conic;
using evaluation::is_unset;
using evaluation::point_of;

[[noreturn]] void throw_unbounded() {
    throw std::runtime_error("Unbounded or unsupported curve trim");
}

// The point in the curve's local coordinates, projected on its parameter.
double project_point(const curve& basis, const Eigen::Vector3d& point) {
    Eigen::Vector3d p = point;
    if (basis.matrix) {
        const Eigen::Vector4d local =
            basis.matrix->ccomponents().inverse() * Eigen::Vector4d(p.x(), p.y(), p.z(), 1.0);
        p = local.head<3>();
    }
    if (dynamic_cast<const bspline_curve*>(&basis)) {
        throw std::runtime_error(
            "Cartesian trim point projection is not implemented for B-spline curves");
    }
    if (dynamic_cast<const line*>(&basis)) return p.z();
    if (dynamic_cast<const circle*>(&basis)) return std::atan2(p.y(), p.x());
    if (const auto* e = dynamic_cast<const ellipse*>(&basis)) {
        return std::atan2(p.y() / e->radius2, p.x() / e->radius);
    }
    throw_unbounded();
}

}  // namespace

double evaluation::trim_parameter_on(const item* basis, const trim_end& trim) {
    if (const auto* parameter = std::get_if<double>(&trim)) return *parameter;
    if (is_unset(trim)) throw_unbounded();
    const auto* c = dynamic_cast<const curve*>(basis);
    if (!c) throw std::runtime_error("Point projection not implemented on this geometry type");
    const point3* point = point_of(trim);
    if (!point) throw_unbounded();
    return project_point(*c, point->ccomponents());
}

namespace {

using evaluation::trim_parameter_on;

// The derivative of order `derivative` at x in [0, 1] along the basis, times
// the chain-rule factor of the linear map; `s` is -1 for a reversed curve.
Eigen::Vector3d along_basis(const trimmed_curve& trimmed, int derivative, double x, double s) {
    const curve& basis = innermost_curve(trimmed);
    const bool conic = is_conic(basis);
    double a;
    double b;
    if (is_unset(trimmed.start) && is_unset(trimmed.end) && conic) {
        a = 0.0;
        b = evaluation::two_pi;
    } else if (is_unset(trimmed.start) && is_unset(trimmed.end) &&
               dynamic_cast<const bspline_curve*>(&basis)) {
        const auto& spline = static_cast<const bspline_curve&>(basis);
        const std::vector<double> knots = expanded_knots(spline);
        a = knots[static_cast<std::size_t>(spline.degree)];
        b = knots[spline.control_points.size()];
    } else {
        a = trim_parameter_on(&basis, trimmed.start);
        b = trim_parameter_on(&basis, trimmed.end);
    }
    const bool forward = trimmed.curve_sense.value_or(true);
    if (!forward) std::swap(a, b);
    // A conic's trimmed part runs from a up to the next b, once around at most.
    if (conic) {
        const evaluation::conic_range range = evaluation::conic_sweep(a, b);
        a = range.start;
        b = range.start + range.sweep;
    }
    const double g = (b - a) * x;
    const Eigen::Vector3d v = basis.evaluate(derivative, forward ? a + g : b - g);
    const double factor = std::pow(s * (forward ? b - a : a - b), derivative);
    return factor * v;
}

}  // namespace

double trim_parameter(const std::shared_ptr<const item>& basis, const trim_end& trim) {
    return trim_parameter_on(basis.get(), trim);
}

Eigen::Vector3d trimmed_curve::evaluate(int derivative, double x) const {
    evaluation::check_derivative_order(derivative);
    if (!(x >= 0.0 && x <= 1.0)) throw std::runtime_error("Parameter outside of the trimmed curve");
    double s = 1.0;
    if (!orientation.value_or(true)) {
        x = 1.0 - x;
        s = -1.0;
    }
    const point3* p0 = point_of(start);
    const point3* p1 = point_of(end);
    const bool straight = (!basis || dynamic_cast<const line*>(basis.get())) && p0 && p1;
    Eigen::Vector3d v;
    if (straight) {
        const Eigen::Vector3d& a = p0->ccomponents();
        const Eigen::Vector3d& b = p1->ccomponents();
        if (derivative == 0) {
            v = a + (b - a) * x;
        } else if (derivative == 1) {
            v = s * (b - a);
        } else {
            v = Eigen::Vector3d::Zero();
        }
    } else {
        v = along_basis(*this, derivative, x, s);
    }
    return transform_derivative(matrix, derivative, v);
}

}  // namespace korvane::geom::taxonomy
