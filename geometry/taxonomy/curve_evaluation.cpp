// Points and derivatives of the analytic curves, dispatch over the curve
// classes and over evaluable items, and offset curves.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include <Eigen/Geometry>

#include "geometry/taxonomy/curve_evaluation.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

namespace evaluation {

void check_derivative_order(int derivative) {
    if (derivative < 0) throw std::runtime_error("Negative curve derivative");
}

Eigen::Vector3d evaluate_item(const item* it, int derivative, double u) {
    if (const auto* c = dynamic_cast<const curve*>(it)) return c->evaluate(derivative, u);
    if (const auto* t = dynamic_cast<const trimmed_curve*>(it)) return t->evaluate(derivative, u);
    if (const auto* l = dynamic_cast<const loop*>(it)) return l->evaluate(derivative, u);
    throw std::runtime_error("Evaluation not implemented on this geometry type");
}

namespace {

// The offset curves this thread is evaluating, each inside the one before.
// An offset curve's basis may be any evaluable item, and so may lead back to
// the offset curve itself, which would recurse until the stack runs out.
thread_local std::array<const offset_curve*, deepest_offset_chain> offsets_in_evaluation{};
thread_local std::size_t offset_nesting = 0;

// Enters one offset curve for the time of its evaluation.
class offset_entered {
  public:
    explicit offset_entered(const offset_curve& curve) {
        const auto entered =
            offsets_in_evaluation.begin() + static_cast<std::ptrdiff_t>(offset_nesting);
        if (std::find(offsets_in_evaluation.begin(), entered, &curve) != entered) {
            throw std::invalid_argument("Offset curve basis chain returns to itself");
        }
        if (offset_nesting == offsets_in_evaluation.size()) {
            throw std::invalid_argument("Offset curve basis chain is nested deeper than " +
                                        std::to_string(deepest_offset_chain));
        }
        offsets_in_evaluation[offset_nesting++] = &curve;
    }
    ~offset_entered() { --offset_nesting; }
    offset_entered(const offset_entered&) = delete;
    offset_entered& operator=(const offset_entered&) = delete;
};

}  // namespace

// The point basis(u) + d n, n the unit vector of R x T (R the reference
// direction as given, T the basis tangent). Its first derivative
// differentiates n: with e = |R x T| and M = (R x T'') / e, n' = M - (n . M) n.
Eigen::Vector3d offset_derivative(const offset_curve& curve, int derivative, double u) {
    if (derivative > 1) {
        throw std::runtime_error("Offset curve derivative not implemented beyond the first");
    }
    if (!curve.reference) throw std::runtime_error("Offset curve without reference direction");
    const offset_entered entered(curve);
    const Eigen::Vector3d& r = curve.reference->ccomponents();
    const item* basis = curve.basis.get();
    const Eigen::Vector3d tangent = evaluate_item(basis, 1, u);
    const Eigen::Vector3d normal = r.cross(tangent);
    const double length = normal.norm();
    if (length == 0.0) {
        throw std::runtime_error(
            "Offset direction undefined where the tangent is parallel to the reference "
            "direction");
    }
    const Eigen::Vector3d n = normal / length;
    if (derivative == 0) return evaluate_item(basis, 0, u) + curve.offset * n;
    const Eigen::Vector3d m = r.cross(evaluate_item(basis, 2, u)) / length;
    return tangent + curve.offset * (m - n.dot(m) * n);
}

}  // namespace evaluation

namespace {

// (a cos u, b sin u, 0) and its derivatives, which repeat with period 4.
Eigen::Vector3d conic_derivative(double a, double b, int derivative, double u) {
    const double c = std::cos(u);
    const double s = std::sin(u);
    switch (derivative % 4) {
        case 0:
            return {a * c, b * s, 0.0};
        case 1:
            return {-a * s, b * c, 0.0};
        case 2:
            return {-a * c, -b * s, 0.0};
        default:
            return {a * s, -b * c, 0.0};
    }
}

Eigen::Vector3d line_derivative(int derivative, double u) {
    if (derivative == 0) return {0.0, 0.0, u};
    if (derivative == 1) return {0.0, 0.0, 1.0};
    return Eigen::Vector3d::Zero();
}

}  // namespace

Eigen::Vector3d curve::evaluate(int derivative, double u) const {
    evaluation::check_derivative_order(derivative);
    Eigen::Vector3d local;
    if (dynamic_cast<const line*>(this)) {
        local = line_derivative(derivative, u);
    } else if (const auto* c = dynamic_cast<const circle*>(this)) {
        local = conic_derivative(c->radius, c->radius, derivative, u);
    } else if (const auto* e = dynamic_cast<const ellipse*>(this)) {
        local = conic_derivative(e->radius, e->radius2, derivative, u);
    } else if (const auto* b = dynamic_cast<const bspline_curve*>(this)) {
        local = evaluation::bspline_derivative(*b, derivative, u);
    } else if (const auto* o = dynamic_cast<const offset_curve*>(this)) {
        local = evaluation::offset_derivative(*o, derivative, u);
    } else {
        throw std::runtime_error("Evaluation not implemented on this curve type");
    }
    return transform_derivative(matrix, derivative, local);
}

Eigen::Vector3d evaluate_item(const std::shared_ptr<const item>& it, int derivative, double u) {
    return evaluation::evaluate_item(it.get(), derivative, u);
}

}  // namespace korvane::geom::taxonomy
