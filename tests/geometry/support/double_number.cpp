/*
 * Implements double_number's arithmetic and comparisons by unwrapping the other operand with
 * value_of and wrapping each result in a fresh double_number through number_of. value_of accepts
 * only another double_number, so every binary operation with a concept of a different class throws
 * before computing. make_number and wrap_number build opaque numbers through kernel_number, a
 * local subclass whose only job is to reach opaque_number's protected constructor.
 */
#include "tests/geometry/support/double_number.h"

#include <charconv>
#include <utility>

#include "korvane/geometry/taxonomy/exceptions.h"

namespace korvane::test {

namespace {

double value_of(const geom::opaque_number::number_concept& number) {
    // Exact class check by dynamic_cast: a concept of any other class, e.g. another kernel's
    // number, throws not_supported_error.
    const auto* same = dynamic_cast<const double_number*>(&number);
    if (!same) throw not_supported_error();
    return same->value();
}

std::shared_ptr<const geom::opaque_number::number_concept> number_of(double value) {
    return std::make_shared<const double_number>(value);
}

// Kernels make numbers through the protected constructor.
struct kernel_number : geom::opaque_number {
    // Forwards the concept unchanged; a null pointer is passed on as is.
    explicit kernel_number(std::shared_ptr<const number_concept> number)
        : opaque_number(std::move(number)) {}
};

}  // namespace

double_number::~double_number() = default;

std::string double_number::to_string() const {
    char text[32];
    // to_chars with no format or precision writes the shortest text that reads back exactly, e.g.
    // 0.25 as "0.25". 32 bytes hold the longest such double.
    const auto end = std::to_chars(text, text + sizeof text, value_).ptr;
    return std::string(text, end);
}

std::shared_ptr<const geom::opaque_number::number_concept> double_number::add(
    const number_concept& other) const {
    return number_of(value_ + value_of(other));
}

std::shared_ptr<const geom::opaque_number::number_concept> double_number::subtract(
    const number_concept& other) const {
    return number_of(value_ - value_of(other));
}

std::shared_ptr<const geom::opaque_number::number_concept> double_number::multiply(
    const number_concept& other) const {
    return number_of(value_ * value_of(other));
}

std::shared_ptr<const geom::opaque_number::number_concept> double_number::divide(
    const number_concept& other) const {
    // Plain IEEE division: 1 / 0 gives infinity and 0 / 0 gives NaN, with no error raised.
    return number_of(value_ / value_of(other));
}

std::shared_ptr<const geom::opaque_number::number_concept> double_number::negated() const {
    return number_of(-value_);
}

std::shared_ptr<const geom::opaque_number::number_concept> double_number::same_type(
    double value) const {
    return number_of(value);
}

std::shared_ptr<const geom::opaque_number::number_concept> double_number::same_type(
    int value) const {
    return number_of(value);
}

// Exact comparison; a NaN value never equals anything, itself included.
bool double_number::equals(const number_concept& other) const { return value_ == value_of(other); }

bool double_number::less_than(const number_concept& other) const {
    // With a NaN on either side this is false both ways, so NaN is unordered.
    return value_ < value_of(other);
}

geom::opaque_number make_number(double value) { return kernel_number(number_of(value)); }

geom::opaque_number wrap_number(std::shared_ptr<const geom::opaque_number::number_concept> number) {
    return kernel_number(std::move(number));
}

}  // namespace korvane::test
