#pragma once

// Profiles, directrices and section contexts shared by the loft tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "geometry/taxonomy/loft_section.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/function_item_evaluator.h"
#include "korvane/geometry/taxonomy/lofts.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/parse/logger.h"
#include "tests/geometry/taxonomy/alignment_fixtures.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/stored_log.h"

namespace korvane::test::lofts {

using geom::cross_section;
using geom::taxonomy::face;
using geom::taxonomy::geom_item;
using geom::taxonomy::loop;
using geom::taxonomy::point3;
using korvane::test::closed_polygon;
using korvane::test::face_of;
using korvane::test::open_polygon;
using korvane::test::points_at;
using korvane::test::polyline;

// The corners of an axis-aligned square of side `side` centred on (cx, cy)
// in the profile plane, counterclockwise from the lower left.
inline polyline square_corners(double side, double cx = 0, double cy = 0) {
    const double h = side / 2;
    return {{cx - h, cy - h, 0}, {cx + h, cy - h, 0}, {cx + h, cy + h, 0}, {cx - h, cy + h, 0}};
}

// The corners again with the first at the end: a closed polyline.
inline polyline ring(polyline corners) {
    corners.push_back(corners.front());
    return corners;
}

inline std::shared_ptr<loop> square(double side, double cx = 0, double cy = 0) {
    return closed_polygon(square_corners(side, cx, cy));
}

inline cross_section section_at(double position, std::shared_ptr<geom_item> profile) {
    cross_section s;
    s.position = position;
    s.profile = std::move(profile);
    return s;
}

// A straight directrix of `length` along +x: the profile's x axis then runs
// along +y, its y axis along +z, so that the profile point (x, y) stands at
// (u, x, y).
inline std::shared_ptr<geom::taxonomy::function_item> straight_directrix(double length) {
    return std::const_pointer_cast<geom::taxonomy::function_item>(alignment::straight(length));
}

// What a profile point (x, y, z) becomes at distance u on the straight
// directrix.
inline Eigen::Vector3d on_straight(double u, const Eigen::Vector3d& p) {
    return {u + p.z(), p.x(), p.y()};
}

inline polyline on_straight(double u, const polyline& points) {
    polyline result;
    for (const auto& p : points) result.push_back(on_straight(u, p));
    return result;
}

inline polyline moved(polyline points, const Eigen::Vector3d& by) {
    for (auto& p : points) p += by;
    return points;
}

inline polyline scaled(polyline points, double factor) {
    for (auto& p : points) p *= factor;
    return points;
}

// Two point lists alike within `tolerance`, point by point.
inline void expect_polyline_near(const polyline& actual, const polyline& expected,
                                 double tolerance = 1e-9) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_LT((actual[i] - expected[i]).norm(), tolerance)
            << "point " << i << ": " << actual[i].transpose() << ", expected "
            << expected[i].transpose();
    }
}

// The cross sections of a loft on a directrix, with what make_loft would
// prepare for make_loft_section: sorted positions, directrix placements at
// every section (whether or not one has axes) and a stored log.
class section_bench {
  public:
    explicit section_bench(
        std::shared_ptr<geom::taxonomy::function_item> directrix = straight_directrix(100))
        : directrix_(std::move(directrix)), evaluator_(s, directrix_, logger::root()) {}

    geom::settings s;
    std::vector<cross_section> sections;
    stored_log log;
    express::base instance;

    // Builds the context anew from the sections as they are now.
    const geom::loft_section_context& context() {
        std::vector<double> positions;
        std::vector<Eigen::Matrix4d> placements;
        for (const auto& section : sections) {
            positions.push_back(section.position);
            placements.push_back(evaluator_.evaluate(section.position));
        }
        positions.push_back(inf);
        context_ = std::make_unique<geom::loft_section_context>(geom::loft_section_context{
            positions, sections, {log.get(), instance}, placements, s, evaluator_});
        return *context_;
    }

    std::shared_ptr<geom_item> at(double u, double next = inf) {
        return geom::make_loft_section(context(), u, next);
    }

  private:
    std::shared_ptr<geom::taxonomy::function_item> directrix_;
    geom::function_item_evaluator evaluator_;
    std::unique_ptr<geom::loft_section_context> context_;
};

}  // namespace korvane::test::lofts
