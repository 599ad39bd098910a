/*
 * Checks the upgrades that turn a curve, an edge or a loop into an edge, a loop or a face, and the
 * generic upgrade<T> and upgrade_or_throw<T>. The curve upgrades accept circles, ellipses, lines
 * and B-splines and wrap the curve object in a new edge over the whole curve. The loop and face
 * upgrades build plain wrappers around it, while loop_to_face copies the loop and moves its
 * placement onto the face. A fixture gives items a wall instance from a test schema, a placement
 * and a style, so each test can check which new item keeps each of them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/geometry/taxonomy/upgrades.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::geom::taxonomy;
using korvane::test::circle_of;
using korvane::test::ellipse_of;
using korvane::test::error_of;
using korvane::test::pt;
using korvane::test::translation;
using korvane::test::two_pi;

// A one-segment degree-1 spline from (0,0) to (1,0); its whole-curve edge is expected to leave
// both ends unset.
std::shared_ptr<bspline_curve> straight_spline() {
    auto c = std::make_shared<bspline_curve>();
    c->control_points = {pt(0, 0), pt(1, 0)};
    c->knots = {0, 1};
    c->multiplicities = {2, 2};
    c->degree = 1;
    return c;
}

// An offset curve over a line, which every upgrade in these tests refuses.
std::shared_ptr<offset_curve> offset_of_line() {
    auto c = std::make_shared<offset_curve>();
    c->basis = std::make_shared<line>();
    c->reference = std::make_shared<direction3>(1, 0, 0);
    c->offset = 1;
    return c;
}

// The unit triangle of polygon_from_points, external, its last point a new
// point object at the first corner.
std::shared_ptr<loop> unit_triangle_polygon() {
    return korvane::geom::polygon_from_points({pt(0, 0), pt(1, 0), pt(0, 1), pt(0, 0)}, true);
}

// A parameter end holding `expected`, or an unset end for none.
void expect_end(const trim_end& end, std::optional<double> expected) {
    // No expected value means the end must hold std::monostate, neither a parameter nor a point.
    if (!expected) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(end));
        return;
    }
    const double* parameter = std::get_if<double>(&end);
    // ASSERT only leaves this helper, and the exact comparison holds because circle and ellipse
    // ends are expected to be exactly 0 and two_pi.
    ASSERT_TRUE(parameter);
    EXPECT_EQ(*parameter, *expected);
}

// Items carry the model instance of a wall; curves and loops also a
// placement and a style, which upgrades must put in the right place.
class Upgrades : public ::testing::Test {
  protected:
    // Runs before each test, so every test gets a fresh schema and wall record; wall is the base
    // that decorated items carry and the tests compare by equality.
    void SetUp() override {
        schema_ = korvane::test::build_test_schema("Upgrades");
        record_ = korvane::test::make_record(*schema_->declaration_by_name("IfcWall"), 7);
        wall = express::base(record_);
    }

    template <class T>
    std::shared_ptr<T> decorated(std::shared_ptr<T> it) {
        it->instance = wall;
        it->matrix = translation(1, 2, 3);
        it->surface_style = std::make_shared<style>("painted");
        return it;
    }

    // The accepted curves with the ends of their whole-curve edge.
    struct accepted_curve {
        // start and end are the expected ends of the whole-curve edge: 0 and two_pi for circle and
        // ellipse, and unset for line and B-spline.
        const char* name;
        std::shared_ptr<item> curve;
        std::optional<double> start;
        std::optional<double> end;
    };

    // Builds new objects on each call, so changes made in one test never reach another.
    std::vector<accepted_curve> accepted_curves() {
        return {{"circle", decorated(circle_of(2)), 0.0, two_pi},
                {"ellipse", decorated(ellipse_of(3, 1)), 0.0, two_pi},
                {"line", decorated(std::make_shared<line>()), std::nullopt, std::nullopt},
                {"bspline", decorated(straight_spline()), std::nullopt, std::nullopt}};
    }

    // The offset curve, surface, point, face and null are refused by every upgrade here; tests
    // append edges or loops where those are refused too.
    std::vector<std::pair<const char*, std::shared_ptr<item>>> rejected_items() {
        return {{"offset curve", offset_of_line()},
                {"plane", std::make_shared<plane>()},
                {"point", pt(1, 2)},
                {"face", std::make_shared<face>()},
                {"null", nullptr}};
    }

    // The edge is a new whole-curve edge over `c` with the given ends and
    // no placement, style, orientation or sense of its own.
    static void expect_whole_curve_edge(const std::shared_ptr<edge>& e, const accepted_curve& c) {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->basis, c.curve);
        EXPECT_NE(e->identity(), c.curve->identity());
        expect_end(e->start, c.start);
        expect_end(e->end, c.end);
        EXPECT_FALSE(e->orientation.has_value());
        EXPECT_FALSE(e->curve_sense.has_value());
        EXPECT_FALSE(e->matrix);
        EXPECT_FALSE(e->surface_style);
    }

    // Neither the loop nor its edge takes the curve's instance, and external and closed stay
    // unset.
    static void expect_plain_loop_around(const std::shared_ptr<loop>& l, const accepted_curve& c) {
        ASSERT_TRUE(l);
        ASSERT_EQ(l->children.size(), 1u);
        expect_whole_curve_edge(l->children[0], c);
        EXPECT_FALSE(l->children[0]->instance);
        EXPECT_FALSE(l->instance);
        EXPECT_FALSE(l->matrix);
        EXPECT_FALSE(l->surface_style);
        EXPECT_FALSE(l->external.has_value());
        EXPECT_FALSE(l->closed.has_value());
    }

    std::unique_ptr<korvane::schema_definition> schema_;
    std::shared_ptr<korvane::instance_data> record_;
    express::base wall;
};

// Unlike the loop and face upgrades, the edge made from a curve carries the curve's instance.
TEST_F(Upgrades, CurveToEdgeCoversTheWholeCurveAndTakesItsInstance) {
    for (const auto& c : accepted_curves()) {
        SCOPED_TRACE(c.name);
        const auto e = curve_to_edge_upgrade_impl(c.curve);
        ASSERT_TRUE(e.has_value());
        expect_whole_curve_edge(*e, c);
        EXPECT_EQ((*e)->instance, wall);
    }
}

// Loop and face are both new and plain, with no instance, placement, style or basis surface,
// around one whole-curve edge.
TEST_F(Upgrades, CurveToLoopAndToFaceBuildPlainItemsAroundTheWholeCurveEdge) {
    for (const auto& c : accepted_curves()) {
        SCOPED_TRACE(c.name);
        expect_plain_loop_around(curve_to_loop_upgrade_impl(c.curve).value_or(nullptr), c);

        const auto f = curve_to_face_upgrade_impl(c.curve).value_or(nullptr);
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->instance);
        EXPECT_FALSE(f->matrix);
        EXPECT_FALSE(f->surface_style);
        EXPECT_FALSE(f->basis);
        ASSERT_EQ(f->children.size(), 1u);
        expect_plain_loop_around(f->children[0], c);
    }
}

// Edges and loops are not among the four curves, so the curve upgrades refuse them as well.
TEST_F(Upgrades, CurveUpgradesRefuseEverythingButTheFourCurves) {
    auto items = rejected_items();
    items.emplace_back("edge", std::make_shared<edge>(pt(0, 0), pt(1, 0)));
    items.emplace_back("loop", unit_triangle_polygon());
    for (const auto& [name, it] : items) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(curve_to_edge_upgrade_impl(it).has_value());
        EXPECT_FALSE(curve_to_loop_upgrade_impl(it).has_value());
        EXPECT_FALSE(curve_to_face_upgrade_impl(it).has_value());
    }
}

// The loop holds the very edge pointer, which keeps its own decoration; only the new loop is
// plain.
TEST_F(Upgrades, EdgeToLoopWrapsTheEdgeObjectItself) {
    const auto e = decorated(std::make_shared<edge>(pt(0, 0), pt(1, 0)));
    const auto l = edge_to_loop_upgrade_impl(e).value_or(nullptr);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->children.size(), 1u);
    EXPECT_EQ(l->children[0], e);
    EXPECT_FALSE(l->instance);
    EXPECT_FALSE(l->matrix);
    EXPECT_FALSE(l->external.has_value());
}

// Given a curve, edge_to_loop goes through the edge upgrade, so the edge carries the wall
// instance; compare the curve-to-loop path checked further down.
TEST_F(Upgrades, EdgeToLoopOfACurveHoldsTheEdgeThatCarriesTheCurvesInstance) {
    for (const auto& c : accepted_curves()) {
        SCOPED_TRACE(c.name);
        const auto l = edge_to_loop_upgrade_impl(c.curve).value_or(nullptr);
        ASSERT_TRUE(l);
        ASSERT_EQ(l->children.size(), 1u);
        expect_whole_curve_edge(l->children[0], c);
        EXPECT_EQ(l->children[0]->instance, wall);
    }
}

TEST_F(Upgrades, EdgeToLoopRefusesWhatIsNoEdgeNorCurve) {
    auto items = rejected_items();
    items.emplace_back("loop", unit_triangle_polygon());
    for (const auto& [name, it] : items) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(edge_to_loop_upgrade_impl(it).has_value());
    }
}

// The face takes the loop's instance, placement and style. Its single bound is a new loop sharing
// the edge list and keeping instance, style, orientation, closed and tags. The bound drops the
// placement, which now belongs to the face, and has external forced to true although the input had
// false.
TEST_F(Upgrades, LoopToFaceMovesThePlacementToTheFaceAndCopiesTheRest) {
    const auto original = decorated(unit_triangle_polygon());
    original->orientation = false;
    original->external = false;
    original->closed = true;
    original->tags = std::vector<std::string>{"a", "b", "c"};
    const auto edges = original->children;
    const auto placement = original->matrix;
    const auto paint = original->surface_style;

    const auto f = loop_to_face_upgrade_impl(original).value_or(nullptr);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->instance, wall);
    EXPECT_EQ(f->matrix, placement);
    EXPECT_EQ(f->surface_style, paint);
    EXPECT_FALSE(f->orientation.has_value());
    EXPECT_FALSE(f->basis);
    ASSERT_EQ(f->children.size(), 1u);

    const auto& bound = f->children[0];
    EXPECT_NE(bound, original);
    EXPECT_NE(bound->identity(), original->identity());
    EXPECT_EQ(bound->children, edges);
    EXPECT_FALSE(bound->matrix);
    EXPECT_EQ(bound->external, std::optional<bool>(true));
    EXPECT_EQ(bound->instance, wall);
    EXPECT_EQ(bound->surface_style, paint);
    EXPECT_EQ(bound->orientation, std::optional<bool>(false));
    EXPECT_EQ(bound->closed, std::optional<bool>(true));
    EXPECT_EQ(bound->tags, original->tags);

    // The input is left as it was.
    EXPECT_EQ(original->matrix, placement);
    EXPECT_EQ(original->external, std::optional<bool>(false));
    EXPECT_EQ(original->children, edges);
}

// A curve first becomes a plain loop around its whole-curve edge, so the face and loop get no
// instance or placement even though the circle is decorated; an edge becomes a loop that holds
// that same edge.
TEST_F(Upgrades, LoopToFaceTakesCurvesAndEdgesThroughTheirLoop) {
    const auto c = decorated(circle_of(1));
    const auto of_circle = loop_to_face_upgrade_impl(c).value_or(nullptr);
    ASSERT_TRUE(of_circle);
    ASSERT_EQ(of_circle->children.size(), 1u);
    const auto& circle_bound = of_circle->children[0];
    ASSERT_EQ(circle_bound->children.size(), 1u);
    EXPECT_EQ(circle_bound->children[0]->basis, c);
    EXPECT_EQ(circle_bound->external, std::optional<bool>(true));
    // The circle's loop is new and plain, so is the face.
    EXPECT_FALSE(of_circle->instance);
    EXPECT_FALSE(of_circle->matrix);

    const auto e = std::make_shared<edge>(pt(0, 0), pt(1, 0));
    const auto of_edge = loop_to_face_upgrade_impl(e).value_or(nullptr);
    ASSERT_TRUE(of_edge);
    ASSERT_EQ(of_edge->children.size(), 1u);
    ASSERT_EQ(of_edge->children[0]->children.size(), 1u);
    EXPECT_EQ(of_edge->children[0]->children[0], e);
}

TEST_F(Upgrades, LoopToFaceRefusesWhatCannotBecomeALoop) {
    for (const auto& [name, it] : rejected_items()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(loop_to_face_upgrade_impl(it).has_value());
    }
}

// What `upgrade<T>` gives for one item: "itself", "new" (an upgraded item)
// or "none".
template <class T>
std::string outcome(const std::shared_ptr<item>& it) {
    // Pointer equality tells the input returned unchanged apart from a newly built item.
    const std::shared_ptr<T> result = upgrade<T>(it);
    if (!result) return "none";
    return result == it ? "itself" : "new";
}

// upgrade<T> returns the item when it already is a T, and follows the upgrades upward otherwise: a
// circle reaches edge, loop and face, an edge reaches loop and face. Nothing goes downward, and
// only a piecewise function is a piecewise function.
TEST_F(Upgrades, UpgradeTakesTheItemAsTheClassAfterTheUpgrades) {
    const std::shared_ptr<item> c = circle_of(1);
    const std::shared_ptr<item> e = std::make_shared<edge>(pt(0, 0), pt(1, 0));
    const std::shared_ptr<item> l = unit_triangle_polygon();
    const std::shared_ptr<item> f = std::make_shared<face>();
    const std::shared_ptr<item> pw = std::make_shared<piecewise_function>(
        0.0, std::vector<std::shared_ptr<const function_item>>{}, express::base());
    const std::shared_ptr<item> o = offset_of_line();
    const std::shared_ptr<item> none;

    struct row {
        const char* name;
        std::shared_ptr<item> it;
        const char* as_edge;
        const char* as_loop;
        const char* as_face;
        const char* as_piecewise;
    };
    const row rows[] = {
        {"circle", c, "new", "new", "new", "none"},
        {"edge", e, "itself", "new", "new", "none"},
        {"loop", l, "none", "itself", "new", "none"},
        {"face", f, "none", "none", "itself", "none"},
        {"piecewise function", pw, "none", "none", "none", "itself"},
        {"offset curve", o, "none", "none", "none", "none"},
        {"null", none, "none", "none", "none", "none"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(outcome<edge>(r.it), r.as_edge);
        EXPECT_EQ(outcome<loop>(r.it), r.as_loop);
        EXPECT_EQ(outcome<face>(r.it), r.as_face);
        EXPECT_EQ(outcome<piecewise_function>(r.it), r.as_piecewise);
    }
}

// Built through edge_to_loop, the edge would carry the circle's instance; its absence shows the
// curve-to-loop path was taken.
TEST_F(Upgrades, UpgradeToLoopPrefersTheCurveUpgradeOverTheEdgeUpgrade) {
    // The edge upgrade would hand the curve's instance to the edge; the
    // curve-to-loop upgrade, tried first, does not.
    const auto c = decorated(circle_of(1));
    const auto l = upgrade<loop>(c);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->children.size(), 1u);
    EXPECT_FALSE(l->children[0]->instance);
}

// The refused attempt must not leave a cached function item on the loop.
TEST_F(Upgrades, UpgradeToPiecewiseFunctionLeavesLoopsAlone) {
    const auto l = unit_triangle_polygon();
    EXPECT_FALSE(upgrade<piecewise_function>(l));
    EXPECT_FALSE(l->cached_function_item.has_value());
}

// upgrade_or_throw<T> accepts only what already is a T by class, such as a circle as geom_item.
// Everything else throws runtime_error "Unexpected topology", including null and a circle asked
// for as an edge.
TEST_F(Upgrades, UpgradeOrThrowTakesTheItemByItsClassOnly) {
    const std::shared_ptr<item> c = circle_of(1);
    const std::shared_ptr<item> paint = std::make_shared<style>("painted");
    EXPECT_EQ(upgrade_or_throw<geom_item>(c), c);
    EXPECT_EQ(upgrade_or_throw<style>(paint), paint);

    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"point as geometry item", [] { upgrade_or_throw<geom_item>(pt(0, 0)); }},
        {"style as geometry item", [&] { upgrade_or_throw<geom_item>(paint); }},
        {"circle as style", [&] { upgrade_or_throw<style>(c); }},
        {"null as geometry item", [] { upgrade_or_throw<geom_item>(nullptr); }},
        // No upgrade is tried: a curve is not taken as an edge.
        {"circle as edge", [&] { upgrade_or_throw<edge>(c); }},
    };
    for (const auto& [name, call] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of<std::runtime_error>(call), "Unexpected topology");
    }
}

}  // namespace
