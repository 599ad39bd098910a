#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "tests/geometry/conversion/kernel_fixtures.h"
#include "tests/geometry/support/double_number.h"

// A kernel that converts only shells still converts lofts and swept disks:
// their default conversions hand it their polyhedral shells.
//
// Disabled until the loft and swept-disk polyhedra are in this branch; the
// default conversions that use them (kernel_loft_defaults.cpp) throw
// not_implemented_error meanwhile.

namespace {

namespace tx = korvane::geom::taxonomy;
using korvane::geom::conversion_result;
using korvane::geom::settings;
using korvane::test::circle_of;
using korvane::test::KernelTest;
using korvane::test::translation;
using korvane::test::unit_square;
using kinds = tx::kinds;
using results_type = std::vector<conversion_result>;

constexpr double two_pi = 6.283185307179586;

std::shared_ptr<tx::loft> loft_of(std::vector<std::shared_ptr<tx::geom_item>> sections) {
    auto l = std::make_shared<tx::loft>();
    l->children = std::move(sections);
    return l;
}

// A face bounded by the whole circle of `radius` at height z.
std::shared_ptr<tx::face> disk(double radius, double z = 0) {
    auto rim = korvane::test::trimmed(circle_of(radius, z == 0 ? nullptr : translation(0, 0, z)),
                                      0.0, two_pi);
    return korvane::test::face_of({korvane::test::loop_of({rim})});
}

double volume_of(const conversion_result& result) {
    return korvane::test::mesh_of(result).volume().to_double();
}

using KernelLoftDefaults = KernelTest;

TEST_F(KernelLoftDefaults, PolygonalLoftReachesTheShellOverload) {
    auto kernel = make_kernel({kinds::shell});
    auto unit_cube = loft_of({unit_square(0), unit_square(1)});
    unit_cube->instance = wall_7;
    results_type results;
    ASSERT_TRUE(kernel->convert(unit_cube, results));

    ASSERT_EQ(kernel->calls().size(), 1u);
    EXPECT_EQ(kernel->calls()[0].kind, kinds::shell);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ItemId(), 7);
    EXPECT_TRUE(korvane::test::mesh_of(results[0]).is_closed());
    EXPECT_NEAR(volume_of(results[0]), 1.0, 1e-12);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KernelLoftDefaults, CurvedLoftReachesTheShellOverloadThroughPolygonalSections) {
    auto kernel = make_kernel({kinds::shell});
    auto cylinder = loft_of({disk(1), disk(1, 2)});
    cylinder->instance = wall_8;
    results_type results;
    ASSERT_TRUE(kernel->convert(cylinder, results));

    ASSERT_EQ(kernel->calls().size(), 1u);
    EXPECT_EQ(kernel->calls()[0].kind, kinds::shell);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ItemId(), 8);
    EXPECT_TRUE(korvane::test::mesh_of(results[0]).is_closed());
    // A prism on a polygon inscribed in the unit circle, 2 high.
    EXPECT_NEAR(volume_of(results[0]), 2 * M_PI, 0.02 * M_PI);
    EXPECT_LT(volume_of(results[0]), 2 * M_PI);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KernelLoftDefaults, SweptDiskReachesTheShellOverload) {
    settings octagons;
    octagons.circle_segments = 8;
    auto kernel = make_kernel({kinds::shell}, octagons);
    auto directrix =
        std::make_shared<tx::edge>(korvane::test::pt(0, 0, 0), korvane::test::pt(0, 0, 10));
    auto rod = std::make_shared<tx::sweep_along_curve>(nullptr, disk(1), nullptr, directrix);
    rod->instance = wall_7;
    rod->surface_style = std::make_shared<tx::style>("steel");
    results_type results;
    ASSERT_TRUE(kernel->convert(rod, results));

    ASSERT_EQ(kernel->calls().size(), 1u);
    EXPECT_EQ(kernel->calls()[0].kind, kinds::shell);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ItemId(), 7);
    EXPECT_EQ(results[0].style_ptr(), rod->surface_style);
    const auto& mesh = korvane::test::mesh_of(results[0]);
    EXPECT_TRUE(mesh.is_closed());
    // Octagonal rings: 16 wall triangles and 8 per cap.
    EXPECT_EQ(mesh.triangles().size(), 32u);
    // An octagonal prism inscribed in the unit circle, 10 long.
    EXPECT_NEAR(volume_of(results[0]), 10 * 4 * std::sin(two_pi / 8), 1e-9);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
