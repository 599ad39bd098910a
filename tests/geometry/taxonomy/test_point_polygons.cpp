/*
 * Checks how polygon_from_points and remove_duplicate_points_from_loop treat point objects.
 * polygon_from_points makes one straight edge for each pair of consecutive points in the list.
 * Each edge reuses the given point objects and copies the external flag, and the other optional
 * fields stay unset. remove_duplicate_points_from_loop thins the vector in place. Its results are
 * judged by object identity against the list it was given, so the survivors and their order can be
 * told apart even when coordinates match.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/taxonomy/profiles.h"
#include "tests/geometry/taxonomy/item_builders.h"

namespace {

using namespace korvane::geom;
using korvane::geom::taxonomy::point3;
using korvane::test::object_at;
using korvane::test::pt;

TEST(PolygonFromPoints, ConsecutiveEdgesShareTheirPointObjects) {
    for (const bool external : {true, false}) {
        SCOPED_TRACE(external);
        const std::vector<std::shared_ptr<point3>> points{pt(0, 0), pt(1, 0), pt(1, 1), pt(0, 1)};
        auto closed_points = points;
        // Repeating the first point object at the end gives the closing edge from (0, 1) back to
        // (0, 0). The five entries give four edges, so n points give n - 1 edges.
        closed_points.push_back(points.front());
        const auto result = polygon_from_points(closed_points, external);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->children.size(), 4u);
        ASSERT_TRUE(result->external.has_value());
        EXPECT_EQ(*result->external, external);
        EXPECT_FALSE(result->closed.has_value());
        EXPECT_FALSE(result->orientation.has_value());
        EXPECT_FALSE(result->matrix);
        for (std::size_t k = 0; k < 4; ++k) {
            const auto& e = *result->children[k];
            // object_at compares addresses, so this checks that the very point objects are shared,
            // not just equal coordinates. The modulo makes edge 3 end at points[0].
            EXPECT_EQ(object_at(e.start), points[k].get());
            EXPECT_EQ(object_at(e.end), points[(k + 1) % 4].get());
            EXPECT_FALSE(e.basis);
            EXPECT_FALSE(e.curve_sense.has_value());
        }
    }
}

TEST(PolygonFromPoints, FewerThanTwoPointsGiveNoEdges) {
    for (const auto& points :
         {std::vector<std::shared_ptr<point3>>{}, std::vector<std::shared_ptr<point3>>{pt(3, 4)}}) {
        const auto result = polygon_from_points(points, true);
        // The result is dereferenced without an assertion, so zero or one point must still give a
        // loop object, just one without edges.
        EXPECT_TRUE(result->children.empty());
        EXPECT_EQ(result->external, std::optional<bool>(true));
    }
}

TEST(PolygonFromPoints, OpenPointListsGiveNoClosingEdge) {
    const auto result = polygon_from_points({pt(0, 0), pt(2, 0), pt(2, 3)}, false);
    // Three points give two edges, and the last edge stops at (2, 3, 0). No edge is added back to
    // (0, 0).
    ASSERT_EQ(result->children.size(), 2u);
    EXPECT_EQ(korvane::test::at(result->children.back()->end), Eigen::Vector3d(2, 3, 0));
}

// Which of the given points stay, by position in the given list.
TEST(RemoveDuplicatePoints, Cases) {
    using coordinates = std::vector<Eigen::Vector3d>;
    using Eigen::Vector3d;
    // Each case gives coordinates, whether the loop is closed, a tolerance, and the indices into
    // the given points of those expected to remain. In the wrap case, (-0.008, 0.005) is about
    // 0.0094 from the first point and goes. That leaves (0.008, 0.005) as the last point, which is
    // also about 0.0094 from the first, so it goes as well. In the run case, 0.012 is compared
    // with the kept 0, not with the removed 0.006, and stays.
    const struct {
        const char* name;
        coordinates points;
        bool closed;
        double tolerance;
        std::vector<std::size_t> kept;
    } cases[] = {
        {"closed: the later point of a close pair goes",
         {{0, 0, 0}, {1, 0, 0}, {1.005, 0, 0}, {1, 1, 0}},
         true,
         0.01,
         {0, 1, 3}},
        {"closed: a last point near the first goes, the first stays",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.005, 0, 0}},
         true,
         0.01,
         {0, 1, 2}},
        {"closed: a single point pairs with itself", {{5, 5, 5}}, true, 0.01, {}},
        {"closed: a single point stays at tolerance 0", {{5, 5, 5}}, true, 0.0, {0}},
        {"a negative tolerance acts like its magnitude",
         {{0, 0, 0}, {1, 0, 0}, {1.005, 0, 0}, {1, 1, 0}},
         true,
         -0.01,
         {0, 1, 3}},
        {"a distance equal to the tolerance is kept",
         {{0, 0, 0}, {0.5, 0, 0}, {1, 1, 0}},
         true,
         0.5,
         {0, 1, 2}},
        {"closed: the wrap pair repeats until the last point is apart",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-0.008, 0.005, 0}, {0.008, 0.005, 0}},
         true,
         0.01,
         {0, 1, 2}},
        {"a run is measured from the point kept, not from the one removed",
         {{0, 0, 0}, {0.006, 0, 0}, {0.012, 0, 0}, {1, 0, 0}},
         false,
         0.01,
         {0, 2, 3}},
        {"open: a close pair at the end loses the last point",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1.005, 0}},
         false,
         0.01,
         {0, 1, 2}},
        {"open: the last point is not paired with the first",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.005, 0, 0}},
         false,
         0.01,
         {0, 1, 2, 3}},
        {"open: a pair at the start loses its second point",
         {{0, 0, 0}, {0, 0, 0.001}, {1, 1, 0}},
         false,
         0.01,
         {0, 2}},
        {"distance counts in three dimensions",
         {{0, 0, 0}, {0, 0, 0.5}, {1, 1, 0}},
         true,
         0.1,
         {0, 1, 2}},
        {"an empty list stays empty", {}, true, 0.01, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<point3>> given;
        // Fresh objects for every case let the check below tell apart points with equal
        // coordinates.
        for (const auto& p : c.points) given.push_back(std::make_shared<point3>(p));
        // A copy is handed over, so `given` keeps every original object for the identity
        // comparison.
        auto points = given;
        remove_duplicate_points_from_loop(points, c.closed, c.tolerance);
        ASSERT_EQ(points.size(), c.kept.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The very objects stay, in their order.
            EXPECT_EQ(points[i], given[c.kept[i]]) << "position " << i;
        }
    }
}

}  // namespace
