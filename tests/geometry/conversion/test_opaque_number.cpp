/*
 * Tests opaque_number and opaque_coordinate<N>. opaque_number is a handle that shares one kernel
 * number_concept and forwards arithmetic, comparison and conversion to it. opaque_coordinate<N> is
 * a fixed-size array of such handles with component-wise operations. Copies of a handle share the
 * same kernel number, while arithmetic hands back new ones; addressed_number makes that visible by
 * printing its own address. An empty handle makes any operation throw std::runtime_error with
 * "Empty opaque number". A null kernel result becomes an empty handle that fails at its next use.
 * Which numbers of other types are accepted is up to the kernel number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/opaque_number.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "tests/geometry/support/double_number.h"
#include "tests/support/error_text.h"

namespace {

using korvane::geom::opaque_coordinate;
using korvane::geom::opaque_number;
using korvane::test::error_of;
using korvane::test::make_number;

// A kernel number whose arithmetic gives no result: the handle it yields is
// empty.
struct null_result_number final : opaque_number::number_concept {
    using result = std::shared_ptr<const number_concept>;
    // to_double and to_string answer, so the number itself is not empty; only its arithmetic
    // yields null.
    double to_double() const override { return 1.0; }
    std::string to_string() const override { return "1"; }
    result add(const number_concept&) const override { return nullptr; }
    result subtract(const number_concept&) const override { return nullptr; }
    result multiply(const number_concept&) const override { return nullptr; }
    result divide(const number_concept&) const override { return nullptr; }
    result negated() const override { return nullptr; }
    result same_type(double) const override { return nullptr; }
    result same_type(int) const override { return nullptr; }
    // Comparisons never throw here; they just answer false.
    bool equals(const number_concept&) const override { return false; }
    bool less_than(const number_concept&) const override { return false; }
};

// A kernel number whose text is its own address, so that a test sees
// whether two handles share one number.
struct addressed_number final : opaque_number::number_concept {
    using result = std::shared_ptr<const number_concept>;
    explicit addressed_number(double number) : value(number) {}
    static result make(double value) { return std::make_shared<addressed_number>(value); }
    double to_double() const override { return value; }
    std::string to_string() const override {
        // The text is the object's address, so equal text means the same kernel object, not just
        // an equal value.
        return std::to_string(reinterpret_cast<std::uintptr_t>(this));
    }
    // The other number is read only through to_double, so these accept any kernel number. Each
    // result is a new object from make.
    result add(const number_concept& o) const override { return make(value + o.to_double()); }
    result subtract(const number_concept& o) const override { return make(value - o.to_double()); }
    result multiply(const number_concept& o) const override { return make(value * o.to_double()); }
    result divide(const number_concept& o) const override { return make(value / o.to_double()); }
    result negated() const override { return make(-value); }
    result same_type(double v) const override { return make(v); }
    result same_type(int v) const override { return make(v); }
    bool equals(const number_concept& o) const override { return value == o.to_double(); }
    bool less_than(const number_concept& o) const override { return value < o.to_double(); }
    double value;
};

// Wraps a fresh addressed_number in a handle through the test kit.
opaque_number addressed(double value) {
    return korvane::test::wrap_number(addressed_number::make(value));
}

TEST(OpaqueNumber, ArithmeticAndComparisonForwardToTheKernelNumber) {
    const opaque_number six = make_number(6);
    const opaque_number two = make_number(2);
    EXPECT_EQ((six + two).to_double(), 8);
    EXPECT_EQ((six - two).to_double(), 4);
    EXPECT_EQ((six * two).to_double(), 12);
    EXPECT_EQ((six / two).to_double(), 3);
    EXPECT_EQ((-six).to_double(), -6);
    EXPECT_EQ(six.add(two).to_double(), 8);
    EXPECT_EQ(six.subtract(two).to_double(), 4);
    EXPECT_EQ(six.multiply(two).to_double(), 12);
    EXPECT_EQ(six.divide(two).to_double(), 3);
    EXPECT_EQ(six.negated().to_double(), -6);
    EXPECT_EQ(make_number(0.25).to_string(), "0.25");

    EXPECT_TRUE(six == make_number(6));
    EXPECT_FALSE(six == two);
    EXPECT_TRUE(two < six);
    EXPECT_FALSE(six < two);
    EXPECT_TRUE(six.equals(make_number(6)));
    EXPECT_TRUE(two.less_than(six));

    // same_type makes a number of the receiver's type, from a double or an
    // int.
    const opaque_number from_double = six.same_type(2.5);
    const opaque_number from_int = six.same_type(7);
    EXPECT_EQ(from_double.to_double(), 2.5);
    EXPECT_EQ(from_int.to_double(), 7);
    // 2.5 + 7 compares equal to the test kit's 9.5, so same_type results mix with the kit's own
    // numbers.
    EXPECT_TRUE((from_double + from_int) == make_number(9.5));
}

TEST(OpaqueNumber, CopiesShareOneNumberAndResultsAreNew) {
    const opaque_number a = addressed(3);
    opaque_number b;
    EXPECT_TRUE(b.empty());
    // Assignment and copy construction share the kernel number, so all three print the same
    // address.
    b = a;
    const opaque_number c(a);
    EXPECT_EQ(b.to_string(), a.to_string());
    EXPECT_EQ(c.to_string(), a.to_string());
    // Adding 0 still makes a new kernel number, so the text differs even though the value is the
    // same.
    EXPECT_NE((a + addressed(0)).to_string(), a.to_string());

    // A non-negative number's abs is the very same number; a negative one's
    // is its negation, a new number.
    EXPECT_EQ(a.abs().to_string(), a.to_string());
    const opaque_number zero = addressed(0);
    // Zero counts as non-negative, so its abs is the very same number.
    EXPECT_EQ(zero.abs().to_string(), zero.to_string());
    const opaque_number negative = addressed(-4);
    EXPECT_NE(negative.abs().to_string(), negative.to_string());
    EXPECT_EQ(negative.abs().to_double(), 4);
    EXPECT_EQ(make_number(-4).abs().to_double(), 4);
}

TEST(OpaqueNumber, EveryOperationOnAnEmptyNumberFails) {
    const opaque_number empty;
    const opaque_number one = make_number(1);
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(one.empty());

    // Either operand empty, comparisons included: an error, never false.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"to_double", [&] { empty.to_double(); }},
        {"to_string", [&] { empty.to_string(); }},
        {"negated", [&] { empty.negated(); }},
        {"unary minus", [&] { -empty; }},
        {"abs", [&] { empty.abs(); }},
        {"same_type double", [&] { empty.same_type(1.0); }},
        {"same_type int", [&] { empty.same_type(1); }},
        {"empty + one", [&] { empty + one; }},
        {"one + empty", [&] { one + empty; }},
        {"empty - one", [&] { empty - one; }},
        {"one - empty", [&] { one - empty; }},
        {"empty * one", [&] { empty* one; }},
        {"one * empty", [&] { one* empty; }},
        {"empty / one", [&] { empty / one; }},
        {"one / empty", [&] { one / empty; }},
        {"add", [&] { one.add(empty); }},
        {"subtract", [&] { one.subtract(empty); }},
        {"multiply", [&] { one.multiply(empty); }},
        {"divide", [&] { one.divide(empty); }},
        {"empty == one", [&] { (void)(empty == one); }},
        {"one == empty", [&] { (void)(one == empty); }},
        {"empty == empty", [&] { (void)(empty == empty); }},
        {"empty < one", [&] { (void)(empty < one); }},
        {"one < empty", [&] { (void)(one < empty); }},
        {"equals", [&] { one.equals(empty); }},
        {"less_than", [&] { one.less_than(empty); }},
    };
    // Each case runs on its own, and its name labels any failure.
    for (const auto& [name, operation] : cases)
        EXPECT_EQ(error_of<std::runtime_error>(operation), "Empty opaque number") << name;
}

TEST(OpaqueNumber, TheKernelNumberDecidesAboutForeignNumbers) {
    // The library hands the other number over unchecked; the test kit's
    // number refuses a number of another type.
    const opaque_number ours = make_number(1);
    const opaque_number foreign =
        korvane::test::wrap_number(std::make_shared<null_result_number>());
    // The left operand's kernel decides. The test kit's number rejects the foreign one with
    // not_supported_error, for arithmetic and comparison alike.
    EXPECT_THROW(ours + foreign, korvane::not_supported_error);
    EXPECT_THROW((void)(ours == foreign), korvane::not_supported_error);
    // A kernel that gives no result yields an empty number.
    EXPECT_TRUE((foreign + ours).empty());
    // Even abs fails on this number, whose value is 1, with the empty-number error.
    EXPECT_EQ(error_of<std::runtime_error>([&] { foreign.abs(); }), "Empty opaque number");
}

// Builds a three-component coordinate from test kit numbers.
opaque_coordinate<3> coordinate(double x, double y, double z) {
    opaque_coordinate<3> c;
    c.set(0, make_number(x));
    c.set(1, make_number(y));
    c.set(2, make_number(z));
    return c;
}

TEST(OpaqueCoordinate, DefaultHoldsEmptyNumbersAndIndicesBeyondSizeAreSilent) {
    const opaque_coordinate<3> three;
    opaque_coordinate<4> four;
    EXPECT_EQ(three.size(), 3u);
    EXPECT_EQ(four.size(), 4u);
    // A default coordinate holds N empty handles, not zeros.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(four.get(i).empty()) << i;

    for (std::size_t i = 0; i < 4; ++i) four.set(i, make_number(static_cast<double>(i)));
    // Index 5 is past the end of a four-component coordinate. set ignores it and get returns an
    // empty handle, with no error either way.
    four.set(5, make_number(99));
    EXPECT_EQ(four.to_double(), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_TRUE(four.get(5).empty());
    EXPECT_EQ(four.get_double(3), 3);
    // The error surfaces only when get_double reads that empty handle.
    EXPECT_EQ(error_of<std::runtime_error>([&] { four.get_double(5); }), "Empty opaque number");
}

TEST(OpaqueCoordinate, CopiesShareComponents) {
    const opaque_coordinate<3> source = coordinate(1, 2, 3);
    opaque_coordinate<3> copy(source);
    opaque_coordinate<3> assigned;
    assigned = source;
    opaque_coordinate<3> moved;
    // Move assignment from a temporary copy.
    moved = opaque_coordinate<3>(source);
    for (const auto* c : {&copy, &assigned, &moved})
        EXPECT_EQ(c->to_double(), (std::vector<double>{1, 2, 3}));
    // Changing a copy's component leaves the source alone.
    copy.set(0, make_number(7));
    // set swaps in another handle rather than changing the shared kernel number, which the source
    // still holds.
    EXPECT_EQ(source.get_double(0), 1);
}

TEST(OpaqueCoordinate, ComponentWiseArithmetic) {
    const opaque_coordinate<3> a = coordinate(1, 2, 3);
    const opaque_coordinate<3> b = coordinate(4, 6, 8);
    EXPECT_EQ((a + b).to_double(), (std::vector<double>{5, 8, 11}));
    EXPECT_EQ((b - a).to_double(), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ((a * make_number(2)).to_double(), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ((b / make_number(2)).to_double(), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ((-a).to_double(), (std::vector<double>{-1, -2, -3}));
    EXPECT_EQ(a.dot(b).to_double(), 4 + 12 + 24);
    EXPECT_EQ(a.scale(1.0).to_double(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(a.scale(-0.5).to_double(), (std::vector<double>{-0.5, -1, -1.5}));

    const opaque_coordinate<4> h = [] {
        opaque_coordinate<4> c;
        for (std::size_t i = 0; i < 4; ++i) c.set(i, make_number(1));
        return c;
    }();
    EXPECT_EQ(h.dot(h).to_double(), 4);
    // Four ones give dot 4 and a norm of 2, the square root of 4, returned as a plain double.
    EXPECT_EQ(h.norm(), 2);
}

TEST(OpaqueCoordinate, NormAndNormalisation) {
    const opaque_coordinate<3> c = coordinate(3, 0, -4);
    // sqrt(9 + 0 + 16) = 5, so normalized divides by 5; normalized_by_max_abs divides by the
    // largest magnitude, 4.
    EXPECT_EQ(c.norm(), 5);
    EXPECT_EQ(c.normalized().to_double(), (std::vector<double>{0.6, 0, -0.8}));
    EXPECT_EQ(c.normalized_by_max_abs().to_double(), (std::vector<double>{0.75, 0, -1}));

    // An all-zero coordinate is returned as it is, its numbers shared.
    opaque_coordinate<3> zero;
    for (std::size_t i = 0; i < 3; ++i) zero.set(i, addressed(0));
    // Both normalisations hand back the zero coordinate's own handles, since there is no length to
    // divide by.
    for (const opaque_coordinate<3>& same : {zero.normalized(), zero.normalized_by_max_abs()}) {
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(same.get(i).to_string(), zero.get(i).to_string()) << i;
    }
    // Otherwise every component is a new number.
    opaque_coordinate<3> unit;
    for (std::size_t i = 0; i < 3; ++i) unit.set(i, addressed(i == 0 ? 1 : 0));
    // A coordinate already of length 1 is still divided, and scale(1.0) still multiplies, so new
    // kernel numbers come back.
    EXPECT_NE(unit.normalized().get(0).to_string(), unit.get(0).to_string());
    EXPECT_NE(unit.scale(1.0).get(0).to_string(), unit.get(0).to_string());

    // A NaN component does not become the largest magnitude.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN fails every comparison, so the largest magnitude found is 2. That gives NaN / 2 =
    // NaN, 2 / 2 = 1 and -1 / 2 = -0.5.
    const std::vector<double> by_max = coordinate(nan, 2, -1).normalized_by_max_abs().to_double();
    EXPECT_TRUE(std::isnan(by_max[0]));
    EXPECT_EQ(by_max[1], 1);
    EXPECT_EQ(by_max[2], -0.5);
    // A NaN norm is no zero: the coordinate is divided by it.
    const std::vector<double> by_norm = coordinate(nan, 0, 0).normalized().to_double();
    EXPECT_TRUE(std::isnan(by_norm[0]) && std::isnan(by_norm[1]) && std::isnan(by_norm[2]));
}

TEST(OpaqueCoordinate, AnEmptyComponentFailsTheWholeOperation) {
    opaque_coordinate<3> holed = coordinate(1, 2, 3);
    // Only the third component is empty, yet every case below fails, whether the hole is in the
    // receiver or in the argument.
    holed.set(2, opaque_number());
    const opaque_coordinate<3> full = coordinate(1, 1, 1);
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"to_double", [&] { holed.to_double(); }},
        {"plus", [&] { holed + full; }},
        {"plus, other holed", [&] { full + holed; }},
        {"minus", [&] { holed - full; }},
        {"times", [&] { holed* make_number(2); }},
        {"divided", [&] { holed / make_number(2); }},
        {"times empty", [&] { full* opaque_number(); }},
        {"negation", [&] { -holed; }},
        {"dot", [&] { holed.dot(full); }},
        {"dot, other holed", [&] { full.dot(holed); }},
        {"norm", [&] { holed.norm(); }},
        {"normalized", [&] { holed.normalized(); }},
        {"normalized_by_max_abs", [&] { holed.normalized_by_max_abs(); }},
        {"scale", [&] { opaque_coordinate<3>().scale(2); }},
    };
    for (const auto& [name, operation] : cases)
        EXPECT_EQ(error_of<std::runtime_error>(operation), "Empty opaque number") << name;
}

TEST(OpaqueCoordinate, AKernelResultThatIsNullFailsLikeAnEmptyComponent) {
    // dot: the first product is null, so adding the second fails.
    opaque_coordinate<3> c;
    const opaque_number null_maker =
        korvane::test::wrap_number(std::make_shared<null_result_number>());
    // All three components share one null_result_number handle.
    for (std::size_t i = 0; i < 3; ++i) c.set(i, null_maker);
    EXPECT_EQ(error_of<std::runtime_error>([&] { c.dot(c); }), "Empty opaque number");
    // scale meets a null kernel result too and fails the same way.
    EXPECT_EQ(error_of<std::runtime_error>([&] { c.scale(2); }), "Empty opaque number");
}

}  // namespace
