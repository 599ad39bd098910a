/*
 * Checks the taxonomy's function items: spans evaluated through a callable, piecewise functions
 * that chain spans from a start, and gradient, cant and offset composites built from shared parts.
 * Two helpers build straight spans and one-span piecewise functions over a range, so each test can
 * state its expected bounds as plain numbers. The tests cover how bounds are derived (sums,
 * intersections, NaN and signed-zero ties), what happens when any part or span is null, what
 * clones keep, and that the structural hash depends only on the kind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/taxonomy/hashing.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "tests/geometry/taxonomy/alignment_fixtures.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::geom::taxonomy;
using korvane::test::error_of;
using korvane::test::nan;
using korvane::test::alignment::not_initialized;
using korvane::test::alignment::piecewise;
using korvane::test::alignment::spans;
using pieces = std::vector<std::shared_ptr<piecewise_function>>;

// A straight span along x of the given length.
std::shared_ptr<const function_item> span(double length) {
    // Only a length is given; the item starts at 0, so the span covers [0, length] and maps u to a
    // pure x translation.
    return std::make_shared<functor_item>(
        length,
        [](double u) {
            Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
            m(0, 3) = u;
            return m;
        },
        express::base());
}

// A piecewise function covering [from, to] with one span.
std::shared_ptr<piecewise_function> covering(double from, double to) {
    // The span's length is to - from, so covering(20, 450) starts at 20, has length 430 and ends
    // at 450.
    return piecewise(from, {span(to - from)});
}

TEST(FunctorItem, RangeEvaluationAndInfo) {
    const functor_item f(
        12.5, [](double u) { return Eigen::Matrix4d::Constant(u); }, express::base());
    // A functor item starts at 0 and ends at its given length.
    EXPECT_EQ(f.start(), 0);
    EXPECT_EQ(f.end(), 12.5);
    EXPECT_EQ(f.length(), 12.5);
    EXPECT_EQ(f(-3.0)(0, 0), -3.0);  // the parameter goes through unchanged
    EXPECT_EQ(f(20.0)(3, 3), 20.0);
    // Without span_info, the info is group 0 and type 0.
    EXPECT_EQ(f.info().group, 0);
    EXPECT_EQ(f.info().type, 0);
    EXPECT_EQ(f.kind(), kinds::functor_item);

    // The second constructor takes a shared span_function object and an explicit span_info instead
    // of a callable; g(1.5) gives 2 * 1.5 = 3 in every entry.
    struct doubling : span_function {
        Eigen::Matrix4d evaluate(double u) const override {
            return Eigen::Matrix4d::Constant(2 * u);
        }
    };
    const functor_item g(3, std::make_shared<doubling>(), span_info{5, 2}, express::base());
    EXPECT_EQ(g(1.5)(1, 2), 3.0);
    EXPECT_EQ(g.info().group, 5);
    EXPECT_EQ(g.info().type, 2);
}

TEST(FunctorItem, WithoutCallable) {
    // An empty std::function is called as it is, so the standard bad_function_call escapes; a null
    // span_function is caught and reported as not_initialized instead.
    const functor_item empty(1, std::function<Eigen::Matrix4d(double)>(), express::base());
    EXPECT_THROW(empty(0.5), std::bad_function_call);
    const functor_item null(1, std::shared_ptr<const span_function>(), span_info{},
                            express::base());
    EXPECT_EQ(error_of<std::runtime_error>([&] { null(0.5); }), not_initialized);
    // The end needs only the stored length, so it works without anything to evaluate.
    EXPECT_EQ(null.end(), 1);
}

TEST(PiecewiseFunction, Extents) {
    const struct {
        double start;
        std::vector<double> lengths;
        double end;
        double length;
    } cases[] = {
        {100, {10, 20}, 130, 30},
        {10, {3, 4}, 17, 7},
        {-5, {2.5}, -2.5, 2.5},
        {7, {}, 7, 0},
    };
    // Each case checks end = start + sum of lengths, e.g. 100 + 10 + 20 = 130; an empty list
    // leaves the end at the start with length 0.
    for (const auto& c : cases) {
        spans s;
        for (double length : c.lengths) s.push_back(span(length));
        const auto f = piecewise(c.start, s);
        EXPECT_EQ(f->start(), c.start);
        EXPECT_EQ(f->end(), c.end) << c.start;
        EXPECT_EQ(f->length(), c.length) << c.start;
        EXPECT_EQ(f->span_count(), c.lengths.size());
        EXPECT_EQ(f->is_empty(), c.lengths.empty());
        // shared_ptr equality compares addresses, so span_fn and spans must hand back the very
        // pointers that went in.
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(f->span_fn(i), s[i]);
        EXPECT_EQ(f->spans(), s);
    }
}

TEST(PiecewiseFunction, JoiningConstructorJoinsOneLevel) {
    const auto a = span(1), b = span(2), c = span(4);
    const auto nested = piecewise(50, {span(8)});
    // The parts' own starts (100, -7, 0) play no part: their spans are appended in order, so the
    // result starts at 3, has length 1 + 2 + 4 + 8 = 15 and ends at 18, with the nested function
    // kept as one span of length 8.
    const piecewise_function joined(
        3, pieces{piecewise(100, {a, b}), piecewise(-7, {c}), piecewise(0, {nested})},
        express::base());
    EXPECT_EQ(joined.spans(), (spans{a, b, c, nested}));
    EXPECT_EQ(joined.start(), 3);
    EXPECT_EQ(joined.length(), 15);
    EXPECT_EQ(joined.end(), 18);

    // With no pieces, the joined function has no spans at all.
    const piecewise_function none(2, pieces{}, express::base());
    EXPECT_TRUE(none.is_empty());
}

TEST(CompositeFunctions, Extents) {
    const struct {
        const char* name;
        std::shared_ptr<const function_item> item;
        double start;
        double end;
    } cases[] = {
        {"gradient, vertical inside",
         std::make_shared<gradient_function>(covering(0, 500), covering(20, 450), express::base()),
         20, 450},
        {"gradient, horizontal inside",
         std::make_shared<gradient_function>(covering(5, 80), covering(0, 100), express::base()), 5,
         80},
        {"gradient, overlapping",
         std::make_shared<gradient_function>(covering(0, 100), covering(5, 120), express::base()),
         5, 100},
        {"cant",
         std::make_shared<cant_function>(std::make_shared<gradient_function>(
                                             covering(0, 100), covering(5, 80), express::base()),
                                         covering(10, 90), express::base()),
         10, 80},
        {"offset follows its basis",
         std::make_shared<offset_function>(covering(2, 9), covering(0, 100), express::base()), 2,
         9},
    };
    // Composites intersect their parts: start is the larger start and end the smaller end, so
    // horizontal 0..100 with vertical 5..120 gives 5..100. A cant intersects its gradient's 5..80
    // with the cant's 10..90 to give 10..80, while an offset takes its basis range 2..9 and
    // ignores the offset's 0..100.
    for (const auto& c : cases) {
        EXPECT_EQ(c.item->start(), c.start) << c.name;
        EXPECT_EQ(c.item->end(), c.end) << c.name;
        EXPECT_EQ(c.item->length(), c.end - c.start) << c.name;
    }
}

TEST(CompositeFunctions, NaNBoundsFallToTheSecondPart) {
    // The first-named part wins only when strictly beyond the second.
    const auto with_nan = piecewise(nan, {span(1)});
    // The NaN vertical start never wins, and its end NaN + 1 is NaN as well, so both bounds come
    // from the horizontal, 0 and 10.
    const gradient_function g(covering(0, 10), with_nan, express::base());
    EXPECT_EQ(g.start(), 0);
    EXPECT_EQ(g.end(), 10);
    const gradient_function reversed(with_nan, covering(0, 10), express::base());
    // With the NaN on the horizontal side, that NaN comes through as the start.
    EXPECT_TRUE(std::isnan(reversed.start()));
    // Equal bounds give the second part's: +0.0 from the horizontal here.
    const gradient_function signed_zeros(piecewise(0.0, {span(1)}), piecewise(-0.0, {span(1)}),
                                         express::base());
    EXPECT_FALSE(std::signbit(signed_zeros.start()));
}

TEST(CompositeFunctions, AccessorsAndClones) {
    const auto horizontal = covering(0, 10);
    const auto vertical = covering(0, 8);
    const auto gradient =
        std::make_shared<gradient_function>(horizontal, vertical, express::base());
    EXPECT_EQ(gradient->get_horizontal(), horizontal);
    EXPECT_EQ(gradient->get_vertical(), vertical);
    const auto cant = covering(0, 9);
    const cant_function canted(gradient, cant, express::base());
    EXPECT_EQ(canted.get_gradient(), gradient);
    EXPECT_EQ(canted.get_cant(), cant);
    const offset_function offset(canted.get_gradient(), cant, express::base());
    EXPECT_EQ(offset.get_basis(), gradient);
    EXPECT_EQ(offset.get_offset(), cant);

    // clone_ returns a raw owning pointer, so it is wrapped at once; the clone keeps the identity
    // and the same part pointers, and, like the original here, has no matrix or surface style.
    const std::unique_ptr<item> clone(canted.clone_());
    const auto& copy = dynamic_cast<const cant_function&>(*clone);
    EXPECT_EQ(copy.identity(), canted.identity());
    EXPECT_EQ(copy.get_gradient(), gradient);
    EXPECT_FALSE(copy.matrix);
    EXPECT_FALSE(copy.surface_style);
    const std::unique_ptr<item> span_clone(horizontal->clone_());
    EXPECT_EQ(span_clone->identity(), horizontal->identity());
    // A piecewise clone shares its span pointers with the original.
    EXPECT_EQ(dynamic_cast<const piecewise_function&>(*span_clone).spans(), horizontal->spans());
}

TEST(CompositeFunctions, NullPartsAreNotInitialized) {
    const auto part = covering(0, 10);
    const auto gradient = std::make_shared<gradient_function>(part, part, express::base());
    const struct {
        const char* name;
        std::shared_ptr<const function_item> item;
    } cases[] = {
        {"null span", piecewise(0, {span(1), nullptr})},
        {"null horizontal", std::make_shared<gradient_function>(nullptr, part, express::base())},
        {"null vertical", std::make_shared<gradient_function>(part, nullptr, express::base())},
        {"null gradient", std::make_shared<cant_function>(nullptr, part, express::base())},
        {"null cant", std::make_shared<cant_function>(gradient, nullptr, express::base())},
        {"null basis", std::make_shared<offset_function>(nullptr, part, express::base())},
        {"null offset", std::make_shared<offset_function>(part, nullptr, express::base())},
        {"null span inside a part",
         std::make_shared<gradient_function>(piecewise(0, {nullptr}), part, express::base())},
    };
    // Every case has a null somewhere below it, even one level down in a part's spans, and both
    // end and length reach it and throw not_initialized.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of<std::runtime_error>([&] { c.item->end(); }), not_initialized);
        EXPECT_EQ(error_of<std::runtime_error>([&] { c.item->length(); }), not_initialized);
    }
    // A piecewise function's start is its own; a composite's needs its
    // parts, but not their spans.
    EXPECT_EQ(cases[0].item->start(), 0);
    // Case 7's null lies only inside the horizontal's spans, so the parts' starts, both 0, are
    // still readable.
    EXPECT_EQ(cases[7].item->start(), 0);
    // Cases 1 to 6 have a null direct part, so their start throws.
    for (std::size_t i = 1; i < 7; ++i) {
        EXPECT_EQ(error_of<std::runtime_error>([&] { cases[i].item->start(); }), not_initialized)
            << cases[i].name;
    }
    // A null piece makes the joining constructor itself throw, before any bound is asked for.
    EXPECT_EQ(error_of<std::runtime_error>([] {
                  piecewise_function(0, pieces{covering(0, 1), nullptr}, express::base());
              }),
              not_initialized);
}

TEST(FunctionItems, HashIsTheKindThenZero) {
    const auto part = covering(0, 10);
    const auto gradient = std::make_shared<gradient_function>(part, part, express::base());
    const std::shared_ptr<const function_item> items[] = {
        span(1),
        part,
        gradient,
        std::make_shared<cant_function>(gradient, part, express::base()),
        std::make_shared<offset_function>(part, part, express::base()),
    };
    for (const auto& f : items) {
        // The kind goes through int to a 64-bit value; the expected hash folds it into 0 and then
        // folds in 0, whatever the spans or bounds.
        const auto kind = static_cast<std::uint64_t>(static_cast<int>(f->kind()));
        namespace hashing = korvane::geom::taxonomy::hashing;
        EXPECT_EQ(f->calc_hash(), hashing::hash_combine(hashing::hash_combine(0, kind), 0));
    }
    // Different spans, the same hash; different classes, different hashes.
    EXPECT_EQ(covering(0, 1)->hash(), piecewise(5, {span(3), span(4)})->hash());
    EXPECT_NE(items[2]->hash(), items[3]->hash());
    EXPECT_EQ(items[0]->kind(), kinds::functor_item);
    EXPECT_EQ(items[1]->kind(), kinds::piecewise_function);
    EXPECT_EQ(items[2]->kind(), kinds::gradient_function);
    EXPECT_EQ(items[3]->kind(), kinds::cant_function);
    EXPECT_EQ(items[4]->kind(), kinds::offset_function);
}

}  // namespace
