/*
 * Tests the blending of two loop sections into one loop at a parameter t. Each section gets its
 * own axes, and an offset is added once. Edges that are equal in both loops are carried as copies
 * whose placement is the entrywise blend of the two section placements. Every other pair of edges
 * is sampled into straight segments whose points are blended. The file also checks cross_section
 * ordering and defaults, plain entrywise interpolation, and the error texts that reject loops
 * which do not correspond. The fixture supplies default settings, identity axes and a zero offset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>
#include <vector>

#include <Eigen/Core>

#include "geometry/taxonomy/loft_interpolation.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/lofts.h"
#include "korvane/geometry/taxonomy/style.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/loft_fixtures.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::test::lofts;
using Eigen::Matrix3d;
using Eigen::Matrix4d;
using Eigen::Vector3d;
using korvane::geom::interpolate_entrywise;
using korvane::geom::interpolate_loft_sections;
using korvane::geom::settings;
using korvane::geom::taxonomy::edge;
using korvane::geom::taxonomy::matrix4;
using korvane::test::at;
using korvane::test::error_of;
using korvane::test::pi;
using korvane::test::pt;
using korvane::test::translation;

// Quarter turn about z, given row by row: (1, 0, 0) goes to (0, 1, 0) and (0, 1, 0) goes to (-1,
// 0, 0).
Matrix3d quarter_turn() {
    Matrix3d q;
    q << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    return q;
}

// The edges of a result, each from its start to its end.
std::vector<std::pair<Vector3d, Vector3d>> ends_of(const loop& l) {
    std::vector<std::pair<Vector3d, Vector3d>> result;
    for (const auto& e : l.children) result.emplace_back(at(e->start), at(e->end));
    return result;
}

// A circle arc edge between two parameters: a carried copy keeps the arc as
// its basis, a sampled pair becomes straight edges.
std::shared_ptr<edge> arc_edge(double radius) {
    auto e = std::make_shared<edge>();
    e->basis = korvane::test::circle_of(radius);
    e->start = 0.0;
    e->end = pi / 2;
    return e;
}

// Sections sort by position alone, since every profile here is null.
TEST(CrossSection, SortsByPositionAndStartsEmpty) {
    std::vector<cross_section> sections{section_at(3, nullptr), section_at(1, nullptr),
                                        section_at(2, nullptr)};
    std::sort(sections.begin(), sections.end());
    std::vector<double> positions;
    for (const auto& s : sections) positions.push_back(s.position);
    EXPECT_EQ(positions, (std::vector<double>{1, 2, 3}));

    const cross_section fresh;
    EXPECT_EQ(fresh.profile, nullptr);
    EXPECT_FALSE(fresh.axes);
    EXPECT_FALSE(fresh.ref_direction);
    // Defined values rather than whatever the memory held.
    EXPECT_EQ(fresh.position, 0.0);
    EXPECT_EQ(fresh.offset, Vector3d::Zero());
    // Equal sections compare false both ways, as a strict ordering for std::sort must.
    EXPECT_FALSE(cross_section() < cross_section());
}

// A copy holds the same profile pointer and its own copy of the optional axes.
TEST(CrossSection, CopiesShareTheProfile) {
    cross_section s = section_at(1, square(1));
    s.axes = Matrix3d::Identity();
    const cross_section copy = s;
    EXPECT_EQ(copy.profile, s.profile);
    EXPECT_EQ(*copy.axes, Matrix3d::Identity());
}

// The blend is a + t (b - a) on every entry. At t = 0.5 the translation (4, 8, 12) halves to (2,
// 4, 6), and column 0 goes from (1, 0, 0) and (0, 1, 0) to (0.5, 0.5, 0), whose norm is sqrt(0.5).
TEST(EntrywiseInterpolation, BlendsEveryCoefficientWithoutMakingRotationsOrthonormal) {
    Matrix4d a = Matrix4d::Identity();
    Matrix4d b = Matrix4d::Identity();
    b.topLeftCorner<3, 3>() = quarter_turn();
    b.col(3).head<3>() = Vector3d(4, 8, 12);
    EXPECT_EQ(interpolate_entrywise(a, b, 0.0), a);
    EXPECT_EQ(interpolate_entrywise(a, b, 1.0), b);
    const Matrix4d half = interpolate_entrywise(a, b, 0.5);
    EXPECT_EQ(half.col(3).head<3>(), Vector3d(2, 4, 6));
    // Halfway between two rotations the axes are shorter than 1.
    EXPECT_NEAR(half.col(0).head<3>().norm(), std::sqrt(0.5), 1e-15);
    // Per coordinate: 1 + 0.25 (3 - 1) = 1.5, 2 stays 2, and 3 + 0.25 (1 - 3) = 2.5.
    EXPECT_EQ(interpolate_entrywise(Vector3d(1, 2, 3), Vector3d(3, 2, 1), 0.25),
              Vector3d(1.5, 2, 2.5));
}

// Default settings, with identity axes and no offset for tests that do not move the sections.
class LoftInterpolation : public ::testing::Test {
  protected:
    settings s;
    const Matrix3d identity = Matrix3d::Identity();
    const Vector3d no_offset = Vector3d::Zero();
};

// Both loops hold the same first edge object. Their second edges differ and each asks for 2
// segments, so the result has 1 + 2 edges.
TEST_F(LoftInterpolation, AtTheEarlierSectionSampledEdgesReproduceItsPoints) {
    auto shared = std::make_shared<edge>(pt(0, 0), pt(1, 0));
    auto a = std::make_shared<loop>();
    a->children = {shared, std::make_shared<edge>(pt(1, 0), pt(1, 1))};
    a->children[1]->segment_count = 2;
    auto b = std::make_shared<loop>();
    b->children = {shared, std::make_shared<edge>(pt(1, 0), pt(3, 3))};
    b->children[1]->segment_count = 2;

    // At t = 0 the sampled points must equal a's, so (1, 0) to (1, 1) splits at its midpoint (1,
    // 0.5).
    const auto result = interpolate_loft_sections(a, b, identity, identity, no_offset, 0.0, s);
    ASSERT_EQ(result->children.size(), 3u);
    // The edge both loops hold is copied with an identity placement.
    const auto& copied = result->children[0];
    EXPECT_NE(copied, shared);
    EXPECT_EQ(copied->start, shared->start);
    ASSERT_TRUE(copied->matrix);
    EXPECT_EQ(copied->matrix->ccomponents(), Matrix4d::Identity());
    // The other pair becomes straight segments through a's points, exactly.
    EXPECT_EQ(ends_of(*result)[1], std::make_pair(Vector3d(1, 0, 0), Vector3d(1, 0.5, 0)));
    EXPECT_EQ(ends_of(*result)[2], std::make_pair(Vector3d(1, 0.5, 0), Vector3d(1, 1, 0)));
}

// Here both loops hold distinct but equal arcs. They are carried rather than sampled, so each
// keeps its basis and its own matrix.
TEST_F(LoftInterpolation, EqualEdgesAreCarriedRigidlyWithTheirOwnPlacement) {
    // Equal items in both loops (distinct objects): arcs, which are carried,
    // never sampled.
    auto a = std::make_shared<loop>();
    a->children = {arc_edge(2), arc_edge(3)};
    a->children[1]->matrix = translation(0, 0, 7);
    auto b = std::make_shared<loop>();
    b->children = {arc_edge(2), arc_edge(3)};
    b->children[1]->matrix = translation(0, 0, 7);
    a->matrix = translation(1, 0, 0);
    b->matrix = translation(3, 0, 0);
    const Vector3d offset(0, 10, 0);

    // a is turned a quarter turn and b is left unturned, blended halfway with an offset of 10
    // along y.
    const auto result = interpolate_loft_sections(a, b, quarter_turn(), identity, offset, 0.5, s);
    ASSERT_EQ(result->children.size(), 2u);
    Matrix4d ca = Matrix4d::Identity();
    ca.topLeftCorner<3, 3>() = quarter_turn();
    ca = ca * a->matrix->ccomponents();
    // The expected placement is the turned a placement blended entrywise with b's placement, with
    // the offset added to the translation only.
    Matrix4d blend = interpolate_entrywise(ca, b->matrix->ccomponents(), 0.5);
    blend.col(3).head<3>() += offset;
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const auto& e = result->children[k];
        EXPECT_EQ(e->basis, a->children[k]->basis);
        EXPECT_EQ(std::get<double>(e->end), pi / 2);
        // The second arc's own translation along z is applied after the blend, so it is not scaled
        // by t.
        const Matrix4d own = k == 1 ? translation(0, 0, 7)->ccomponents() : Matrix4d::Identity();
        EXPECT_TRUE(e->matrix->ccomponents().isApprox(blend * own, 1e-15));
    }
    // The offset acts once: the first copy stands halfway between a's turned
    // origin (0, 1, 0) and b's (3, 0, 0), plus the offset.
    EXPECT_EQ(result->children[0]->matrix->translation_part(), Vector3d(1.5, 10.5, 0));
}

// Straight edges differ between the sections, so their end points are moved by each section's
// transform and then blended.
TEST_F(LoftInterpolation, SampledPointsBlendBothTransformsAndAddTheOffsetOnce) {
    auto a = open_polygon({{0, 0, 0}, {2, 0, 0}});
    auto b = open_polygon({{0, 0, 0}, {4, 0, 0}});
    a->matrix = translation(1, 0, 0);
    b->matrix = translation(3, 0, 0);
    const Vector3d offset(0, 0, 5);

    const auto result = interpolate_loft_sections(a, b, quarter_turn(), identity, offset, 0.5, s);
    ASSERT_EQ(result->children.size(), 1u);
    // a: turned (0, 1) and (0, 3) after its move; b: (3, 0) and (7, 0).
    EXPECT_EQ(ends_of(*result)[0], std::make_pair(Vector3d(1.5, 0.5, 5), Vector3d(3.5, 1.5, 5)));
    const auto& segment = *result->children[0];
    // A sampled segment is a bare straight edge: one segment, no basis curve, no matrix.
    EXPECT_EQ(segment.segment_count, 1);
    EXPECT_FALSE(segment.basis);
    EXPECT_FALSE(segment.matrix);
}

// The two quarter arcs differ in radius and each asks for 4 segments, so the pair is sampled at 5
// matching parameters.
TEST_F(LoftInterpolation, ArcsThatDifferAreSampledPointForPoint) {
    auto a = std::make_shared<loop>();
    a->children = {arc_edge(1)};
    auto b = std::make_shared<loop>();
    b->children = {arc_edge(3)};
    a->children[0]->segment_count = 4;
    b->children[0]->segment_count = 4;
    const auto result = interpolate_loft_sections(a, b, identity, identity, no_offset, 0.5, s);
    ASSERT_EQ(result->children.size(), 4u);
    // Halfway between the quarter arcs of radius 1 and 3: points at radius 2,
    // an eighth of a turn apart.
    for (std::size_t k = 0; k < 4; ++k) {
        // Segment k ends (k + 1) quarters of the way along the quarter turn, at angle (k + 1) pi /
        // 8, so k = 0 ends at pi / 8 and k = 3 at pi / 2.
        const double angle = pi / 8 * static_cast<double>(k + 1);
        EXPECT_LT((at(result->children[k]->end) - 2 * Vector3d(std::cos(angle), std::sin(angle), 0))
                      .norm(),
                  1e-14)
            << k;
        EXPECT_FALSE(result->children[k]->basis);
    }
}

// Three segments at t = 1 follow b's edge from 0 to 6, and each segment's end is the next
// segment's start object.
TEST_F(LoftInterpolation, SampledChainsShareTheirPointObjects) {
    auto a = open_polygon({{0, 0, 0}, {3, 0, 0}});
    auto b = open_polygon({{0, 0, 0}, {6, 0, 0}});
    a->children[0]->segment_count = 3;
    b->children[0]->segment_count = 3;
    const auto result = interpolate_loft_sections(a, b, identity, identity, no_offset, 1.0, s);
    ASSERT_EQ(result->children.size(), 3u);
    for (std::size_t k = 1; k < 3; ++k) {
        EXPECT_EQ(std::get<std::shared_ptr<point3>>(result->children[k - 1]->end),
                  std::get<std::shared_ptr<point3>>(result->children[k]->start));
    }
    EXPECT_EQ(at(result->children[2]->end), Vector3d(6, 0, 0));
}

// Two empty loops yield a new, empty loop that keeps a's flags, tags, instance and style. a's
// matrix and cache are not taken over.
TEST_F(LoftInterpolation, AnEmptyPairKeepsTheEarlierLoopsFlagsButNotItsPlacementOrCache) {
    // The record from the test schema gives a an instance to compare against.
    const auto schema = korvane::test::build_test_schema("LoftInterpolationFlags");
    const auto record = korvane::test::make_record(*schema->declaration_by_name("IfcWall"), 3);
    auto a = std::make_shared<loop>();
    a->external = false;
    a->closed = true;
    a->tags = std::vector<std::string>{"A"};
    a->instance = express::base(record);
    a->surface_style = std::make_shared<korvane::geom::taxonomy::style>("brick");
    a->orientation = false;
    a->matrix = translation(1, 2, 3);
    a->cached_function_item = std::shared_ptr<korvane::geom::taxonomy::function_item>(
        std::const_pointer_cast<korvane::geom::taxonomy::function_item>(
            korvane::test::alignment::straight(1)));
    auto b = std::make_shared<loop>();

    const auto result = interpolate_loft_sections(a, b, identity, identity, no_offset, 0.5, s);
    EXPECT_NE(result, a);
    EXPECT_TRUE(result->children.empty());
    EXPECT_EQ(result->external, false);
    EXPECT_EQ(result->closed, true);
    EXPECT_EQ(result->tags, a->tags);
    EXPECT_TRUE(result->instance == a->instance);
    EXPECT_EQ(result->surface_style, a->surface_style);
    EXPECT_EQ(result->orientation, false);
    EXPECT_FALSE(result->matrix);
    // The cached function item described a's edges, not the new ones.
    EXPECT_FALSE(result->cached_function_item);
    EXPECT_TRUE(a->cached_function_item);
}

// Each case's error text is compared whole.
TEST_F(LoftInterpolation, MismatchesAreRefused) {
    const struct {
        const char* name;
        std::shared_ptr<loop> a;
        std::shared_ptr<loop> b;
        std::string error;
    } cases[] = {
        // Decided before any edge is looked at.
        {"edge counts", closed_polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
         open_polygon({{0, 0, 0}, {1, 0, 0}}),
         "Loft interpolation requires corresponding edge counts"},
        {"sampling counts at the second edge", open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}),
         open_polygon({{0, 0, 0}, {1, 0, 0}, {2, 2, 0}}),
         "Loft edge sampling counts differ at edge 2"},
        {"an uncomparable item", open_polygon({{0, 0, 0}, {1, 0, 0}}),
         open_polygon({{0, 0, 0}, {1, 0, 0}}), "not implemented"},
    };
    // Putting an arc into a makes its first edge unlike b's, yet the count error is still the one
    // thrown.
    cases[0].a->children[0] = arc_edge(1);
    // a's second edge asks for 2 segments against b's default. The message counts edges from 1, so
    // index 1 is reported as edge 2.
    cases[1].a->children[1]->segment_count = 2;
    // Two offset curves cannot be ordered, so the pair cannot be compared.
    for (auto* l : {cases[2].a.get(), cases[2].b.get()}) {
        l->children[0]->basis = std::make_shared<korvane::geom::taxonomy::offset_curve>();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] {
                      interpolate_loft_sections(c.a, c.b, identity, identity, no_offset, 0.5, s);
                  }),
                  c.error);
    }
}

}  // namespace
