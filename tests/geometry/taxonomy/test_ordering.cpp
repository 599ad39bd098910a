/*
 * Checks the taxonomy's ordering `less` and its equality `items_equal`. Each test builds pairs of
 * items and `check_cases` asserts, through `order_of`, which way `less` orders them and that
 * `items_equal` holds exactly when neither orders first. The tables fix, kind by kind, which
 * members decide the order and in what sequence, which members are ignored, and how nulls, unset
 * values and NaN rank. They also list which kinds make `less` throw "not implemented".
 * `RandomItems` builds small-valued pools on which the order is checked to be a strict weak order
 * and which also feed the clone test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/geometry/taxonomy/taxonomy.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Vector3d;
using korvane::test::circle_of;
using korvane::test::ellipse_of;
using korvane::test::error_of;
using korvane::test::holding;
using korvane::test::loop_of;
using korvane::test::nan;
using korvane::test::pt;
using korvane::test::translation;
using korvane::test::turned;

// Builds a default item of kind T whose only set member is `matrix`, so two results differ by
// placement alone; a null placement is stored as is, and the tables expect it to rank like a
// placement without value or a stored identity.
template <class T>
std::shared_ptr<T> placed(std::shared_ptr<matrix4> placement) {
    auto result = std::make_shared<T>();
    result->matrix = std::move(placement);
    return result;
}

// A clamped quadratic through (0,0,0), (1,1,0), (2,0,0).
std::shared_ptr<bspline_curve> arch(std::function<void(bspline_curve&)> change = {}) {
    auto result = std::make_shared<bspline_curve>();
    result->degree = 2;
    result->control_points = {pt(0, 0, 0), pt(1, 1, 0), pt(2, 0, 0)};
    // With degree 2 and three control points a clamped curve needs 3 + 2 + 1 = 6 knots, which
    // these two values with multiplicity 3 each supply.
    result->knots = {0, 1};
    result->multiplicities = {3, 3};
    // `change` runs after the defaults so a row can alter one member and leave every other member
    // equal to plain `arch()`, isolating the member under test; an empty function leaves the curve
    // untouched.
    if (change) change(*result);
    return result;
}

// The straight edge from (x0, 0, 0) to (x1, 0, 0).
std::shared_ptr<edge> edge_along_x(double x0, double x1, std::function<void(edge&)> change = {}) {
    auto result = std::make_shared<edge>(pt(x0, 0, 0), pt(x1, 0, 0));
    // Applied after construction so a row can set orientation, sense, placement, trim ends or
    // basis while the end points stay the ones passed in.
    if (change) change(*result);
    return result;
}

// -1 when `a` orders first, 1 when `b` does, 0 when neither does.
int order_of(const std::shared_ptr<const item>& a, const std::shared_ptr<const item>& b) {
    // Both directions are asked because `less(a, b)` being false cannot tell "b first" from
    // "equivalent"; a pair where both hold is flagged and still reported as -1.
    const bool a_first = less(a, b);
    const bool b_first = less(b, a);
    EXPECT_FALSE(a_first && b_first) << "both orders hold";
    return a_first ? -1 : (b_first ? 1 : 0);
}

// One table row: `name` labels failures, `a` and `b` are the compared items (either may be null),
// and `expected` is the `order_of` result, -1, 0 or 1.
struct order_case {
    const char* name;
    std::shared_ptr<const item> a, b;
    int expected;
};

// Each row tests both functions against one expectation: expected -1 demands `less(a, b)`, not
// `less(b, a)`, and `items_equal` false; expected 0 demands neither order and `items_equal` true.
void check_cases(const std::vector<order_case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(order_of(c.a, c.b), c.expected) << c.name;
        EXPECT_EQ(items_equal(c.a, c.b), c.expected == 0) << c.name;
    }
}

TEST(ItemOrder, TopLevel) {
    const auto profile = std::make_shared<face>();
    const auto spin = std::make_shared<revolve>(nullptr, profile, pt(0, 0, 0),
                                                std::make_shared<direction3>(0, 0, 1), 1.0);
    // An extrusion and a revolve: the row below expects the kinds to decide before any field is
    // read, so no throw occurs even though two revolves cannot be compared.
    const auto push =
        std::make_shared<extrusion>(nullptr, profile, std::make_shared<direction3>(0, 0, 1), 1.0);
    const auto unit = circle_of(1);
    // Nulls rank before any item, and different kinds order by kind alone: a line placed at (9, 9,
    // 9) still precedes a circle of radius 0.1. The same object against itself is equivalent even
    // for a revolve.
    check_cases({
        {"null before an item", nullptr, unit, -1},
        {"two nulls", nullptr, nullptr, 0},
        {"the same object", unit, unit, 0},
        {"the same object of a kind without comparison", spin, spin, 0},
        {"line before circle, whatever their fields", placed<line>(translation(9, 9, 9)),
         circle_of(0.1), -1},
        {"extrusion before revolve: the kinds decide, nothing throws", push, spin, -1},
        {"point before style", pt(5, 5, 5), std::make_shared<style>("a"), -1},
        {"matrix4 before point3", std::make_shared<matrix4>(), std::make_shared<point3>(), -1},
    });
    // Checked once more outside the table: identity answers false directly instead of reaching the
    // revolve's missing comparison.
    EXPECT_FALSE(less(spin, spin));
}

TEST(ItemOrder, PlacementsPointsAndDirections) {
    Eigen::Matrix4d small_rotation = Eigen::Matrix4d::Identity();
    small_rotation(1, 0) = -0.5;  // column 0, row 1
    // Its first column is (1, -0.5, 0, 0). The rows expect the rotation columns to be compared
    // before the translation column, so the -0.5 at row 1 decides against translation(0, 0, 0)
    // despite the offset of 100.
    auto far_away = std::make_shared<matrix4>(small_rotation);
    far_away->components().col(3).head<3>() = Vector3d(100, 100, 100);
    Eigen::Matrix4d with_nan = Eigen::Matrix4d::Identity();
    with_nan(0, 0) = nan;
    // Storage order is column by column, so (0, 0) comes before (1, 0). The NaN at (0, 0) ties,
    // then 1 against 0 at (1, 0) puts this matrix after `with_nan`, giving the expected 1.
    auto nan_then_bigger = std::make_shared<matrix4>(with_nan);
    nan_then_bigger->components()(1, 0) = 1;  // after the NaN in storage order
    // Points compare x, then y, then z: (1, 2, 3) against (1, 2, -3) ties twice and 3 > -3 gives
    // 1. A point or direction without value ranks before any valued one, and -0 equals 0 because
    // the values compare numerically.
    check_cases({
        {"matrix without value before a stored identity", std::make_shared<matrix4>(),
         std::make_shared<matrix4>(Eigen::Matrix4d::Identity()), -1},
        {"two matrices without value", std::make_shared<matrix4>(), std::make_shared<matrix4>(), 0},
        {"rotation columns before the translation", far_away, translation(0, 0, 0), -1},
        {"the translation decides when the axes agree", translation(1, 2, 3), translation(1, 2, 4),
         -1},
        {"NaN counts as equal at its position", nan_then_bigger,
         std::make_shared<matrix4>(with_nan), 1},
        {"point without value before the origin", std::make_shared<point3>(), pt(0, 0, 0), -1},
        {"x first", pt(1, 9, 9), pt(2, 0, 0), -1},
        {"then z", pt(1, 2, 3), pt(1, 2, -3), 1},
        {"equal points, distinct objects", pt(1, 2, 3), pt(1, 2, 3), 0},
        {"-0 and 0", pt(-0.0, 0, 0), pt(0, 0, 0), 0},
        {"directions", std::make_shared<direction3>(0, 0, 1), std::make_shared<direction3>(0, 1, 0),
         -1},
        {"direction without value", std::make_shared<direction3>(),
         std::make_shared<direction3>(0, 0, 0), -1},
    });
}

TEST(ItemOrder, PlacedCurvesAndPlanes) {
    // A null placement, a placement without value and a stored identity all tie, so an absent
    // placement ranks as identity. translation(0, 0, 1) after it and translation(0, -1, 0) before
    // it follow from that. Circles compare radius before placement, and a NaN radius makes them
    // equivalent even with different placements.
    check_cases({
        {"null placement and placement without value", placed<line>(nullptr),
         placed<line>(std::make_shared<matrix4>()), 0},
        {"null placement and stored identity", placed<line>(nullptr),
         placed<line>(std::make_shared<matrix4>(Eigen::Matrix4d::Identity())), 0},
        {"lines by placement", placed<line>(translation(0, 0, 1)), placed<line>(nullptr), 1},
        {"rotation before translation", placed<line>(turned(5, 0, 0)),
         placed<line>(translation(-5, 0, 0)), -1},
        {"planes by placement", placed<plane>(translation(0, -1, 0)), placed<plane>(nullptr), -1},
        {"circles by radius whatever the placement", circle_of(1, translation(9, 0, 0)),
         circle_of(2), -1},
        {"equal radii: the placement", circle_of(1, translation(1, 0, 0)),
         circle_of(1, translation(0, 0, 0)), 1},
        {"a NaN radius is equivalent", circle_of(nan, translation(1, 0, 0)), circle_of(2), 0},
        {"ellipses by first radius", ellipse_of(1, 9), ellipse_of(2, 1), -1},
        {"then by second radius", ellipse_of(2, 1, translation(9, 9, 9)), ellipse_of(2, 3), -1},
        {"then by placement", ellipse_of(2, 3, translation(0, 0, 1)), ellipse_of(2, 3), 1},
    });
}

TEST(ItemOrder, BSplineCurves) {
    // Builds `arch()` with only the weights set, so rows built from it differ in weights alone.
    const auto with_weights = [](std::vector<double> w) {
        return arch([w](bspline_curve& c) { c.weights = w; });
    };
    // Members decide in this sequence: degree, multiplicities, knots, weights, control points,
    // placement. Lists compare element by element and a proper prefix ranks first: {3, 2, 1}
    // precedes {3, 3} at the second element, while {3, 3, 1} follows {3, 3}. Unset weights rank
    // before an empty list. In the last row knots {0, 0.5} precede {0, 1}, so the curve orders
    // first although its control point and placement at 50 would put it later.
    check_cases({
        {"equal curves", arch(), arch(), 0},
        {"smaller degree first", arch([](bspline_curve& c) { c.degree = 3; }),
         arch([](bspline_curve& c) {
             c.degree = 4;
             c.multiplicities = {1};
         }),
         -1},
        {"then multiplicities", arch([](bspline_curve& c) {
             c.multiplicities = {3, 2, 1};
         }),
         arch(), -1},
        {"a longer list after its prefix", arch([](bspline_curve& c) {
             c.multiplicities = {3, 3, 1};
         }),
         arch(), 1},
        {"a shorter prefix first", arch([](bspline_curve& c) { c.multiplicities = {3}; }), arch(),
         -1},
        {"then knots", arch([](bspline_curve& c) {
             c.knots = {0, 2};
         }),
         arch(), 1},
        {"no weights before weights", arch(), with_weights({1, 1, 1}), -1},
        {"no weights before empty weights", arch(), with_weights({}), -1},
        {"weights lexicographically", with_weights({1, 0.5, 1}), with_weights({1, 0.7, 1}), -1},
        {"equal numbers: the control points",
         arch([](bspline_curve& c) { c.control_points[1] = pt(1, 2, 0); }), arch(), 1},
        {"fewer control points first", arch([](bspline_curve& c) { c.control_points.pop_back(); }),
         arch(), -1},
        {"then the placement", arch([](bspline_curve& c) { c.matrix = translation(0, 0, 1); }),
         arch(), 1},
        {"numbers before control points and placement", arch([](bspline_curve& c) {
             c.knots = {0, 0.5};
             c.control_points[0] = pt(50, 0, 0);
             c.matrix = translation(50, 0, 0);
         }),
         arch(), -1},
    });
}

TEST(ItemOrder, Edges) {
    // A 0-to-1 edge with only its basis set, so rows built from it differ in basis alone.
    const auto on = [](std::shared_ptr<item> basis) {
        return edge_along_x(0, 1, [basis](edge& e) { e.basis = basis; });
    };
    // An edge with default members except the two trim ends; the rows pass an empty end ({}), a
    // point pointer or a number.
    const auto ends = [](trim_end start, trim_end end) {
        auto e = std::make_shared<edge>();
        e->start = std::move(start);
        e->end = std::move(end);
        return e;
    };
    // The edge rows expect this sequence: orientation (unset counts as true, false ranks first),
    // curve sense (false first), placement, the alternative held by each trim end, the end values,
    // and then the basis. A 5-to-6 edge with orientation false precedes a 0-to-1 edge, and a start
    // at 0 precedes a start at 1 even when the ends are 9 and 0. A null point pointer ranks before
    // a point, and `segment_count` is ignored.
    check_cases({
        {"equal straight edges on distinct points", edge_along_x(0, 1), edge_along_x(0, 1), 0},
        {"orientation false before unset",
         edge_along_x(5, 6, [](edge& e) { e.orientation = false; }), edge_along_x(0, 1), -1},
        {"unset orientation counts as true",
         edge_along_x(0, 1, [](edge& e) { e.orientation = true; }), edge_along_x(0, 1), 0},
        {"then the sense", edge_along_x(0, 1, [](edge& e) { e.curve_sense = true; }),
         edge_along_x(9, 1, [](edge& e) { e.curve_sense = false; }), 1},
        {"then the placement", edge_along_x(0, 1, [](edge& e) { e.matrix = translation(0, 0, 1); }),
         edge_along_x(5, 6), 1},
        {"point to point before point to parameter, whatever the points",
         ends(pt(9, 9, 9), pt(1, 0, 0)), ends(pt(0, 0, 0), 0.5), -1},
        {"unset start before point start", ends({}, 2.0), ends(pt(0, 0, 0), 1.0), -1},
        {"start points by coordinates", edge_along_x(0, 9), edge_along_x(1, 0), -1},
        {"then end points", edge_along_x(0, 2), edge_along_x(0, 1), 1},
        {"parameters numerically", ends(0.25, 1.0), ends(0.5, 0.0), -1},
        {"two unset ends", ends({}, {}), ends({}, {}), 0},
        {"a missing point object before a point", ends(std::shared_ptr<point3>(), 1.0),
         ends(pt(0, 0, 0), 1.0), -1},
        {"no basis before a basis", edge_along_x(0, 1), on(std::make_shared<line>()), -1},
        {"bases by the order of items", on(circle_of(2)), on(circle_of(1)), 1},
        {"equal bases", on(circle_of(1)), on(circle_of(1)), 0},
        {"segment count takes no part", edge_along_x(0, 1, [](edge& e) { e.segment_count = 8; }),
         edge_along_x(0, 1), 0},
    });
    // The orientation counts before anything else, the basis included.
    auto reversed_on_circle = on(circle_of(1));
    // Both bases are radius-1 circles that tie on their own, so only the orientation separates the
    // two edges.
    reversed_on_circle->orientation = false;
    EXPECT_EQ(order_of(reversed_on_circle, on(circle_of(1))), -1);
}

TEST(ItemOrder, Collections) {
    const auto face_on = [](std::shared_ptr<item> basis) {
        // A face holding one loop of one 0-to-1 edge, with its basis set after construction.
        auto f = holding<face>(std::vector<std::shared_ptr<loop>>{loop_of({edge_along_x(0, 1)})});
        f->basis = std::move(basis);
        return f;
    };
    // This loop differs from a plain `loop_of` of the same edge only in flags and tags, which the
    // rows expect to be ignored.
    auto external = loop_of({edge_along_x(0, 1)});
    external->external = true;
    external->closed = false;
    external->tags = std::vector<std::string>{"a", "b"};
    // Used twice in one solid below: the shell lists {s, s} and {s} tie on the first element, and
    // the longer list then ranks after.
    auto open_shell = holding<shell>(std::vector<std::shared_ptr<face>>{face_on(nullptr)});
    open_shell->closed = false;
    auto loft_on_line = holding<loft>(std::vector<std::shared_ptr<geom_item>>{circle_of(1)});
    loft_on_line->axis = std::make_shared<line>();
    auto union_of = holding<boolean_result>(
        std::vector<std::shared_ptr<geom_item>>{circle_of(1), placed<plane>(nullptr)});
    auto difference_of = holding<boolean_result>(
        std::vector<std::shared_ptr<geom_item>>{circle_of(1), placed<plane>(nullptr)});
    // Same operands as `union_of` and a different operation, which the rows expect to make no
    // difference.
    difference_of->operation = boolean_result::op_subtraction;
    // Loops compare edge count first, then edges in order, then placement. Three edges follow two,
    // whatever the points. Children compare by the item order, so a circle follows a line because
    // the kinds decide, and a null child ranks first. The basis of a face, the closed flag of a
    // shell, the axis of a loft and the operation of a boolean result are all ignored.
    check_cases({
        {"fewer edges first, whatever they are", loop_of({edge_along_x(5, 6), edge_along_x(6, 7)}),
         loop_of({edge_along_x(0, 1), edge_along_x(1, 2), edge_along_x(2, 0)}), -1},
        {"the first differing edge decides", loop_of({edge_along_x(0, 1), edge_along_x(1, 9)}),
         loop_of({edge_along_x(0, 1), edge_along_x(1, 2)}), 1},
        {"then the placement", loop_of({edge_along_x(0, 1)}, translation(0, 0, -1)),
         loop_of({edge_along_x(0, 1)}), -1},
        {"flags, tags and cached items take no part", external, loop_of({edge_along_x(0, 1)}), 0},
        {"faces: the basis takes no part", face_on(std::make_shared<plane>()), face_on(nullptr), 0},
        {"faces by their loops", face_on(nullptr),
         holding<face>(std::vector<std::shared_ptr<loop>>{loop_of({edge_along_x(0, 2)})}), -1},
        {"shells: closed takes no part", open_shell,
         holding<shell>(std::vector<std::shared_ptr<face>>{face_on(nullptr)}), 0},
        {"solids by their shells",
         holding<solid>(std::vector<std::shared_ptr<shell>>{open_shell, open_shell}),
         holding<solid>(std::vector<std::shared_ptr<shell>>{open_shell}), 1},
        {"lofts: the axis takes no part", loft_on_line,
         holding<loft>(std::vector<std::shared_ptr<geom_item>>{circle_of(1)}), 0},
        {"collections by their children",
         holding<collection>(std::vector<std::shared_ptr<geom_item>>{circle_of(1)}),
         holding<collection>(std::vector<std::shared_ptr<geom_item>>{placed<line>(nullptr)}), 1},
        {"a null child orders first",
         holding<collection>(std::vector<std::shared_ptr<geom_item>>{nullptr}),
         holding<collection>(std::vector<std::shared_ptr<geom_item>>{placed<line>(nullptr)}), -1},
        {"collections then by placement",
         holding<collection>(std::vector<std::shared_ptr<geom_item>>{}, translation(1, 0, 0)),
         holding<collection>(std::vector<std::shared_ptr<geom_item>>{}), 1},
        {"boolean results: the operation takes no part", union_of, difference_of, 0},
        {"boolean results by operands", union_of,
         holding<boolean_result>(std::vector<std::shared_ptr<geom_item>>{circle_of(1)}), 1},
    });
}

TEST(ItemOrder, ExtrusionsCompareTheirPartsByIdentity) {
    const auto profile = std::make_shared<face>();
    const auto up = std::make_shared<direction3>(0, 0, 1);
    const auto make = [](std::shared_ptr<matrix4> placement, std::shared_ptr<item> basis,
                         std::shared_ptr<direction3> direction, double depth) {
        return std::make_shared<extrusion>(std::move(placement), std::move(basis),
                                           std::move(direction), depth);
    };
    const auto other_profile = std::make_shared<face>();
    // Profiles and directions are compared by address, and the order of two allocations is not
    // fixed, so the expected sign is computed here rather than written down.
    const bool profile_first = profile.get() < other_profile.get();
    const auto other_up = std::make_shared<direction3>(0, 0, 1);
    const bool up_first = up.get() < other_up.get();
    // Placement is ignored; the profile decides first, then the direction, then the depth. A
    // different profile decides before the direction and depth (2 against 1) are reached, and
    // different directions decide before depths 9 and 2. A NaN depth ties with 3.
    check_cases({
        {"shared parts, other placements", make(translation(1, 0, 0), profile, up, 2),
         make(nullptr, profile, up, 2), 0},
        {"equal-valued distinct profiles", make(nullptr, profile, up, 2),
         make(nullptr, other_profile, up, 2), profile_first ? -1 : 1},
        {"the profile before the direction", make(nullptr, profile, up, 2),
         make(nullptr, other_profile, other_up, 1), profile_first ? -1 : 1},
        {"equal-valued distinct directions", make(nullptr, profile, up, 9),
         make(nullptr, profile, other_up, 2), up_first ? -1 : 1},
        {"then the depth", make(nullptr, profile, up, 2), make(nullptr, profile, up, 3), -1},
        {"a NaN depth", make(nullptr, profile, up, nan), make(nullptr, profile, up, 3), 0},
    });
}

TEST(ItemOrder, ColoursAndStylesAreAlwaysEquivalent) {
    auto red = std::make_shared<style>("red");
    red->diffuse = colour(1, 0, 0);
    // Every pair is expected to tie whatever its values or names, including a colour without
    // value.
    check_cases({
        {"colours", std::make_shared<colour>(1, 0, 0), std::make_shared<colour>(0, 0, 1), 0},
        {"a colour without value", std::make_shared<colour>(), std::make_shared<colour>(1, 1, 1),
         0},
        {"styles", red, std::make_shared<style>("blue"), 0},
    });
}

// Two distinct items of each kind that has no comparison.
std::vector<std::pair<std::shared_ptr<const item>, std::shared_ptr<const item>>>
pairs_without_comparison() {
    // Shared by every revolve and sweep built below, so their pairs differ only in being distinct
    // objects.
    const auto profile = std::make_shared<face>();
    const auto offset = [] {
        auto c = std::make_shared<offset_curve>();
        c->basis = std::make_shared<line>();
        c->offset = 1;
        return c;
    };
    const auto spin = [&] {
        return std::make_shared<revolve>(nullptr, profile, pt(0, 0, 0),
                                         std::make_shared<direction3>(0, 0, 1), 1.0);
    };
    const auto sweep = [&] {
        return std::make_shared<sweep_along_curve>(nullptr, profile, nullptr,
                                                   std::make_shared<line>());
    };
    const auto span = [] {
        // Each call builds a new item around a new function object that returns the identity
        // matrix.
        return std::make_shared<functor_item>(
            1.0, [](double) { return Eigen::Matrix4d::Identity().eval(); }, express::base());
    };
    const auto piecewise = [&] {
        return std::make_shared<piecewise_function>(
            0.0, std::vector<std::shared_ptr<const function_item>>{span()}, express::base());
    };
    const auto gradient = [&] {
        return std::make_shared<gradient_function>(piecewise(), piecewise(), express::base());
    };
    // Each pair comes from the same factory called twice, so both sides have equal members and
    // differ only as objects. `items_equal` answering false must then come from the kind, not from
    // the fields.
    return {
        {offset(), offset()},
        {std::make_shared<cylinder>(), std::make_shared<cylinder>()},
        {std::make_shared<sphere>(), std::make_shared<sphere>()},
        {std::make_shared<torus>(), std::make_shared<torus>()},
        {std::make_shared<bspline_surface>(), std::make_shared<bspline_surface>()},
        {spin(), spin()},
        {sweep(), sweep()},
        {std::make_shared<node>(), std::make_shared<node>()},
        {span(), span()},
        {piecewise(), piecewise()},
        {gradient(), gradient()},
        {std::make_shared<cant_function>(gradient(), piecewise(), express::base()),
         std::make_shared<cant_function>(gradient(), piecewise(), express::base())},
        {std::make_shared<offset_function>(span(), piecewise(), express::base()),
         std::make_shared<offset_function>(span(), piecewise(), express::base())},
    };
}

TEST(ItemOrder, KindsWithoutComparisonThrow) {
    const auto pairs = pairs_without_comparison();
    // Matches the number of pairs listed above, so a change to the list that is not mirrored here
    // fails before the loop runs.
    ASSERT_EQ(pairs.size(), 13u);
    for (const auto& pair : pairs) {
        // Named copies: clang refuses to capture structured bindings in C++17.
        const auto& a = pair.first;
        const auto& b = pair.second;
        const std::string name = kind_to_string(a->kind());
        // Two distinct objects of the kind: `less` is expected to throw std::runtime_error with
        // the text "not implemented".
        EXPECT_EQ(error_of<std::runtime_error>([&] { less(a, b); }), "not implemented") << name;
        // The same object needs no comparison of fields, so `less` returns false here instead of
        // throwing.
        EXPECT_FALSE(less(a, a)) << name;
        EXPECT_TRUE(items_equal(a, a)) << name;
        // Distinct items of these kinds are never equal, and asking never throws.
        EXPECT_FALSE(items_equal(a, b)) << name;
        // Against another kind the kinds decide.
        EXPECT_TRUE(less(pt(0, 0, 0), a)) << name;
        EXPECT_FALSE(less(a, pt(0, 0, 0))) << name;
    }
}

// Items that hold such items: `less` throws from any depth, `items_equal`
// answers false.
TEST(ItemOrder, KindsWithoutComparisonInsideOtherItems) {
    // Unlike the curve in `pairs_without_comparison`, the offset keeps its default; a basis is
    // still set.
    const auto offset = [] {
        auto c = std::make_shared<offset_curve>();
        c->basis = std::make_shared<line>();
        return c;
    };
    // An edge with parameter ends and an offset-curve basis. Two such edges tie on every earlier
    // member, so the comparison reaches the bases and throws there.
    const auto on_offset = [&] {
        auto e = std::make_shared<edge>();
        e->start = 0.0;
        e->end = 1.0;
        e->basis = offset();
        return e;
    };
    const auto profile = std::make_shared<face>();
    const auto spin = [&] {
        return std::make_shared<revolve>(nullptr, profile, pt(0, 0, 0),
                                         std::make_shared<direction3>(0, 0, 1), 1.0);
    };
    // The circles tie first, so the comparison moves on to the second child and reaches the two
    // revolves.
    const auto group = [&] {
        return holding<collection>(std::vector<std::shared_ptr<geom_item>>{circle_of(1), spin()});
    };
    // Nested solid → shell → face → loop. The first edges tie, and the second edges lead down to
    // the offset curves, four levels below the solid.
    const auto solid_of_offsets = [&] {
        auto l = loop_of({edge_along_x(0, 1), on_offset()});
        auto f = holding<face>(std::vector<std::shared_ptr<loop>>{l});
        auto s = holding<shell>(std::vector<std::shared_ptr<face>>{f});
        return holding<solid>(std::vector<std::shared_ptr<shell>>{s});
    };
    const std::pair<std::shared_ptr<const item>, std::shared_ptr<const item>> pairs[] = {
        {on_offset(), on_offset()},
        {loop_of({on_offset()}), loop_of({on_offset()})},
        {group(), group()},
        {solid_of_offsets(), solid_of_offsets()},
    };
    for (const auto& pair : pairs) {
        // Named copies: clang refuses to capture structured bindings in C++17.
        const auto& a = pair.first;
        const auto& b = pair.second;
        const std::string name = kind_to_string(a->kind());
        EXPECT_EQ(error_of<std::runtime_error>([&] { less(a, b); }), "not implemented") << name;
        EXPECT_FALSE(items_equal(a, b)) << name;
        EXPECT_TRUE(items_equal(a, a)) << name;
    }
    // A difference found before the incomparable children decides without
    // reaching them.
    auto shorter = loop_of({on_offset()});
    auto longer = loop_of({on_offset(), on_offset()});
    EXPECT_TRUE(less(shorter, longer));
    EXPECT_FALSE(items_equal(shorter, longer));
}

TEST(ItemsEqual, SameObjectNullsAndStructure) {
    const auto a = loop_of({edge_along_x(0, 1), edge_along_x(1, 0)});
    const auto b = loop_of({edge_along_x(0, 1), edge_along_x(1, 0)});
    EXPECT_TRUE(items_equal(a, b));
    EXPECT_TRUE(items_equal(a, a));
    EXPECT_TRUE(items_equal(nullptr, nullptr));
    EXPECT_FALSE(items_equal(a, nullptr));
    EXPECT_FALSE(items_equal(nullptr, a));
    // A clone is a fresh collection holding the same edges.
    const std::shared_ptr<const item> clone(a->clone_());
    EXPECT_TRUE(items_equal(a, clone));
    // `b` was built separately from `a`, so turning `b`'s last edge leaves `a` unchanged, and the
    // two now differ in one edge's orientation.
    b->children.back()->orientation = false;
    EXPECT_FALSE(items_equal(a, b));
}

// Random points, lines, circles, edges and loops with finite coordinates.
// Values come from short lists and most members keep a common default, so
// that many pairs tie in their first members and the later members decide:
// the order must be a strict weak order all the same.
class RandomItems {
  public:
    // mt19937 is fully determined by its seed, so each seed gives the same pool on every run.
    explicit RandomItems(unsigned seed) : random_(seed) {}

    // Each slot picks one of five cases with equal chance: point, placed line, circle of radius 1
    // or 2, edge, or loop. The pool grows until it holds exactly `size` items.
    std::vector<std::shared_ptr<const item>> pool(int size) {
        std::vector<std::shared_ptr<const item>> items;
        while (static_cast<int>(items.size()) < size) {
            switch (pick(5)) {
                case 0:
                    items.push_back(point());
                    break;
                case 1:
                    items.push_back(placed<line>(placement()));
                    break;
                case 2:
                    items.push_back(circle_of(1 + pick(2), placement()));
                    break;
                case 3:
                    items.push_back(any_edge());
                    break;
                default:
                    items.push_back(any_loop());
                    break;
            }
        }
        return items;
    }

  private:
    // Uniform over 0 to count - 1; `count` must be at least 1.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    // True now and then: the member leaves its default.
    bool changed() { return pick(3) == 0; }
    // One of 0, 0.5 or 1, so coordinates often coincide and comparisons tie.
    double coordinate() { return pick(3) * 0.5; }

    std::shared_ptr<point3> point() {
        // One point in six is left without value.
        if (pick(6) == 0) return std::make_shared<point3>();
        return pt(coordinate(), coordinate(), coordinate());
    }

    std::shared_ptr<matrix4> placement() {
        // Null, no value and a rotation each come up one time in five, a translation in z = 0 two
        // times in five.
        switch (pick(5)) {
            case 0:
                return nullptr;
            case 1:
                return std::make_shared<matrix4>();
            case 2:
                return turned(coordinate(), 0, 0);
            default:
                return translation(coordinate(), coordinate(), 0);
        }
    }

    std::optional<bool> flag() {
        // Unset, true and false, each one time in three.
        const int choice = pick(3);
        if (choice == 0) return std::nullopt;
        return choice == 1;
    }

    trim_end end() {
        // An empty end and a parameter each one time in four, a point half the time; the point
        // itself may be without value.
        switch (pick(4)) {
            case 0:
                return std::monostate();
            case 1:
                return coordinate();
            default:
                return point();
        }
    }

    std::shared_ptr<item> basis() {
        switch (pick(3)) {
            case 0:
                return nullptr;
            case 1:
                return placed<line>(placement());
            default:
                return circle_of(1 + pick(2), placement());
        }
    }

    std::shared_ptr<edge> any_edge() {
        // Every edge starts as the default 0-to-1 edge, and each of the six members leaves its
        // default independently one time in three, so many edges tie on their leading members.
        auto e = std::make_shared<edge>(pt(0, 0, 0), pt(1, 0, 0));
        if (changed()) e->orientation = flag();
        if (changed()) e->curve_sense = flag();
        if (changed()) e->matrix = placement();
        if (changed()) e->start = end();
        if (changed()) e->end = end();
        if (changed()) e->basis = basis();
        return e;
    }

    std::shared_ptr<loop> any_loop() {
        // Zero, one or two edges, so empty loops occur as well.
        std::vector<std::shared_ptr<edge>> edges(pick(3));
        for (auto& e : edges) e = any_edge();
        // A placement is set one time in three; otherwise it is null.
        return loop_of(std::move(edges), changed() ? placement() : nullptr);
    }

    // The only state; every draw advances it, so the order of calls above fixes which pool a seed
    // yields.
    std::mt19937 random_;
};

TEST(ItemOrder, IsAStrictWeakOrderOnRandomItems) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        auto items = RandomItems(seed).pool(120);
        // The null item is added so that null rows and columns also go through every check.
        items.push_back(nullptr);
        const std::size_t n = items.size();
        // Every `less` result is computed once here. With n = 121 the triple loop below reads
        // about 1.77 million triples from this table instead of calling `less` again.
        std::vector<std::vector<char>> before(n, std::vector<char>(n));
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) before[i][j] = less(items[i], items[j]);
        }
        const auto equivalent = [&](std::size_t i, std::size_t j) {
            return !before[i][j] && !before[j][i];
        };
        // After five reported failures every loop stops, so a broken order yields a short report.
        int failures = 0;
        std::size_t ties = 0;
        for (std::size_t i = 0; i < n && failures < 5; ++i) {
            if (before[i][i]) ++failures, ADD_FAILURE() << "reflexive at " << i;
            for (std::size_t j = 0; j < n && failures < 5; ++j) {
                if (i != j && equivalent(i, j)) ++ties;
                if (before[i][j] && before[j][i]) {
                    ++failures, ADD_FAILURE() << "not asymmetric at " << i << ", " << j;
                }
                // `items_equal` must agree with the equivalence that `less` implies, over every
                // ordered pair including the diagonal.
                EXPECT_EQ(items_equal(items[i], items[j]), equivalent(i, j));
                for (std::size_t k = 0; k < n && failures < 5; ++k) {
                    if (before[i][j] && before[j][k] && !before[i][k]) {
                        ++failures, ADD_FAILURE()
                                        << "not transitive at " << i << ", " << j << ", " << k;
                    }
                    if (equivalent(i, j) && equivalent(j, k) && !equivalent(i, k)) {
                        ++failures, ADD_FAILURE() << "equivalence not transitive at " << i << ", "
                                                  << j << ", " << k;
                    }
                }
            }
        }
        // The pool is small-valued on purpose: ties must occur, or the
        // equivalence checks above test nothing.
        EXPECT_GT(ties, n);
    }
}

TEST(ItemOrder, ClonesOrderEqualToTheirSource) {
    for (const auto& it : RandomItems(7).pool(40)) {
        // `clone_` returns a pointer that the shared_ptr takes over.
        const std::shared_ptr<item> clone(it->clone_());
        // A collection's clone starts without placement.
        if (const auto* source = dynamic_cast<const loop*>(it.get())) {
            // A loop placed by translation(0.5, 0, 0) is placed apart, so its clone must differ
            // until the placement is copied. A null placement or an identity leaves the clone
            // equal from the start.
            const bool placed_apart = source->matrix && !source->matrix->is_identity();
            EXPECT_EQ(items_equal(it, clone), !placed_apart);
            // Copying the source placement onto the clone makes the last check apply to loops as
            // well as to every other kind.
            static_cast<loop&>(*clone).matrix = source->matrix;
        }
        EXPECT_TRUE(items_equal(it, clone)) << kind_to_string(it->kind());
    }
}

}  // namespace
