/*
 * Implements opaque_number as a handle on a shared, const number_concept that does the real
 * arithmetic. Copies share the concept. Every operation goes through data(), which throws
 * std::runtime_error on an empty handle, and wraps the concept's result in a new handle. Binary
 * operations go through apply with a pointer to the concept's member function.
 */
#include "korvane/geometry/conversion/opaque_number.h"

#include <stdexcept>
#include <utility>

namespace korvane::geom {

opaque_number::number_concept::~number_concept() = default;

opaque_number::opaque_number() = default;

opaque_number::opaque_number(std::shared_ptr<const number_concept> number)
    : concept_(std::move(number)) {}

opaque_number::opaque_number(const opaque_number& other) = default;

opaque_number& opaque_number::operator=(const opaque_number& other) = default;

opaque_number::~opaque_number() = default;

const opaque_number::number_concept& opaque_number::data() const {
    // A default-constructed number holds no concept, so every use other than copying, assigning or
    // destroying it throws here.
    if (!concept_) throw std::runtime_error("Empty opaque number");
    return *concept_;
}

double opaque_number::to_double() const { return data().to_double(); }

std::string opaque_number::to_string() const { return data().to_string(); }

// Reads the receiver before the other operand, so the receiver's emptiness
// is reported first.
template <class Result>
Result opaque_number::apply(const opaque_number& other,
                            Result (number_concept::*operation)(const number_concept&)
                                const) const {
    const number_concept& self = data();
    return (self.*operation)(other.data());
}

opaque_number opaque_number::add(const opaque_number& other) const {
    return opaque_number(apply(other, &number_concept::add));
}

opaque_number opaque_number::subtract(const opaque_number& other) const {
    return opaque_number(apply(other, &number_concept::subtract));
}

opaque_number opaque_number::multiply(const opaque_number& other) const {
    return opaque_number(apply(other, &number_concept::multiply));
}

opaque_number opaque_number::divide(const opaque_number& other) const {
    return opaque_number(apply(other, &number_concept::divide));
}

opaque_number opaque_number::negated() const { return opaque_number(data().negated()); }

opaque_number opaque_number::abs() const {
    // Compares with a zero of the same type. A value not less than zero, zero included, is
    // returned as it is and shares its concept.
    const opaque_number zero = same_type(0);
    if (less_than(zero)) return negated();
    return *this;
}

opaque_number opaque_number::same_type(double value) const {
    return opaque_number(data().same_type(value));
}

opaque_number opaque_number::same_type(int value) const {
    return opaque_number(data().same_type(value));
}

bool opaque_number::equals(const opaque_number& other) const {
    // Equality and ordering are both decided by the concept, so they depend on the kinds of the
    // two operands.
    return apply(other, &number_concept::equals);
}

bool opaque_number::less_than(const opaque_number& other) const {
    return apply(other, &number_concept::less_than);
}

}  // namespace korvane::geom
