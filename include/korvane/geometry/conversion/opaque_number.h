#pragma once

// Kernel-neutral numbers: a geometry kernel may compute with a number type of
// its own (exact rationals, intervals, ...). The library passes such numbers
// on (surface area and volume of a shape) without knowing their type:
// `opaque_number` is a handle to one of them, `opaque_coordinate<N>` a vector
// of N handles. Every concrete number type and all arithmetic on it come from
// kernel plugins through `opaque_number::number_concept`.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/export.h"

namespace korvane::geom {

// A shared, immutable number of some kernel's type, or the empty number.
//
// Copies share the number (it is never deep-copied and never changed), so a
// handle behaves as an immutable value. Every operation that needs a number
// throws std::runtime_error "Empty opaque number" when it meets the empty
// one: the receiver is tested first, then the other operand. Only
// construction, copying, assignment and `empty` accept it. Two operands of
// different kernels are never checked here: the receiver's concept decides.
//
// Thread safety: handles may be copied and read from several threads at once;
// assigning to one handle while another thread reads it is not supported.
class KORVANE_GEOMETRY_API opaque_number {
  public:
    // A kernel's number type. Every operation but the destructor is const;
    // results that are numbers are new concepts (a null result makes an empty
    // number). The order of the virtual operations is part of the plugin
    // interface.
    struct KORVANE_GEOMETRY_API number_concept {
        virtual ~number_concept();
        virtual double to_double() const = 0;
        virtual std::string to_string() const = 0;
        virtual std::shared_ptr<const number_concept> add(const number_concept& other) const = 0;
        virtual std::shared_ptr<const number_concept> subtract(
            const number_concept& other) const = 0;
        virtual std::shared_ptr<const number_concept> multiply(
            const number_concept& other) const = 0;
        virtual std::shared_ptr<const number_concept> divide(const number_concept& other) const = 0;
        virtual std::shared_ptr<const number_concept> negated() const = 0;
        // A number of this concept's concrete type with the given value.
        virtual std::shared_ptr<const number_concept> same_type(double value) const = 0;
        virtual std::shared_ptr<const number_concept> same_type(int value) const = 0;
        virtual bool equals(const number_concept& other) const = 0;
        virtual bool less_than(const number_concept& other) const = 0;
    };

    // The empty number.
    opaque_number();
    // Share the number (no move operations: moving copies).
    opaque_number(const opaque_number& other);
    opaque_number& operator=(const opaque_number& other);
    virtual ~opaque_number();

    bool empty() const { return !concept_; }

    double to_double() const;
    std::string to_string() const;

    opaque_number add(const opaque_number& other) const;
    opaque_number subtract(const opaque_number& other) const;
    opaque_number multiply(const opaque_number& other) const;
    opaque_number divide(const opaque_number& other) const;
    opaque_number negated() const;
    // This number when it is not below zero (the same number, shared),
    // otherwise its negation.
    opaque_number abs() const;
    opaque_number same_type(double value) const;
    opaque_number same_type(int value) const;
    bool equals(const opaque_number& other) const;
    bool less_than(const opaque_number& other) const;

    opaque_number operator+(const opaque_number& other) const { return add(other); }
    opaque_number operator-(const opaque_number& other) const { return subtract(other); }
    opaque_number operator*(const opaque_number& other) const { return multiply(other); }
    opaque_number operator/(const opaque_number& other) const { return divide(other); }
    opaque_number operator-() const { return negated(); }
    // Throws on an empty operand; it does not answer false.
    bool operator==(const opaque_number& other) const { return equals(other); }
    bool operator<(const opaque_number& other) const { return less_than(other); }

  protected:
    // Kernels make their numbers through this constructor.
    explicit opaque_number(std::shared_ptr<const number_concept> number);

  private:
    const number_concept& data() const;
    // A binary operation of this number's concept on the other's.
    template <class Result>
    Result apply(const opaque_number& other,
                 Result (number_concept::*operation)(const number_concept&) const) const;

    std::shared_ptr<const number_concept> concept_;
};

// N opaque numbers, component 0 first; instantiated for N = 3 and N = 4.
// Copies share each component's number. Component-wise operations build a
// fresh coordinate; the first empty component met (in index order, this
// coordinate's before the other's) fails with "Empty opaque number".
//
// Thread safety: as `opaque_number`.
template <std::size_t N>
struct KORVANE_GEOMETRY_API opaque_coordinate {
    // N empty numbers.
    opaque_coordinate();
    opaque_coordinate(const opaque_coordinate& other);
    opaque_coordinate& operator=(const opaque_coordinate& other);
    opaque_coordinate& operator=(opaque_coordinate&& other) noexcept;
    ~opaque_coordinate();

    static constexpr std::size_t size() { return N; }

    // Component i, sharing its number; the empty number for i >= N.
    opaque_number get(std::size_t i) const;
    // Component i becomes the given number; nothing happens for i >= N.
    void set(std::size_t i, const opaque_number& value);
    // Component i as a double; for i >= N the empty number is read, so it
    // fails.
    double get_double(std::size_t i) const;
    std::vector<double> to_double() const;

    opaque_coordinate operator+(const opaque_coordinate& other) const;
    opaque_coordinate operator-(const opaque_coordinate& other) const;
    opaque_coordinate operator*(const opaque_number& factor) const;
    opaque_coordinate operator/(const opaque_number& divisor) const;
    opaque_coordinate operator-() const;

    // The sum of the component products, in the kernel's number type.
    opaque_number dot(const opaque_coordinate& other) const;
    // The square root of the dot product with itself (NaN when that is
    // negative).
    double norm() const;
    // Divided by its norm; an all-zero coordinate is returned as it is.
    opaque_coordinate normalized() const;
    // Divided by its largest absolute component; an all-zero coordinate is
    // returned as it is.
    opaque_coordinate normalized_by_max_abs() const;
    // Every component multiplied by s (new numbers even for s = 1).
    opaque_coordinate scale(double s) const;

  private:
    opaque_number components_[N];
};

extern template struct KORVANE_GEOMETRY_API opaque_coordinate<3>;
extern template struct KORVANE_GEOMETRY_API opaque_coordinate<4>;

}  // namespace korvane::geom
