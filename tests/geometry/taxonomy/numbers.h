#pragma once

// The numbers the taxonomy tests share: a half and a whole turn in
// radians, infinity and a quiet NaN.

#include <cmath>
#include <limits>

namespace korvane::test {

inline const double pi = std::acos(-1.0);
inline const double two_pi = 2 * pi;
inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace korvane::test
