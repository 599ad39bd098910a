// Rational B-spline curves: the homogeneous control points (w x, w y, w z, w)
// form a polynomial B-spline in four dimensions, whose derivatives Eigen's
// spline module gives; the rational derivatives follow by the quotient rule
// C_j = (A_j - sum_{i=1..j} binomial(j, i) w_i C_(j-i)) / w_0.

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <unsupported/Eigen/Splines>

#include "geometry/taxonomy/curve_evaluation.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

namespace {

[[noreturn]] void throw_inconsistent() {
    throw std::runtime_error("Inconsistent B-spline curve definition");
}

Eigen::Matrix<double, 4, Eigen::Dynamic> homogeneous_control_points(const bspline_curve& curve) {
    const auto count = static_cast<Eigen::Index>(curve.control_points.size());
    Eigen::Matrix<double, 4, Eigen::Dynamic> result(4, count);
    for (Eigen::Index i = 0; i < count; ++i) {
        const double w = curve.weights ? (*curve.weights)[i] : 1.0;
        result.col(i) << w * curve.control_points[i]->ccomponents(), w;
    }
    return result;
}

}  // namespace

std::vector<double> expanded_knots(const bspline_curve& curve) {
    std::vector<double> knots;
    const std::size_t pairs = std::min(curve.knots.size(), curve.multiplicities.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        knots.insert(knots.end(), std::max(0, curve.multiplicities[i]), curve.knots[i]);
    }
    const auto p = static_cast<std::size_t>(std::max(0, curve.degree));
    const std::size_t n = curve.control_points.size();
    const bool consistent = curve.degree > 0 && n >= p + 1 && knots.size() == n + p + 1 &&
                            (!curve.weights || curve.weights->size() == n) &&
                            std::all_of(curve.control_points.begin(), curve.control_points.end(),
                                        [](const auto& point) { return point != nullptr; });
    if (!consistent) throw_inconsistent();
    return knots;
}

namespace evaluation {

Eigen::Vector3d bspline_derivative(const bspline_curve& curve, int derivative, double u) {
    const std::vector<double> knots = expanded_knots(curve);
    const auto p = static_cast<std::size_t>(curve.degree);
    const std::size_t n = curve.control_points.size();
    // Both ends belong to the range; NaN lies outside it.
    if (!(u >= knots[p] && u <= knots[n])) {
        throw std::runtime_error("Parameter outside of the B-spline curve");
    }
    using spline4 = Eigen::Spline<double, 4>;
    const spline4 spline(Eigen::Map<const spline4::KnotVectorType>(
                             knots.data(), static_cast<Eigen::Index>(knots.size())),
                         homogeneous_control_points(curve));
    const int computed = std::min(curve.degree, derivative);
    const auto homogeneous = spline.derivatives(u, computed);
    const double w0 = homogeneous(3, 0);
    if (w0 == 0.0) throw std::runtime_error("B-spline curve weight vanishes");

    // Derivatives above the degree are zero in four dimensions, not in three.
    std::vector<Eigen::Vector3d> rational(static_cast<std::size_t>(derivative) + 1);
    for (int j = 0; j <= derivative; ++j) {
        Eigen::Vector3d value =
            j <= computed ? Eigen::Vector3d(homogeneous.col(j).head<3>()) : Eigen::Vector3d::Zero();
        double binomial = 1.0;
        for (int i = 1; i <= j && i <= computed; ++i) {
            binomial = binomial * (j - i + 1) / i;
            value -= binomial * homogeneous(3, i) * rational[j - i];
        }
        rational[j] = value / w0;
    }
    return rational[derivative];
}

}  // namespace evaluation
}  // namespace korvane::geom::taxonomy
