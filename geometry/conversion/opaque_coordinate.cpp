/*
 * Implements a coordinate of N opaque numbers, instantiated for 3 and 4 components, with component
 * access, element-wise arithmetic, a dot product and two normalisations. Arithmetic stays in the
 * numbers' own type. Only norm and the normalisations pass through double, and they turn the scale
 * back into a number with same_type of the first component before dividing. An index out of range
 * does not fault: get gives an empty number and set does nothing.
 */
#include <cmath>

#include "korvane/geometry/conversion/opaque_number.h"

namespace korvane::geom {

template <std::size_t N>
opaque_coordinate<N>::opaque_coordinate() = default;

template <std::size_t N>
opaque_coordinate<N>::opaque_coordinate(const opaque_coordinate& other) = default;

template <std::size_t N>
opaque_coordinate<N>& opaque_coordinate<N>::operator=(const opaque_coordinate& other) {
    if (this == &other) return *this;
    for (std::size_t i = 0; i < N; ++i) components_[i] = other.components_[i];
    return *this;
}

// Numbers have no move: component by component, sharing each number.
template <std::size_t N>
opaque_coordinate<N>& opaque_coordinate<N>::operator=(opaque_coordinate&& other) noexcept {
    // Because the operator is noexcept, an exception while copying a component would end in
    // std::terminate.
    return *this = static_cast<const opaque_coordinate&>(other);
}

template <std::size_t N>
opaque_coordinate<N>::~opaque_coordinate() = default;

template <std::size_t N>
opaque_number opaque_coordinate<N>::get(std::size_t i) const {
    // An index of N or more gives an empty number, so get_double(N) throws from
    // opaque_number::data instead of reading past the array.
    return i < N ? components_[i] : opaque_number();
}

template <std::size_t N>
void opaque_coordinate<N>::set(std::size_t i, const opaque_number& value) {
    if (i < N) components_[i] = value;
}

template <std::size_t N>
double opaque_coordinate<N>::get_double(std::size_t i) const {
    return get(i).to_double();
}

template <std::size_t N>
std::vector<double> opaque_coordinate<N>::to_double() const {
    std::vector<double> values;
    values.reserve(N);
    // Gives one double per component, in order, and throws if any component is empty.
    for (const opaque_number& component : components_) values.push_back(component.to_double());
    return values;
}

template <std::size_t N>
opaque_coordinate<N> opaque_coordinate<N>::operator+(const opaque_coordinate& other) const {
    opaque_coordinate result;
    for (std::size_t i = 0; i < N; ++i)
        result.components_[i] = components_[i] + other.components_[i];
    return result;
}

template <std::size_t N>
opaque_coordinate<N> opaque_coordinate<N>::operator-(const opaque_coordinate& other) const {
    opaque_coordinate result;
    for (std::size_t i = 0; i < N; ++i)
        result.components_[i] = components_[i] - other.components_[i];
    return result;
}

template <std::size_t N>
opaque_coordinate<N> opaque_coordinate<N>::operator*(const opaque_number& factor) const {
    opaque_coordinate result;
    for (std::size_t i = 0; i < N; ++i) result.components_[i] = components_[i] * factor;
    return result;
}

template <std::size_t N>
opaque_coordinate<N> opaque_coordinate<N>::operator/(const opaque_number& divisor) const {
    opaque_coordinate result;
    for (std::size_t i = 0; i < N; ++i) result.components_[i] = components_[i] / divisor;
    return result;
}

template <std::size_t N>
opaque_coordinate<N> opaque_coordinate<N>::operator-() const {
    opaque_coordinate result;
    for (std::size_t i = 0; i < N; ++i) result.components_[i] = -components_[i];
    return result;
}

// The running sum stays the left operand, so it is the kernel's addition
// that accumulates; nothing passes through double.
template <std::size_t N>
opaque_number opaque_coordinate<N>::dot(const opaque_coordinate& other) const {
    // Starting from the first product means no zero of the kernel's type has to be made; N is at
    // least 3 in every instantiation.
    opaque_number sum = components_[0] * other.components_[0];
    for (std::size_t i = 1; i < N; ++i) sum = sum + components_[i] * other.components_[i];
    return sum;
}

template <std::size_t N>
double opaque_coordinate<N>::norm() const {
    // Only the squared length is converted: for (3,4,0) the dot is 25, which gives a norm of 5.0.
    return std::sqrt(dot(*this).to_double());
}

template <std::size_t N>
opaque_coordinate<N> opaque_coordinate<N>::normalized() const {
    const double length = norm();
    // A zero-length vector is returned unchanged rather than divided by zero.
    if (length == 0.0) return *this;
    // For (3,4,0) the length 5.0 becomes a number of the first component's type, and each
    // component is divided by it in the kernel's arithmetic, giving (0.6,0.8,0).
    return *this / components_[0].same_type(length);
}

template <std::size_t N>
opaque_coordinate<N> opaque_coordinate<N>::normalized_by_max_abs() const {
    double largest = 0.0;
    for (const opaque_number& component : components_) {
        // For (-2,1,3) the largest magnitude is 3, giving (-2/3,1/3,1).
        const double magnitude = std::abs(component.to_double());
        // A NaN never replaces the largest value found so far.
        if (magnitude > largest) largest = magnitude;
    }
    // When every component is zero or NaN, largest stays 0.0 and the coordinate is returned as it
    // is.
    if (largest == 0.0) return *this;
    return *this / components_[0].same_type(largest);
}

template <std::size_t N>
opaque_coordinate<N> opaque_coordinate<N>::scale(double s) const {
    // s is made a number of the first component's type, then each component is multiplied by it.
    return *this * components_[0].same_type(s);
}

// The member definitions live only in this file, so these two sizes are the only ones that link.
template struct opaque_coordinate<3>;
template struct opaque_coordinate<4>;

}  // namespace korvane::geom
