/*
 * Tests how loft sections are computed along a straight directrix. The fixture's bench holds a
 * list of cross sections, each a position with a profile and optional offset, axes and reference
 * direction, plus a warning log. Each test fills bench.sections and then calls bench.at(u) for the
 * section item at position u. The checks cover four things: a copy made exactly at the first
 * section, blending between neighbouring profiles, warnings and errors for profiles that do not
 * correspond, and how the profile, face and section-axes placements combine. A last free test
 * checks section_frame on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "geometry/taxonomy/loft_section.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/lofts.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/parse/schema.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/loft_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::test::lofts;
using Eigen::Matrix3d;
using Eigen::Matrix4d;
using Eigen::Vector3d;
using korvane::geom::section_frame;
using korvane::geom::section_points;
using korvane::test::error_of;
using korvane::test::translation;
using std::nullopt;

// Each 3-vector is one 3x1 block, so the comma initializer lays x, y and z side by side as the
// first, second and third columns.
Matrix3d columns(const Vector3d& x, const Vector3d& y, const Vector3d& z) {
    Matrix3d m;
    m << x, y, z;
    return m;
}

// The one polyline of a section.
polyline points_of(const std::shared_ptr<geom_item>& section) {
    // A profile holding one loop should yield one polyline. Returning an empty polyline on failure
    // keeps lines[0] from reading past an empty vector after the expectation has already recorded
    // the failure.
    const auto lines = section_points(section);
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? polyline{} : lines[0];
}

// Gives the loop five distinct tags, so tag matching can be tested against an untagged square or
// one with a duplicated tag.
std::shared_ptr<loop> tagged_square(double side) {
    auto l = square(side);
    l->tags = std::vector<std::string>{"A", "B", "C", "D", "E"};
    return l;
}

// gtest builds a fresh fixture for each test, so sections and log lines never carry over between
// tests.
class LoftSection : public ::testing::Test {
  protected:
    section_bench bench;
};

TEST_F(LoftSection, AtTheFirstSectionACopyOfItsProfileIsPlacedAndTheProfileIsLeftAlone) {
    const auto schema = korvane::test::build_test_schema("LoftSectionCopy");
    auto profile = square(2);
    profile->matrix = translation(1, 1, 0);
    profile->instance =
        express::base(korvane::test::make_record(*schema->declaration_by_name("IfcWall"), 4));
    profile->surface_style = std::make_shared<korvane::geom::taxonomy::style>("stone");
    profile->orientation = true;
    const auto placement_hash = profile->matrix->hash();
    bench.sections = {section_at(0, profile), section_at(10, square(4))};

    const auto result = bench.at(0);
    ASSERT_TRUE(result);
    EXPECT_NE(result, profile);
    // The copy gets its own placement object, so placing it at the section cannot write through to
    // the profile's matrix; the checks at the end of this test confirm that.
    EXPECT_NE(result->matrix, profile->matrix);
    EXPECT_EQ(std::static_pointer_cast<loop>(result)->children, profile->children);
    // The expected points are the side-2 square shifted by the profile's own (1, 1, 0) and then
    // placed at position 0.
    expect_polyline_near(points_of(result),
                         on_straight(0, moved(ring(square_corners(2)), Vector3d(1, 1, 0))));
    EXPECT_TRUE(result->instance == profile->instance);
    EXPECT_EQ(result->surface_style, profile->surface_style);
    EXPECT_EQ(result->orientation, true);
    // The profile's own placement keeps its value and hash; the copy's hash
    // follows its new value.
    EXPECT_EQ(profile->matrix->ccomponents(), translation(1, 1, 0)->ccomponents());
    EXPECT_EQ(profile->matrix->hash(), placement_hash);
    EXPECT_EQ(result->matrix->hash(), result->matrix->calc_hash());
}

TEST_F(LoftSection, BetweenSectionsProfilesBlendAndEachLaterSectionIsReachedByBlending) {
    bench.sections = {section_at(0, square(1)), section_at(10, square(2)),
                      section_at(20, square(3))};
    const struct {
        double u;
        double side;
        std::size_t owner;  // the section whose profile must not be shared
    } cases[] = {{5, 1.5, 0}, {10, 2, 1}, {15, 2.5, 1}, {20, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.u);
        const auto result = bench.at(c.u);
        ASSERT_TRUE(result);
        const auto& owner = std::static_pointer_cast<loop>(bench.sections[c.owner].profile);
        EXPECT_NE(std::static_pointer_cast<loop>(result)->children.at(0), owner->children[0]);
        expect_polyline_near(points_of(result), on_straight(c.u, ring(square_corners(c.side))));
    }
}

TEST_F(LoftSection, AnOffsetBlendsEvenAtTheSectionItself) {
    bench.sections = {section_at(0, square(2)), section_at(10, square(2))};
    // Only the first section is offset. Its offset therefore applies in full at u = 0 and fades
    // linearly: at u = 5 it gives 0.5 * 0.5 = 0.25 in x.
    bench.sections[0].offset = Vector3d(0.5, 0, 0);
    const auto result = bench.at(0);
    expect_polyline_near(points_of(result),
                         on_straight(0, moved(ring(square_corners(2)), Vector3d(0.5, 0, 0))));
    expect_polyline_near(points_of(bench.at(5)),
                         on_straight(5, moved(ring(square_corners(2)), Vector3d(0.25, 0, 0))));
}

TEST_F(LoftSection, SectionsAtOnePositionGiveTheLaterProfile) {
    bench.sections = {section_at(0, square(1)), section_at(0, square(2)),
                      section_at(10, square(3))};
    // Two sections share position 0, and the later one, side 2, wins rather than the side-1
    // square.
    expect_polyline_near(points_of(bench.at(0)), on_straight(0, ring(square_corners(2))));
    // The case also holds when no section lies after the shared position.
    bench.sections = {section_at(5, square(1)), section_at(5, square(2))};
    expect_polyline_near(points_of(bench.at(5)), on_straight(5, ring(square_corners(2))));
}

TEST_F(LoftSection, ProfilesThatDoNotCorrespondAreWarnedAndGiveNoSection) {
    auto closed = square(1);
    closed->closed = true;
    const struct {
        const char* name;
        std::shared_ptr<geom_item> a;
        std::shared_ptr<geom_item> b;
        std::string line;
    } cases[] = {
        {"faces of 2 and 3 loops", face_of({square(4), square(1)}),
         face_of({square(4), square(1), square(1, 1, 1)}),
         "warning GEO041: Mismatching number of face boundaries: 2 vs 3"},
        {"closed true against unset", closed, square(1),
         "warning GEO043: Mismatching closed property on loops"},
        {"closed false against true, in a face's second loop", face_of({square(4), square(1)}),
         face_of({square(4), closed}), "warning GEO043: Mismatching closed property on loops"},
        {"tags on one side", tagged_square(1), square(2),
         "warning GEO044: Mismatching availability tags on loops"},
        {"a tag problem", tagged_square(1),
         [] {
             auto l = tagged_square(2);
             // Tag index 1 becomes "A", so "A" appears twice in one profile. That is reported as a
             // duplicate, ahead of any comparison with the other profile.
             l->tags->at(1) = "A";
             return l;
         }(),
         "warning GEO046: Duplicate tag 'A' on loft profile"},
    };
    // Runs after the array is built: case 2's first face gets a second loop with closed false,
    // while its partner face's second loop is the shared closed-true square.
    std::static_pointer_cast<loop>(std::static_pointer_cast<face>(cases[2].a)->children[1])
        ->closed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared so that each case is checked for exactly its own single warning line.
        bench.log.get().clear();
        bench.sections = {section_at(0, c.a), section_at(10, c.b)};
        // A mismatch gives no section at all, not a partial one.
        EXPECT_EQ(bench.at(5), nullptr);
        EXPECT_EQ(bench.log.lines(), std::vector<std::string>{c.line});
    }
}

TEST_F(LoftSection, ProfilesMustBeCorrespondingFacesOrLoops) {
    const std::string incompatible =
        "Incompatible loft section types: expected corresponding faces or loops";
    const struct {
        const char* name;
        std::shared_ptr<geom_item> a;
        std::shared_ptr<geom_item> b;
        double u;
        std::string error;
    } cases[] = {
        {"face then loop", face_of({square(1)}), square(1), 5, incompatible},
        {"loop then face", square(1), face_of({square(1)}), 5, incompatible},
        {"no profile, blended", nullptr, square(1), 5, incompatible},
        {"no profile, copied", nullptr, square(1), 0, incompatible},
        {"a face holding no loop", face_of({nullptr}), face_of({square(1)}), 5,
         "Loft profile holds a null item"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bench.sections = {section_at(0, c.a), section_at(10, c.b)};
        // These failures surface as thrown errors whose message error_of captures, unlike the
        // mismatches above, which only warn.
        EXPECT_EQ(error_of([&] { bench.at(c.u); }), c.error);
    }
}

// Sections at 0 and 10 of squares of side 2 and 4, each profile placed by
// (1, 2, 0), in the four ways a profile can hold its loop.
std::vector<std::pair<const char*, cross_section>> placed_profiles(double position, double side) {
    // Puts the (1, 2, 0) placement on the loop itself. The face variants then carry it on their
    // inner loop and set no face matrix here.
    auto loop_placed = [&](std::shared_ptr<loop> l) {
        l->matrix = translation(1, 2, 0);
        return l;
    };
    auto in_face = [&](std::shared_ptr<loop> l) {
        auto f = face_of({loop_placed(std::move(l))});
        return f;
    };
    return {{"loop", section_at(position, loop_placed(square(side)))},
            {"tagged loop", section_at(position, loop_placed(tagged_square(side)))},
            {"face", section_at(position, in_face(square(side)))},
            {"tagged face loop", section_at(position, in_face(tagged_square(side)))}};
}

TEST_F(LoftSection, AProfilesOwnPlacementActsOnce) {
    const auto earlier = placed_profiles(0, 2);
    const auto later = placed_profiles(10, 4);
    for (std::size_t k = 0; k < earlier.size(); ++k) {
        SCOPED_TRACE(earlier[k].first);
        bench.sections = {earlier[k].second, later[k].second};
        for (const double u : {0.0, 5.0, 10.0}) {
            SCOPED_TRACE(u);
            // The side runs from 2 at u = 0 to 4 at u = 10, so u = 5 gives 3. The expected shift
            // is a single (1, 2, 0), never doubled by a copy and then a blend.
            const double side = 2 + u / 5;
            expect_polyline_near(
                points_of(bench.at(u)),
                on_straight(u, moved(ring(square_corners(side)), Vector3d(1, 2, 0))));
        }
    }
}

TEST_F(LoftSection, AFacesPlacementBlendsAndActsAfterItsLoops) {
    auto a = face_of({square(2)});
    auto b = face_of({square(2)});
    a->matrix = translation(0, 0, 0);
    // The face placements differ by 4 in x and are blended, giving 2 at u = 5. Each loop adds its
    // own (0, 1, 0) on top, for a total of (2, 1, 0).
    b->matrix = translation(4, 0, 0);
    a->children[0]->matrix = translation(0, 1, 0);
    b->children[0]->matrix = translation(0, 1, 0);
    bench.sections = {section_at(0, a), section_at(10, b)};
    const auto result = bench.at(5);
    expect_polyline_near(points_of(result),
                         on_straight(5, moved(ring(square_corners(2)), Vector3d(2, 1, 0))));
    // Blending faces gives back a face, not a bare loop.
    EXPECT_EQ(result->kind(), korvane::geom::taxonomy::kinds::face);
}

TEST_F(LoftSection, SectionAxesTurnTheProfileAboutTheThirdAxis) {
    // On the straight directrix the default frame puts profile x along +y;
    // a reference direction +y puts the normal there and profile x along -x.
    const Vector3d ref(0, 1, 0);
    // f takes profile x to +y, profile y to +z and the normal to +x. g takes profile x to -x and
    // puts the normal along +y.
    const Matrix3d f = columns({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    const Matrix3d g = columns({-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    const polyline corners = ring(square_corners(2));
    const auto world = [&](double u, const Matrix3d& frame) {
        polyline result;
        // Each corner is turned by the frame and then moved to the directrix point (u, 0, 0).
        for (const auto& p : corners) result.push_back(Vector3d(u, 0, 0) + frame * p);
        return result;
    };

    // Equal axes: the final frame takes A's reference direction.
    bench.sections = {section_at(0, square(2)), section_at(10, square(2))};
    for (auto& s : bench.sections) {
        s.axes = Matrix3d::Identity();
        s.ref_direction = ref;
    }
    for (const double u : {0.0, 5.0, 10.0}) {
        SCOPED_TRACE(u);
        expect_polyline_near(points_of(bench.at(u)), world(u, g));
    }

    // Different axes: the frame drops the reference direction and each
    // profile's rotation carries its own, so the profile turns along the way.
    bench.sections[1].axes->col(0) = Vector3d(2, 0, 0);
    bench.sections[1].ref_direction.reset();
    expect_polyline_near(points_of(bench.at(0)), world(0, g));
    expect_polyline_near(points_of(bench.at(10)), world(10, f));
    polyline halfway;
    // The midpoint expectation averages the two rotated corner sets, not a rotation by an averaged
    // frame.
    for (const auto& p : corners) halfway.push_back(Vector3d(5, 0, 0) + (f * p + g * p) / 2);
    expect_polyline_near(points_of(bench.at(5)), halfway);
}

TEST(SectionFrame, FollowsTheDirectrixOrTheSectionAxes) {
    // A directrix placement with unnormalised axes: first along +y (2), second
    // along -x (3), third along +z (0.5).
    Matrix4d m = Matrix4d::Identity();
    // The translation column (7, 8, 9) never shows in the expected frames; only the normalised
    // directions of the 3x3 part matter.
    m.topLeftCorner<3, 3>() = columns({0, 2, 0}, {-3, 0, 0}, {0, 0, 0.5});
    m.col(3).head<3>() = Vector3d(7, 8, 9);
    Matrix3d tilted = Matrix3d::Identity();
    tilted.col(2) = Vector3d(0, 0, 4);
    const struct {
        const char* name;
        std::optional<Matrix3d> axes;
        std::optional<Vector3d> ref;
        Matrix3d expected;
    } cases[] = {
        {"no axes: second, third, first column", nullopt, Vector3d(1, 0, 0),
         columns({-1, 0, 0}, {0, 0, 1}, {0, 1, 0})},
        {"axes without reference: the first column", tilted, nullopt,
         columns({-1, 0, 0}, {0, 0, 1}, {0, 1, 0})},
        {"axes and reference", tilted, Vector3d(3, 0, 0), columns({0, 1, 0}, {0, 0, 1}, {1, 0, 0})},
        {"reference along the third axis: the second column made perpendicular", tilted,
         Vector3d(0, 0, 2), columns({-1, 0, 0}, {0, 0, 1}, {0, 1, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A tolerance of 1e-15 means normalisation must be essentially exact. On failure the
        // computed matrix is streamed for inspection.
        EXPECT_TRUE(section_frame(c.axes, c.ref, m).isApprox(c.expected, 1e-15))
            << section_frame(c.axes, c.ref, m);
    }
    // Zero columns stay zero rather than becoming NaN.
    EXPECT_EQ(section_frame(nullopt, nullopt, Matrix4d::Zero()), Matrix3d::Zero());
}

}  // namespace
