/*
 * Evaluates a loop as one curve over the parameter range 0 to n for n edges, handing each point to
 * the edge whose unit interval holds it.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "geometry/taxonomy/curve_evaluation.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/evaluation.h"

namespace korvane::geom::taxonomy {

// One parameter unit per edge. Run backwards, the loop's parameter is
// n - x, so every odd derivative changes sign.
Eigen::Vector3d loop::evaluate(int derivative, double x) const {
    evaluation::check_derivative_order(derivative);
    const std::size_t n = children.size();
    // Written as a negation, so a NaN parameter fails the range test as well.
    if (n == 0 || !(x >= 0.0 && x <= static_cast<double>(n))) {
        throw std::runtime_error("Parameter outside of the loop");
    }
    const bool reversed = !orientation.value_or(true);
    if (reversed) x = static_cast<double>(n) - x;
    // The end x = n falls to the last edge at its local parameter 1: with n = 3 and x = 3, edge 2
    // is evaluated at 1.
    const std::size_t i = std::min(n - 1, static_cast<std::size_t>(std::floor(x)));
    const auto& e = children[i];
    if (!e) throw std::runtime_error("Evaluation not implemented on this geometry type");
    Eigen::Vector3d v = e->evaluate(derivative, x - static_cast<double>(i));
    if (reversed && derivative % 2 == 1) v = -v;
    return transform_derivative(matrix, derivative, v);
}

}  // namespace korvane::geom::taxonomy
