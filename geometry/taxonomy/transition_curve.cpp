#include "korvane/geometry/taxonomy/transition_curve.h"

#include <cmath>
#include <complex>

#include <boost/math/quadrature/gauss_kronrod.hpp>

namespace korvane::geom {
namespace {

constexpr unsigned quadrature_depth = 15;
constexpr double quadrature_tolerance = 1e-12;

// The direction angle at arc length t; a zero coefficient leaves its term out
// rather than dividing by zero.
double transition_angle(double a1, double a2, double a3, double t) {
    double angle = 0.0;
    if (a1 != 0.0) angle += t / a1;
    if (a2 != 0.0) angle += a2 * t * t / (2.0 * std::pow(std::abs(a2), 3));
    if (a3 != 0.0) angle += t * t * t / (3.0 * a3 * a3 * a3);
    return angle;
}

}  // namespace

std::vector<double> helmert_curve_point(double a1, double a2, double a3, double u) {
    // Integrate over the fixed interval [0, 1] with the arc length inside the
    // integrand; the complex value is the unit tangent, its modulus the error
    // measure of the quadrature.
    const auto tangent = [&](double s) {
        const double angle = transition_angle(a1, a2, a3, u * s);
        return std::complex<double>(std::cos(angle), std::sin(angle));
    };
    double error = 0.0;
    const std::complex<double> mean_tangent =
        boost::math::quadrature::gauss_kronrod<double, 15>::integrate(
            tangent, 0.0, 1.0, quadrature_depth, quadrature_tolerance, &error);
    return {u * mean_tangent.real(), u * mean_tangent.imag(), transition_angle(a1, a2, a3, u)};
}

}  // namespace korvane::geom
