/*
 * Checks make_loft, which turns cross sections placed at positions along a directrix function item
 * into a loft of placed sections, or returns nullptr and logs a warning when it cannot. Positions
 * are checked for finiteness and clamped to the directrix domain, and the caller's vector is left
 * untouched. Sections stand at the clamped ends, at given positions and at directrix breakpoints;
 * along arcs, intervals are halved until the deflection settings hold, and profiles are blended
 * between the given ones. The MakeLoft fixture keeps settings and a stored log, and its loft_of
 * forwards to make_loft with a straight directrix of length 10 by default.
 * adopt_compatible_profiles and section_points are checked at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "geometry/taxonomy/loft_section.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/lofts.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/parse/schema.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/loft_fixtures.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/geometry/taxonomy/polyhedron_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::test::lofts;
namespace alignment = korvane::test::alignment;
using Eigen::Matrix3d;
using Eigen::Vector3d;
using korvane::geom::make_loft;
using korvane::geom::section_points;
using korvane::geom::settings;
using korvane::geom::taxonomy::function_item;
using korvane::geom::taxonomy::loft;
using korvane::test::error_of;
using korvane::test::inf;
using korvane::test::nan;
using korvane::test::pi;
using korvane::test::stored_log;
using korvane::test::translation;

// A function item of a kind that has no evaluation.
struct unevaluable_function : function_item {
    // The domain runs from 0 to 10 to cover the positions; evaluating this item fails with
    // "Function item not initialized", as the error table shows.
    double start() const override { return 0; }
    double end() const override { return 10; }
    korvane::geom::taxonomy::item* clone_() const override {
        return new unevaluable_function(*this);
    }
};

std::shared_ptr<function_item> arc_directrix(double length, double radius) {
    // alignment::arc returns a pointer to const, while make_loft takes a mutable one.
    return std::const_pointer_cast<function_item>(alignment::arc(length, radius));
}

// The origin of every section of a loft on the straight directrix: its
// distance along the directrix.
std::vector<double> distances_of(const loft& l) {
    std::vector<double> result;
    for (const auto& section : l.children)
        result.push_back(section->matrix->translation_part().x());
    return result;
}

class MakeLoft : public ::testing::Test {
  protected:
    void SetUp() override { alignment::store_root_log(); }

    std::shared_ptr<loft> loft_of(std::vector<cross_section> sections,
                                  std::shared_ptr<function_item> directrix = straight_directrix(10),
                                  express::base instance = express::base()) {
        // make_loft writes its warnings into log.get(), and the tests read them back through
        // log.lines().
        return make_loft(s, instance, directrix, sections, log.get());
    }

    settings s;
    stored_log log;
};

TEST_F(MakeLoft, NeedsTwoCrossSectionsEvenWithoutDirectrix) {
    // Both 0 and 1 sections are refused, even when there is no directrix to place them on.
    for (std::size_t count : {0, 1}) {
        std::vector<cross_section> sections(count, section_at(0, square(1)));
        EXPECT_EQ(error_of([&] { loft_of(sections, nullptr); }),
                  "Loft requires at least two cross sections");
    }
}

TEST_F(MakeLoft, WithoutDirectrixTheLoftHasNoSections) {
    // Two valid sections without a directrix give a loft with no sections and no axis, not
    // nullptr.
    const auto result = loft_of({section_at(0, square(1)), section_at(1, square(2))}, nullptr);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->children.empty());
    EXPECT_FALSE(result->axis);
}

TEST_F(MakeLoft, AnEmptyRangeIsWarnedWithTheUnclampedPositions) {
    const auto schema = korvane::test::build_test_schema("MakeLoftEmptyRange");
    const auto record = korvane::test::make_record(*schema->declaration_by_name("IfcWall"), 8);
    const express::base wall(record);
    const struct {
        double first;
        double last;
        std::string text;
    } cases[] = {
        {5, 10,
         "Empty sweep domain with start at 5.000000 end at 10.000000 and curve domain length "
         "3.000000"},
        {-2.5, -1,
         "Empty sweep domain with start at -2.500000 end at -1.000000 and curve domain length "
         "3.000000"},
        {1, 1 + 5e-10,
         "Empty sweep domain with start at 1.000000 end at 1.000000 and curve domain length "
         "3.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The log is cleared for each case so that exactly one warning is expected each time.
        log.get().clear();
        // Positions 5 to 10 lie past a domain of length 3, -2.5 to -1 lie before it, and 1 to 1 +
        // 5e-10 span almost nothing; the text prints the given positions with six decimals, so 1 +
        // 5e-10 reads as 1.000000.
        EXPECT_EQ(loft_of({section_at(c.first, square(1)), section_at(c.last, square(1))},
                          straight_directrix(3), wall),
                  nullptr);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"warning GEO040: " + c.text});
        ASSERT_EQ(log.get().log_messages().size(), 1u);
        // The message names the instance by its record number, 8.
        EXPECT_NE(log.get().log_messages()[0].instance.find("#8"), std::string::npos);
    }
}

// NaN orders neither before nor after any position, which the sort of the
// sections cannot take; an infinite position stands nowhere on a directrix.
TEST_F(MakeLoft, PositionsThatAreNotFiniteAreRefusedBeforeTheSort) {
    const std::vector<std::vector<double>> cases = {
        {nan, 10}, {0, nan}, {5, nan, 0}, {nan, nan, nan}, {-inf, 10}, {0, inf}, {3, inf, 1}};
    for (const auto& positions : cases) {
        SCOPED_TRACE(::testing::PrintToString(positions));
        std::vector<cross_section> sections;
        for (double p : positions) sections.push_back(section_at(p, square(1)));
        // The check is made whether or not there is a directrix.
        for (const auto& directrix : {straight_directrix(10), std::shared_ptr<function_item>()}) {
            EXPECT_EQ(error_of<std::invalid_argument>([&] { loft_of(sections, directrix); }),
                      "Loft cross section position is not a finite number");
        }
    }
    // Checked before the count as well.
    EXPECT_EQ(error_of<std::invalid_argument>([&] { loft_of({section_at(nan, square(1))}); }),
              "Loft cross section position is not a finite number");
    // Refused input writes nothing to the log.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MakeLoft, AlongAStraightDirectrixSectionsStandAtTheEndsAndPositionsOnly) {
    const auto first = square(1);
    const auto last = square(2);
    last->matrix = translation(0.5, 0, 0);
    // Given out of order: the later position comes first.
    std::vector<cross_section> sections{section_at(10, last), section_at(0, first)};
    const auto result = make_loft(s, express::base(), straight_directrix(10), sections, log.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(distances_of(*result), (std::vector<double>{0, 10}));
    expect_polyline_near(section_points(result->children[0]).at(0),
                         on_straight(0, ring(square_corners(1))));
    expect_polyline_near(section_points(result->children[1]).at(0),
                         on_straight(10, moved(ring(square_corners(2)), Vector3d(0.5, 0, 0))));
    // A straight directrix gives the loft no axis.
    EXPECT_FALSE(result->axis);
    EXPECT_TRUE(log.lines().empty());

    // The caller's vector, profiles and placements are as they were.
    EXPECT_EQ(sections[0].profile, last);
    EXPECT_EQ(sections[1].profile, first);
    EXPECT_EQ(last->matrix->ccomponents(), translation(0.5, 0, 0)->ccomponents());
    EXPECT_FALSE(first->matrix);
    EXPECT_EQ(section_points(first).at(0), ring(square_corners(1)));
    for (const auto& section : result->children) {
        EXPECT_NE(section, first);
        EXPECT_NE(section, last);
    }

    // A section between the ends is a breakpoint.
    sections.push_back(section_at(4, square(3)));
    // Position 4, between 0 and 10, adds a section there.
    EXPECT_EQ(distances_of(*loft_of(sections)), (std::vector<double>{0, 4, 10}));
}

TEST_F(MakeLoft, TheRangeIsClampedButOutsideSectionsStillBlend) {
    // Positions -5 and 20 with sides 1 and 6 blend over 25 units: side = 1 + 5 * (p + 5) / 25,
    // which is 2 at p = 0 and 4 at p = 10, the ends of the clamped domain.
    const auto result = loft_of({section_at(-5, square(1)), section_at(20, square(6))});
    ASSERT_TRUE(result);
    EXPECT_EQ(distances_of(*result), (std::vector<double>{0, 10}));
    // At 0 the profile is a fifth of the way from side 1 to side 6, at 10
    // three fifths.
    expect_polyline_near(section_points(result->children[0]).at(0),
                         on_straight(0, ring(square_corners(2))));
    expect_polyline_near(section_points(result->children[1]).at(0),
                         on_straight(10, ring(square_corners(4))));
}

TEST_F(MakeLoft, SectionsAtOnePositionGiveTheLaterProfileThere) {
    // Two sections stand at 0; the one given later, of side 2, holds there.
    const auto result =
        loft_of({section_at(0, square(1)), section_at(0, square(2)), section_at(10, square(2))});
    ASSERT_TRUE(result);
    expect_polyline_near(section_points(result->children.front()).at(0),
                         on_straight(0, ring(square_corners(2))));
}

TEST_F(MakeLoft, CurvedProfilesThatDifferBecomePolygonsOfOneCount) {
    const auto circle = [](double radius) {
        return korvane::test::loop_of(
            {korvane::test::trimmed(korvane::test::circle_of(radius), 0.0, 2 * pi)});
    };
    // Radii 1 and 2 are not equal items, so both sections become polygons.
    const auto result = loft_of({section_at(0, circle(1)), section_at(10, circle(2))});
    ASSERT_TRUE(result);
    // The rulings of a cone are straight.
    ASSERT_EQ(distances_of(*result), (std::vector<double>{0, 10}));
    const auto near = section_points(result->children[0]).at(0);
    const auto far = section_points(result->children[1]).at(0);
    // 72 points of a radius 1 circle under the default settings, in both.
    ASSERT_EQ(near.size(), 72u);
    ASSERT_EQ(far.size(), 72u);
    for (std::size_t i = 0; i < near.size(); ++i) {
        SCOPED_TRACE(i);
        // tail<2> is the y and z part, the profile plane; x is the distance along the directrix.
        EXPECT_NEAR(near[i].tail<2>().norm(), 1, 1e-12);
        EXPECT_NEAR(far[i].tail<2>().norm(), 2, 1e-12);
        EXPECT_EQ(near[i].x(), 0);
        EXPECT_NEAR(far[i].x(), 10, 1e-12);
        // Corresponding points on one ray from the axis.
        EXPECT_LT((far[i].tail<2>() - 2 * near[i].tail<2>()).norm(), 1e-12);
    }

    // Circles that are equal items stay circles.
    const auto same = loft_of({section_at(0, circle(1)), section_at(10, circle(1))});
    ASSERT_TRUE(same);
    for (const auto& section : same->children) {
        const auto l = std::dynamic_pointer_cast<loop>(section);
        ASSERT_TRUE(l);
        ASSERT_EQ(l->children.size(), 1u);
        EXPECT_TRUE(
            std::dynamic_pointer_cast<korvane::geom::taxonomy::circle>(l->children[0]->basis));
        // 71 segments, so 72 points, as for the polygons above.
        EXPECT_EQ(l->children[0]->segment_count, 71);
    }
}

TEST_F(MakeLoft, DirectrixBreakpointsAreSections) {
    // Spans of length 4 and 6, the second starting at 4, give a breakpoint at 4.
    const auto directrix = std::make_shared<alignment::piecewise_function>(
        0, alignment::spans{alignment::straight(4), alignment::straight(6, 4)}, express::base());
    const auto result = loft_of({section_at(0, square(1)), section_at(10, square(1))}, directrix);
    EXPECT_EQ(distances_of(*result), (std::vector<double>{0, 4, 10}));
}

TEST_F(MakeLoft, ARangeNoLongerThanThePrecisionGivesOneSection) {
    // A range of 5e-6 gives one section at 0 and no warning.
    const auto result = loft_of({section_at(0, square(1)), section_at(5e-6, square(2))});
    ASSERT_TRUE(result);
    EXPECT_EQ(distances_of(*result), std::vector<double>{0});
    EXPECT_TRUE(log.lines().empty());
}

// Along an arc of angle phi every interval is halved until the farthest
// profile point (at distance r from the arc's axis) strays from the chord by
// at most the linear deflection and the quarter chords turn by at most the
// angular deflection: 2^k + 1 sections for the smallest such k.
int halvings(double r, double phi, double linear, double angular) {
    int k = 0;
    // For the first case below, r = 11 and phi = pi/2: at k = 5 the sagitta 11 (1 - cos(pi/128))
    // is about 0.0033, over 0.001, while at k = 6, 11 (1 - cos(pi/256)) is about 0.00083; the
    // angle test 3 phi / 2^(k+2) is already about 0.037 at k = 5, so k = 6.
    while (r * (1 - std::cos(phi / std::pow(2, k + 1))) > linear ||
           3 * phi / std::pow(2, k + 2) > angular) {
        ++k;
    }
    return k;
}

TEST_F(MakeLoft, AlongAnArcSectionsHalveUntilBothDeflectionsHold) {
    const struct {
        const char* name;
        double radius;
        double phi;
        double centre_x;  // of a square of side 2; the arc turns towards +x
        double linear;
        double angular;
        int k;
    } cases[] = {
        {"quarter turn, chord-bound", 10, pi / 2, 0, 0.001, 0.5, 6},
        {"half turn, angle-bound", 10, pi, 0, 1, 0.2, 4},
        {"profile on the outside", 20, 1, -3, 0.01, 0.5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.linear_deflection = c.linear;
        s.angular_deflection = c.angular;
        // The farthest point lies on the side away from the arc's centre.
        const double r = c.radius - (c.centre_x - 1);
        // In the half turn case the angle decides: 3 pi / 32 is about 0.29 at k = 3, over 0.2, and
        // 3 pi / 64 is about 0.147 at k = 4, while the sagitta is already under 1 at k = 3.
        ASSERT_EQ(halvings(r, c.phi, c.linear, c.angular), c.k);
        const auto result = loft_of({section_at(0, square(2, c.centre_x)),
                                     section_at(c.radius * c.phi, square(2, c.centre_x))},
                                    arc_directrix(c.radius * c.phi, c.radius));
        ASSERT_TRUE(result);
        // 2^k + 1 sections, for example 65 for the quarter turn with k = 6.
        EXPECT_EQ(result->children.size(), (1u << c.k) + 1);
        // Sections stand on the arc, each turned with it.
        const polyline end = section_points(result->children.back()).at(0);
        // The arc starts at the world origin with its centre at (0, radius, 0); at heading phi its
        // end point is origin, and left points from there towards the centre, which is the way the
        // profile's x runs.
        const Vector3d centre(0, c.radius, 0);
        const double heading = c.phi;
        const Vector3d left(-std::sin(heading), std::cos(heading), 0);
        const Vector3d origin =
            centre + c.radius * Vector3d(std::sin(heading), -std::cos(heading), 0);
        EXPECT_LT((end[0] - (origin + (c.centre_x - 1) * left + Vector3d(0, 0, -1))).norm(), 1e-9);
    }
}

TEST_F(MakeLoft, SectionsWithAxesAreBuiltAlongTheWholeLoft) {
    std::vector<cross_section> sections{section_at(0, square(2)), section_at(10, square(2))};
    // Axes and a reference direction are given on the first section only.
    sections[0].axes = Matrix3d::Identity();
    sections[0].ref_direction = Vector3d(0, 1, 0);
    const auto result = loft_of(sections);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->children.size(), 2u);
    // At the start the reference direction turns the profile's x to -x; at
    // the end the later section's frame holds.
    EXPECT_LT((section_points(result->children[0]).at(0)[0] - Vector3d(1, 0, -1)).norm(), 1e-12);
    EXPECT_LT((section_points(result->children[1]).at(0)[0] - Vector3d(10, -1, -1)).norm(), 1e-12);
}

TEST_F(MakeLoft, AProfilePairThatCannotBeMatchedGivesNoLoft) {
    auto first = square(1);
    first->tags = std::vector<std::string>{"A", "B", "C", "D", "E"};
    auto second = square(2);
    second->tags = std::vector<std::string>{"A", "B", "A", "D", "E"};
    // The second profile repeats tag "A", so no correspondence can be made and make_loft returns
    // nullptr.
    EXPECT_EQ(loft_of({section_at(0, first), section_at(10, second)}), nullptr);
    // Once while sampling: no section is built after the first failure.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"warning GEO046: Duplicate tag 'A' on loft profile"});
}

TEST_F(MakeLoft, TaggedProfilesGainAVertexAlongTheLoft) {
    // A triangle whose corner B splits into B and E in the later profile.
    auto first = closed_polygon({{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {1, 2, 0}});
    first->tags = std::vector<std::string>{"A", "B", "E", "C", "A2"};
    auto second = closed_polygon({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 2, 0}});
    second->tags = std::vector<std::string>{"A", "B", "E", "C", "A2"};
    const auto result = loft_of({section_at(0, first), section_at(10, second)});
    ASSERT_TRUE(result);
    // E leaves B out of the profile plane: the ruled patches twist, so more
    // sections stand in between.
    EXPECT_GT(result->children.size(), 2u);
    expect_polyline_near(
        section_points(result->children.front()).at(0),
        on_straight(0, polyline{{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {1, 2, 0}, {0, 0, 0}}));
    const auto last = std::static_pointer_cast<loop>(result->children.back());
    // The last section carries the later profile's tags.
    EXPECT_EQ(last->tags, second->tags);
    expect_polyline_near(
        section_points(last).at(0),
        on_straight(10, polyline{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 0, 0}}));
}

TEST_F(MakeLoft, ErrorsReachTheCaller) {
    auto curved = korvane::test::lofts::face_of({square(1)});
    // A cylinder basis makes the face non-planar.
    curved->basis = std::make_shared<korvane::geom::taxonomy::cylinder>();
    const struct {
        const char* name;
        std::vector<cross_section> sections;
        std::shared_ptr<function_item> directrix;
        std::string error;
    } cases[] = {
        {"a face and a loop",
         {section_at(0, face_of({square(1)})), section_at(10, square(1))},
         straight_directrix(10),
         "Incompatible loft section types: expected corresponding faces or loops"},
        {"a face on a cylinder",
         {section_at(0, curved), section_at(10, curved)},
         straight_directrix(10),
         "Loft sections must be planar"},
        {"a directrix that cannot be evaluated",
         {section_at(0, square(1)), section_at(10, square(1))},
         std::make_shared<unevaluable_function>(),
         "Function item not initialized"},
        {"untagged loops of different edge counts",
         {section_at(0, square(1)),
          section_at(10, closed_polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}))},
         straight_directrix(10),
         "Loft boundary 1 edge counts differ without corresponding tags"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each of these errors comes out of make_loft as a thrown exception, not as a null result.
        EXPECT_EQ(error_of([&] { loft_of(c.sections, c.directrix); }), c.error);
    }
}

TEST_F(MakeLoft, SquaresAlongAStraightDirectrixBoundAPrism) {
    const struct {
        double side;
        double length;
    } cases[] = {{1, 10}, {2.5, 3}, {0.1, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const auto result = loft_of({section_at(0, face_of({square(c.side)})),
                                     section_at(c.length, face_of({square(c.side)}))},
                                    straight_directrix(c.length));
        ASSERT_TRUE(result);
        // to_polyhedron is called only after the loft reports itself polygonal.
        ASSERT_TRUE(result->is_polygonal());
        const auto prism = result->to_polyhedron();
        EXPECT_EQ(prism->closed, std::optional<bool>(true));
        EXPECT_TRUE(prism->is_manifold());
        // The tolerance grows with the length, as the volume does.
        EXPECT_NEAR(korvane::test::polyhedra::signed_volume(prism), c.side * c.side * c.length,
                    1e-12 * c.length);
    }
}

TEST_F(MakeLoft, ClosedTaggedProfilesBoundAPrism) {
    // Corners counterclockwise; tags name them in order from corner `first`
    // on, and the closing point.
    const auto tagged_ring = [](polyline corners, std::size_t first) {
        // For example, with 6 corners and first = 3, the ring starts at corner 3 and the tags run
        // corner 3, 4, 5, 0, 1, 2, then closing 3.
        std::rotate(corners.begin(), corners.begin() + first, corners.end());
        auto l = closed_polygon(corners);
        l->tags.emplace();
        for (std::size_t k = 0; k < corners.size(); ++k) {
            l->tags->push_back("corner " + std::to_string((first + k) % corners.size()));
        }
        l->tags->push_back("closing " + std::to_string(first));
        l->closed = true;
        return l;
    };
    // An L of area 4: a 3 by 1 bar plus a 1 by 1 block on its left end.
    const polyline l_shape{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    const struct {
        const char* name;
        polyline corners;
        std::size_t second_first;
        double area;
    } cases[] = {
        {"squares", square_corners(4), 0, 16},
        {"L shapes", l_shape, 0, 4},
        {"L shapes, the second tagged from its fourth corner on", l_shape, 3, 4},
    };
    const double length = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // When second_first is 3, the second ring starts at another corner, so only the tags pair
        // its corners with the first ring's.
        const auto result =
            loft_of({section_at(0, face_of({tagged_ring(c.corners, 0)})),
                     section_at(length, face_of({tagged_ring(c.corners, c.second_first)}))},
                    straight_directrix(length));
        ASSERT_TRUE(result);
        // Every section closed, its last corner its first again, past the
        // later cross section too.
        for (const auto& section : result->children) {
            const auto& boundary = *std::static_pointer_cast<face>(section)->children.at(0);
            EXPECT_EQ(boundary.closed, std::optional<bool>(true));
            ASSERT_TRUE(boundary.tags);
            // One tag per edge plus one for the closing point.
            EXPECT_EQ(boundary.tags->size(), boundary.children.size() + 1);
        }
        expect_polyline_near(section_points(result->children.back()).at(0),
                             on_straight(length, ring(c.corners)));
        ASSERT_TRUE(result->is_polygonal());
        const auto prism = result->to_polyhedron();
        EXPECT_EQ(prism->closed, std::optional<bool>(true));
        EXPECT_TRUE(prism->is_manifold());
        // Volumes of 16 * 10 = 160 and 4 * 10 = 40.
        EXPECT_NEAR(korvane::test::polyhedra::signed_volume(prism), c.area * length, 1e-9);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(AdoptCompatibleProfiles, ReplacesEveryProfileAndRefusesAShortLoft) {
    std::vector<cross_section> sections{section_at(0, square(1)), section_at(1, square(2))};
    loft compatible;
    compatible.children = {square(3), square(4)};
    // Each section's profile becomes the compatible loft's child at the same index.
    korvane::geom::adopt_compatible_profiles(sections, compatible);
    EXPECT_EQ(sections[0].profile, compatible.children[0]);
    EXPECT_EQ(sections[1].profile, compatible.children[1]);
    // With one child fewer than there are sections, the call throws.
    compatible.children.pop_back();
    EXPECT_EQ(error_of([&] { korvane::geom::adopt_compatible_profiles(sections, compatible); }),
              "Loft profiles could not be made compatible");
}

TEST(SectionPoints, OnePolylinePerLoopWithEachPlacementOnce) {
    const polyline corners = square_corners(2);
    auto open_face_loop = open_polygon(corners);
    auto closed_face_loop = open_polygon(corners);
    // An explicit false closed flag keeps the polyline open, even inside a face.
    closed_face_loop->closed = false;
    auto placed_loop = square(2);
    placed_loop->matrix = translation(1, 0, 0);
    auto placed_face = face_of({square(2)});
    placed_face->matrix = translation(0, 0, 5);
    placed_face->children[0]->matrix = korvane::test::turned(1, 0, 0);
    // The expected effect of both placements: the loop's takes (x, y) to (1 - y, x), then the
    // face's adds 5 to z, each applied once.
    const auto turn = [](polyline points) {
        for (auto& p : points) p = Vector3d(-p.y() + 1, p.x(), p.z() + 5);
        return points;
    };
    const struct {
        const char* name;
        std::shared_ptr<geom_item> item;
        std::vector<polyline> expected;
    } cases[] = {
        {"face loop, closed unset, open polygon: closed again",
         face_of({open_face_loop}),
         {ring(corners)}},
        {"face loop with its closed flag: left open", face_of({closed_face_loop}), {corners}},
        {"loop, closed unset: left open", open_polygon(corners), {corners}},
        {"loop with a placement", placed_loop, {moved(ring(corners), Vector3d(1, 0, 0))}},
        {"face and loop placements", placed_face, {turn(ring(corners))}},
        {"two loops, an empty one left out",
         face_of({square(2), std::make_shared<loop>(), square(1)}),
         {ring(corners), ring(square_corners(1))}},
        {"no item", nullptr, {}},
        {"a curve", korvane::test::circle_of(1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = section_points(c.item);
        // A null item or a curve gives no polylines, and an empty loop is left out rather than
        // giving an empty polyline.
        ASSERT_EQ(lines.size(), c.expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            expect_polyline_near(lines[i], c.expected[i]);
    }
}

}  // namespace
