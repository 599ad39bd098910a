/*
 * Tests the taxonomy collection types (collections, loops, faces, shells, solids, lofts and
 * boolean results): how they copy, hash and reverse, and what they derive from their children. A
 * fixture builds a schema record to decorate a source item. Copy construction and clone must then
 * start on a fresh item base, while assignment copies everything. The hash tests show which
 * members enter calc_hash and that child order and kind matter. Further tests cover reversal
 * through nested levels and its failure on children that cannot be reversed, linear edge curves on
 * loops, and centroids taken as point means, which are NaN when a loop or shell has no point ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/taxonomy/boolean_result.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/parse/schema.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Vector3d;
using korvane::test::error_of;
using korvane::test::face_of;
using korvane::test::pt;

// A closed polygon of straight edges whose ends are shared point objects.
std::shared_ptr<loop> polygon_through(const std::vector<std::shared_ptr<point3>>& points) {
    auto result = std::make_shared<loop>();
    // Edge i runs from point i to point i + 1 and the last edge wraps to point 0, so neighbouring
    // edges share one point object. A single point gives one edge from the point to itself; no
    // points give an empty loop.
    for (std::size_t i = 0; i < points.size(); ++i) {
        result->children.push_back(
            std::make_shared<edge>(points[i], points[(i + 1) % points.size()]));
    }
    return result;
}

std::shared_ptr<loop> unit_square() {
    return polygon_through({pt(0, 0), pt(1, 0), pt(1, 1), pt(0, 1)});
}

// Sets every member of the item base that a collection copy must not take.
void decorate(geom_item& item, const express::base& instance) {
    item.instance = instance;
    item.orientation = false;
    item.surface_style = std::make_shared<style>("painted");
    item.matrix = std::make_shared<matrix4>(Vector3d(1, 2, 3), Vector3d(0, 0, 1));
    // hash() is called last so that the source holds a cached hash. The copies must show 0 there,
    // while assignment carries the value over.
    item.hash();
}

class CollectionCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        schema_ = korvane::test::build_test_schema("CollectionCopies");
        // An IfcWall record from a test schema gives decorate() an instance that the assignment
        // check can compare against.
        record_ = korvane::test::make_record(*schema_->declaration_by_name("IfcWall"), 1);
        instance_ = express::base(record_);
    }

    // The copy and the clone of `source` start on a fresh base and hold the
    // same children; `same_own_members` checks the class's own members.
    template <class T>
    void check_fresh_copies(T& source, const std::function<void(const T&)>& same_own_members) {
        decorate(source, instance_);
        const T copy(source);
        const std::unique_ptr<item> clone_item(source.clone_());
        const T& clone = dynamic_cast<const T&>(*clone_item);
        for (const T* c : {&copy, &clone}) {
            EXPECT_NE(c->identity(), source.identity());
            EXPECT_EQ(c->hash_.load(), 0u);
            EXPECT_FALSE(c->instance);
            EXPECT_FALSE(c->orientation);
            EXPECT_FALSE(c->surface_style);
            EXPECT_FALSE(c->matrix);
            // Comparing the vectors of shared pointers checks that copies hold the same child
            // objects, not duplicates of them.
            EXPECT_EQ(c->children, source.children);
            same_own_members(*c);
        }
        // Copy and clone also get identities distinct from each other.
        EXPECT_NE(copy.identity(), clone.identity());

        // Assignment copies everything, the item base included.
        T assigned;
        assigned = source;
        // Unlike copy construction, assignment keeps the source identity and its cached hash.
        EXPECT_EQ(assigned.identity(), source.identity());
        EXPECT_EQ(assigned.hash_.load(), source.hash_.load());
        EXPECT_EQ(assigned.instance, instance_);
        EXPECT_EQ(assigned.orientation, std::optional<bool>(false));
        EXPECT_EQ(assigned.surface_style, source.surface_style);
        EXPECT_EQ(assigned.matrix, source.matrix);
        EXPECT_EQ(assigned.children, source.children);
        same_own_members(assigned);
    }

    // The schema owns the declaration the record was made from, so the fixture keeps it alive
    // alongside the record.
    std::unique_ptr<korvane::schema_definition> schema_;
    std::shared_ptr<korvane::instance_data> record_;
    express::base instance_;
};

TEST_F(CollectionCopies, Collection) {
    collection source;
    source.children = {std::make_shared<line>(), std::make_shared<plane>()};
    check_fresh_copies<collection>(source, [](const collection&) {});
}

TEST_F(CollectionCopies, LoopKeepsFlagsTagsAndCachedFunctionItem) {
    auto source = unit_square();
    source->external = true;
    source->closed = false;
    source->tags = std::vector<std::string>{"a", "b", "c", "d"};
    // An empty piecewise function is enough to check that the same cached pointer is carried over.
    const std::shared_ptr<function_item> cached = std::make_shared<piecewise_function>(
        0.0, std::vector<std::shared_ptr<const function_item>>{}, express::base());
    source->cached_function_item = cached;
    check_fresh_copies<loop>(*source, [&](const loop& l) {
        EXPECT_EQ(l.external, std::optional<bool>(true));
        EXPECT_EQ(l.closed, std::optional<bool>(false));
        EXPECT_EQ(l.tags, source->tags);
        ASSERT_TRUE(l.cached_function_item);
        EXPECT_EQ(*l.cached_function_item, cached);
    });
}

TEST_F(CollectionCopies, FaceShellSolidLoft) {
    auto f = face_of({unit_square()});
    f->basis = std::make_shared<plane>();
    check_fresh_copies<face>(*f, [&](const face& c) { EXPECT_EQ(c.basis, f->basis); });

    shell s;
    s.children = {f};
    s.closed = true;
    check_fresh_copies<shell>(
        s, [](const shell& c) { EXPECT_EQ(c.closed, std::optional<bool>(true)); });

    solid body;
    // The solid holds a copy of the shell `s`, whose only child is the face f.
    body.children = {std::make_shared<shell>(s)};
    check_fresh_copies<solid>(body, [](const solid&) {});

    loft l;
    l.children = {unit_square(), unit_square()};
    l.axis = std::make_shared<line>();
    check_fresh_copies<loft>(l, [&](const loft& c) { EXPECT_EQ(c.axis, l.axis); });
}

TEST_F(CollectionCopies, BooleanResult) {
    boolean_result source;
    source.children = {std::make_shared<plane>(), std::make_shared<plane>()};
    source.operation = boolean_result::op_subtraction;
    check_fresh_copies<boolean_result>(source, [](const boolean_result& c) {
        EXPECT_EQ(c.operation, boolean_result::op_subtraction);
    });
}

TEST(Collections, MoveCopiesTheChildrenAndMovesOwnMembers) {
    auto source = unit_square();
    source->tags = std::vector<std::string>{"a", "b", "c", "d"};
    const auto children = source->children;
    // The children vector is copied, so the source still holds the same edges, while the tags are
    // moved across with all four entries. The new loop gets its own identity.
    const loop moved(std::move(*source));
    EXPECT_EQ(moved.children, children);
    EXPECT_EQ(source->children, children);
    EXPECT_EQ(moved.tags->size(), 4u);
    EXPECT_NE(moved.identity(), source->identity());
}

TEST(Collections, EmptyCollectionHash) {
    const collection empty;
    EXPECT_EQ(empty.hash_elements(), 0u);
    // With no children hash_elements() is 0. hash() is compared with a fixed value, so any change
    // to how an empty collection hashes fails here.
    EXPECT_EQ(empty.hash(), 0xd8a14a7d525c64ffull);
}

TEST(Collections, ChildOrderMatters) {
    const auto a = std::make_shared<line>();
    const auto b = std::make_shared<circle>();
    collection ab, ba;
    ab.children = {a, b};
    ba.children = {b, a};
    EXPECT_NE(ab.hash(), ba.hash());

    boolean_result ab_result, ba_result;
    ab_result.children = ab.children;
    ba_result.children = ba.children;
    EXPECT_NE(ab_result.hash(), ba_result.hash());

    // Equal children in equal order: equal hashes whatever the identities.
    collection ab_again;
    // New line and circle objects with different identities hash the same as a and b, so the hash
    // depends on the children's content and order.
    ab_again.children = {std::make_shared<line>(), std::make_shared<circle>()};
    EXPECT_EQ(ab_again.hash(), ab.hash());
}

TEST(Collections, NullChildrenHashAsZero) {
    collection with_null;
    with_null.children = {nullptr, std::make_shared<line>()};
    collection without;
    without.children = {std::make_shared<line>()};
    // A null child still takes a place in the hash, so the two collections differ. hash() agrees
    // with calc_hash().
    EXPECT_NE(with_null.hash(), without.hash());
    EXPECT_EQ(with_null.hash(), with_null.calc_hash());
}

TEST(Collections, HashedAndUnhashedMembers) {
    const auto reference = unit_square();
    const std::size_t loop_hash = reference->calc_hash();
    const struct {
        const char* name;
        std::function<void(loop&)> change;
        bool hash_changes;
    } loop_cases[] = {
        {"external false", [](loop& l) { l.external = false; }, true},
        {"external true", [](loop& l) { l.external = true; }, true},
        {"closed false", [](loop& l) { l.closed = false; }, true},
        {"closed true", [](loop& l) { l.closed = true; }, true},
        {"tags", [](loop& l) { l.tags = std::vector<std::string>{"x"}; }, false},
        {"cached function item",
         [](loop& l) {
             l.cached_function_item = std::make_shared<piecewise_function>(
                 1.0, std::vector<std::shared_ptr<const function_item>>{}, express::base());
         },
         false},
        {"placement",
         [](loop& l) {
             l.matrix = std::make_shared<matrix4>(Vector3d(1, 0, 0), Vector3d(0, 0, 1));
         },
         false},
        {"one edge less", [](loop& l) { l.children.pop_back(); }, true},
    };
    // Each change is applied to a fresh copy of the reference loop. Flags and the edge count
    // change the hash; tags, the cached function item and the placement do not.
    for (const auto& c : loop_cases) {
        loop changed(*reference);
        c.change(changed);
        EXPECT_EQ(changed.calc_hash() != loop_hash, c.hash_changes) << c.name;
    }
    loop external_false(*reference), external_true(*reference);
    external_false.external = false;
    external_true.external = true;
    // The two flags hash differently from each other, so the hash depends on the flag's value and
    // not only on whether it is set.
    EXPECT_NE(external_false.calc_hash(), external_true.calc_hash());

    face f;
    const std::size_t bare_face = f.calc_hash();
    f.basis = std::make_shared<plane>();
    EXPECT_NE(f.calc_hash(), bare_face);

    shell s;
    const std::size_t unknown = s.calc_hash();
    s.closed = false;
    const std::size_t open = s.calc_hash();
    s.closed = true;
    EXPECT_NE(unknown, open);
    // An unset, false and true closed flag give three different shell hashes.
    EXPECT_NE(open, s.calc_hash());

    loft l;
    const std::size_t no_axis = l.calc_hash();
    l.axis = std::make_shared<line>();
    EXPECT_NE(l.calc_hash(), no_axis);

    // Kinds tell empty collections apart.
    EXPECT_NE(collection().calc_hash(), solid().calc_hash());
    EXPECT_NE(loft().calc_hash(), collection().calc_hash());
}

TEST(Collections, ReversingALoopReversesEdgeOrderAndEachEdge) {
    auto l = unit_square();
    const auto original = l->children;
    const std::size_t hash = l->hash();
    // Reversal flips the edge order and sets each edge's orientation to false. It leaves the
    // loop's own orientation unset, and hash() returns the same value afterwards.
    l->reverse();
    ASSERT_EQ(l->children.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(l->children[i], original[3 - i]);
        EXPECT_EQ(l->children[i]->orientation, std::optional<bool>(false));
    }
    EXPECT_FALSE(l->orientation);  // the loop's own members stay
    EXPECT_EQ(l->hash(), hash);
    l->reverse();
    EXPECT_EQ(l->children, original);
    // A second reversal restores the order and leaves each edge orientation at true rather than
    // unset.
    for (const auto& e : l->children) EXPECT_EQ(e->orientation, std::optional<bool>(true));
}

TEST(Collections, ReversalReachesEveryLevel) {
    auto boundary = unit_square();
    shell s;
    s.children = {face_of({boundary})};
    solid body;
    body.children = {std::make_shared<shell>(s)};
    body.reverse();
    // Reversing the solid goes down through shell, face and loop to each edge of the shared
    // boundary.
    for (const auto& e : boundary->children) EXPECT_EQ(e->orientation, std::optional<bool>(false));
}

TEST(Collections, ChildThatCannotBeReversed) {
    collection group;
    const auto first = polygon_through({pt(0, 0), pt(1, 0), pt(0, 1)});
    const auto fixed = std::make_shared<line>();
    group.children = {first, fixed};
    // The walk is expected to go in reversed order: the line, now first, throws before the loop is
    // reached, so the loop's edges keep their unset orientation.
    EXPECT_EQ(error_of<topology_error>([&] { group.reverse(); }), "Generic topology error");
    // The order was reversed; the line, now first, stopped the walk.
    EXPECT_EQ(group.children.front(), fixed);
    EXPECT_FALSE(first->children.front()->orientation);

    collection with_null;
    with_null.children = {nullptr};
    EXPECT_EQ(error_of<topology_error>([&] { with_null.reverse(); }), "Generic topology error");
}

TEST(Loop, IsPolyhedron) {
    const auto with_basis = [](std::shared_ptr<item> basis) {
        auto l = unit_square();
        l->children[2]->basis = std::move(basis);
        return l;
    };
    // An empty loop counts as a polyhedron. A line basis on an edge keeps that status; a circle or
    // B-spline basis removes it.
    EXPECT_TRUE(loop().is_polyhedron());
    EXPECT_TRUE(unit_square()->is_polyhedron());
    EXPECT_TRUE(with_basis(std::make_shared<line>())->is_polyhedron());
    EXPECT_FALSE(with_basis(std::make_shared<circle>())->is_polyhedron());
    EXPECT_FALSE(with_basis(std::make_shared<bspline_curve>())->is_polyhedron());
}

TEST(Loop, LinearEdgeCurves) {
    auto l = polygon_through({pt(1, 1, 1), pt(3, 1, 1), pt(3, 4, 1)});
    const auto arc = std::make_shared<circle>();
    const auto existing_line = std::make_shared<line>();
    l->children[1]->basis = arc;
    auto parameter_edge = std::make_shared<edge>();
    parameter_edge->start = 0.0;
    parameter_edge->end = pt(0, 0, 0);
    auto lined_edge = std::make_shared<edge>(pt(0, 0, 0), pt(0, 0, 1));
    lined_edge->basis = existing_line;
    l->children.push_back(parameter_edge);
    l->children.push_back(lined_edge);

    // Lines are expected only on edges with point ends and no basis. The arc, the
    // parameter-started edge and the existing line stay as they were.
    l->calculate_linear_edge_curves();
    const auto& first_basis = l->children[0]->basis;
    ASSERT_TRUE(first_basis);
    ASSERT_EQ(first_basis->kind(), kinds::line);
    const auto& placement = *static_cast<const line&>(*first_basis).matrix;
    EXPECT_EQ(placement.translation_part(), Vector3d(1, 1, 1));
    // Column 2 of the placement is the edge direction: (3, 1, 1) − (1, 1, 1) = (2, 0, 0),
    // normalised to (1, 0, 0).
    EXPECT_EQ(Vector3d(placement.ccomponents().col(2).head<3>()), Vector3d(1, 0, 0));
    EXPECT_EQ(l->children[1]->basis, arc);
    EXPECT_EQ(l->children[2]->basis->kind(), kinds::line);  // the closing edge
    EXPECT_FALSE(parameter_edge->basis);
    EXPECT_EQ(lined_edge->basis, existing_line);
    // The arc on edge 1 still makes the loop a non-polyhedron after lines are added elsewhere.
    EXPECT_FALSE(l->is_polyhedron());

    // Removal drops every line basis, including one that was set before the calculation, and keeps
    // the arc.
    l->remove_linear_edge_curves();
    EXPECT_FALSE(l->children[0]->basis);
    EXPECT_FALSE(l->children[2]->basis);
    EXPECT_FALSE(lined_edge->basis);  // also a line that was there before
    EXPECT_EQ(l->children[1]->basis, arc);
}

TEST(Centroid, OfLoopsAndShells) {
    const auto c = unit_square()->centroid();
    EXPECT_EQ(c->ccomponents(), Vector3d(0.5, 0.5, 0));

    // Only point ends count; a point without value is the origin.
    loop mixed;
    auto parameter_end = std::make_shared<edge>();
    parameter_end->start = pt(4, 4, 4);
    parameter_end->end = 2.0;
    mixed.children = {parameter_end,
                      std::make_shared<edge>(std::make_shared<point3>(), pt(2, 2, 2))};
    // The point ends are (4, 4, 4), the default point at the origin and (2, 2, 2); the end given
    // as 2.0 is skipped. Their mean is (2, 2, 2).
    EXPECT_EQ(mixed.centroid()->ccomponents(), Vector3d(2, 2, 2));

    // The mean of the points, not a sum per face: a triangle and a square.
    shell s;
    s.children = {face_of({polygon_through({pt(0, 0, 0), pt(3, 0, 0), pt(0, 3, 0)})}),
                  face_of({polygon_through({pt(0, 0, 6), pt(6, 0, 6), pt(6, 6, 6), pt(0, 6, 6)})})};
    // Each edge adds both its start and its end, so each corner counts twice. The triangle's
    // corners sum to (3, 3, 0) and the square's to (12, 12, 24), giving 14 points in all.
    const Vector3d expected = (Vector3d(3, 3, 0) * 2 + Vector3d(12, 12, 24) * 2) / 14.0;
    EXPECT_TRUE(s.centroid()->ccomponents().isApprox(expected)) << s.centroid()->ccomponents();
}

TEST(Centroid, WithoutPointEndsIsNaN) {
    loop parameters_only;
    auto e = std::make_shared<edge>();
    e->start = 0.0;
    parameters_only.children = {e};
    shell empty_shell;
    empty_shell.children = {std::make_shared<face>()};
    // An empty loop, a loop of parameter ends only, a shell of an empty face and an empty shell
    // all have no point ends, so each mean is expected to come out as NaN in every component.
    for (const auto& centroid : {loop().centroid(), parameters_only.centroid(),
                                 empty_shell.centroid(), shell().centroid()}) {
        ASSERT_TRUE(*centroid);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(centroid->ccomponents()[i]));
    }
}

}  // namespace
