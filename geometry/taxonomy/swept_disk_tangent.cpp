// The exact end tangents of a swept disk's directrix.

#include <cmath>
#include <stdexcept>

#include "geometry/taxonomy/curve_evaluation.h"
#include "geometry/taxonomy/swept_disk.h"
#include "geometry/taxonomy/vector_math.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/placement.h"

namespace korvane::geom::taxonomy {

namespace {

[[noreturn]] void throw_unsupported() {
    throw std::runtime_error("Unsupported swept disk tangent");
}

// The derivative of the innermost curve at the trim, in the coordinates of
// the curve's placement.
Eigen::Vector3d basis_tangent(const trimmed_curve& c, bool at_end) {
    const item* basis = evaluation::innermost_basis(c);
    // The trim at the requested end: with orientation true, which is the default, asking for the
    // end reads `c.end`; with orientation false the ends swap, so the end reads `c.start`.
    const trim_end& trim = at_end == c.orientation.value_or(true) ? c.end : c.start;
    const double phi = evaluation::trim_parameter_on(basis, trim);
    Eigen::Vector3d t;
    if (const auto* circle_basis = dynamic_cast<const circle*>(basis)) {
        const double r = circle_basis->radius;
        // The derivative of (r cos phi, r sin phi, 0) by phi; at phi = 0 and r = 2 this is (0, 2,
        // 0).
        t = Eigen::Vector3d(-r * std::sin(phi), r * std::cos(phi), 0);
    } else if (const auto* ellipse_basis = dynamic_cast<const ellipse*>(basis)) {
        t = Eigen::Vector3d(-ellipse_basis->radius * std::sin(phi),
                            ellipse_basis->radius2 * std::cos(phi), 0);
    } else if (basis && basis->kind() == kinds::line) {
        // A line runs along its local z axis, the coordinate that project_point takes as a line's
        // parameter.
        t = Eigen::Vector3d::UnitZ();
    } else {
        throw_unsupported();
    }
    t = transform_derivative(static_cast<const curve&>(*basis).matrix, 1, t);
    // A false curve_sense runs the basis backwards, so the derivative is negated.
    return c.curve_sense.value_or(true) ? t : Eigen::Vector3d(-t);
}

Eigen::Vector3d trimmed_tangent(const trimmed_curve& c, bool at_end) {
    const point3* p0 = evaluation::point_of(c.start);
    const point3* p1 = evaluation::point_of(c.end);
    // Without a basis, or on a line, two point ends give the chord p1 - p0 as the tangent at
    // either end; stable_normalized removes its length later.
    const bool straight = (!c.basis || c.basis->kind() == kinds::line) && p0 && p1;
    const Eigen::Vector3d t = straight ? Eigen::Vector3d(p1->ccomponents() - p0->ccomponents())
                                       : basis_tangent(c, at_end);
    return c.orientation.value_or(true) ? t : Eigen::Vector3d(-t);
}

// A reversed loop ends where its first edge starts, running backwards.
Eigen::Vector3d loop_tangent(const loop& l, bool at_end) {
    if (l.children.empty()) throw_unsupported();
    const bool forward = l.orientation.value_or(true);
    // With at_end true and orientation false, the front edge is chosen and read at its start,
    // because at_end != !forward is false; the result is then negated.
    const auto& e = at_end == !forward ? l.children.front() : l.children.back();
    if (!e) throw_unsupported();
    const Eigen::Vector3d t = swept_disk_tangent(e, at_end != !forward);
    return forward ? t : Eigen::Vector3d(-t);
}

}  // namespace

Eigen::Vector3d swept_disk_tangent(const std::shared_ptr<const item>& x, bool at_end) {
    Eigen::Vector3d t;
    std::shared_ptr<matrix4> placement;
    if (const auto* l = dynamic_cast<const loop*>(x.get())) {
        t = loop_tangent(*l, at_end);
        placement = l->matrix;
    } else if (const auto* c = dynamic_cast<const trimmed_curve*>(x.get())) {
        t = trimmed_tangent(*c, at_end);
        placement = c->matrix;
    } else {
        throw_unsupported();
    }
    // The trimmed curve's or loop's own placement is applied last, after any inner placements, and
    // the result is scaled to unit length; a zero tangent stays zero.
    return stable_normalized(transform_derivative(placement, 1, t));
}

}  // namespace korvane::geom::taxonomy
