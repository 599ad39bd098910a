#pragma once

// The test kit's number type: an opaque number (korvane/geometry/
// opaque_number.h) that holds a double, as a kernel's area and volume would
// hold numbers of its own type.

#include <memory>
#include <string>

#include "korvane/geometry/conversion/opaque_number.h"
#include "tests/geometry/support/export.h"

namespace korvane::test {

// A number concept over double with plain floating-point arithmetic.
// Combining it with a concept of another type throws
// korvane::not_supported_error. Immutable: safe to use from several threads.
class KORVANE_TEST_GEOMETRY_API double_number final : public geom::opaque_number::number_concept {
  public:
    explicit double_number(double value) : value_(value) {}
    ~double_number() override;

    double value() const { return value_; }

    double to_double() const override { return value_; }
    // The shortest text that reads back as the same double ("0.25", "-3").
    std::string to_string() const override;
    std::shared_ptr<const number_concept> add(const number_concept& other) const override;
    std::shared_ptr<const number_concept> subtract(const number_concept& other) const override;
    std::shared_ptr<const number_concept> multiply(const number_concept& other) const override;
    std::shared_ptr<const number_concept> divide(const number_concept& other) const override;
    std::shared_ptr<const number_concept> negated() const override;
    std::shared_ptr<const number_concept> same_type(double value) const override;
    std::shared_ptr<const number_concept> same_type(int value) const override;
    bool equals(const number_concept& other) const override;
    bool less_than(const number_concept& other) const override;

  private:
    double value_;
};

// An opaque number holding `value` as a double_number.
KORVANE_TEST_GEOMETRY_API geom::opaque_number make_number(double value);

// An opaque number around any concept (null gives the empty number), as a
// kernel makes its numbers.
KORVANE_TEST_GEOMETRY_API geom::opaque_number wrap_number(
    std::shared_ptr<const geom::opaque_number::number_concept> number);

}  // namespace korvane::test
