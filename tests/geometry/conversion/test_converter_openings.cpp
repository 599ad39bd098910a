// The converter's opening step with the test mapping and kernel plugins over
// the converter model (tests/data/geometry/converter.ifc): which openings
// reach the kernel, the limit on their number, openings without
// representation, failed subtractions and world coordinates.

#include <memory>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp>

#include "korvane/geometry/taxonomy/collections.h"
#include "tests/geometry/conversion/converter_fixtures.h"
#include "tests/geometry/support/test_knobs.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;

// The wall with three openings (#70, #71, #72, each with a body) and two
// results, which take the style of its material.
constexpr int wall_with_three_openings = 57;
constexpr const char* three_openings_id = "31-material-5-openings-70-71-72";
const Eigen::Vector3d three_openings_wall_position(10, 0, 0);

// Collects the translation of each result's placement, in the order the geometry holds its shapes.
std::vector<Eigen::Vector3d> result_translations(const geom::native_element& e) {
    std::vector<Eigen::Vector3d> found;
    for (const geom::conversion_result& r : e.geometry->shapes()) {
        found.push_back(translation_of(r.placement()));
    }
    return found;
}

using ConverterOpenings = ConverterTest;

TEST_F(ConverterOpenings, OpeningsAreSubtractedUnlessThereAreMoreThanAPositiveLimit) {
    struct limit_case {
        boost::optional<int> max_openings;
        bool processed;
    };
    // With three openings, a limit of 3 or more lets them through, and so do no limit, zero or a
    // negative value. Only 1 and 2, being positive and below three, skip the subtraction.
    const limit_case cases[] = {
        {boost::none, true}, {0, true},  {3, true}, {4, true}, {-1, true},  // no limit either
        {2, false},          {1, false},
    };
    // Each case builds its own converter, so the kernel's call count starts again from zero.
    for (const limit_case& l : cases) {
        geom::settings s;
        s.max_openings = l.max_openings;
        const auto c = make_converter(s);
        const auto e = element_of(*c, wall_with_three_openings);
        ASSERT_TRUE(e) << l.max_openings;
        // The three openings go to the kernel in a single call, not one call per opening.
        EXPECT_EQ(kernel_of(*c).openings_calls(), l.processed ? 1 : 0) << l.max_openings;
        EXPECT_EQ(e->geometry->id(), l.processed ? three_openings_id : "31-material-5")
            << l.max_openings;
        // Skipping the openings keeps both results; only the id and the log differ.
        EXPECT_EQ(e->geometry->size(), 2) << l.max_openings;
        const std::vector<std::string> expected_log =
            l.processed ? std::vector<std::string>{}
                        : std::vector<std::string>{
                              "warning GEO403: Element has more openings than the maximum "
                              "allowed. Openings will not be processed for this element: [#57]"};
        EXPECT_EQ(take_log(), expected_log) << l.max_openings;
    }
}

TEST_F(ConverterOpenings, TheKernelGetsEveryOpeningsBodyAtTheOpeningsPlacement) {
    const auto c = make_converter();
    ASSERT_TRUE(element_of(*c, wall_with_three_openings));
    // Holds the arguments of the most recent openings call made to the test kernel.
    const mesh_kernel::openings_arguments& given = kernel_of(*c).last_openings();
    // All three openings share the body mapped from #38, so every pair's first member must equal
    // this one mapped item.
    const auto body = c->mapping()->map_instance(at(38));
    ASSERT_EQ(given.openings.size(), 3u);
    // Opening three has no placement of its own: the identity.
    const Eigen::Vector3d placements[] = {{10., 20., 0.}, {10., 0., 3.}, {0., 0., 0.}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(given.openings[i].first, body) << i;
        // The top-right 3x1 block of the 4x4 matrix is its translation. It is compared in the
        // order #70, #71, #72.
        EXPECT_EQ(Eigen::Vector3d(given.openings[i].second.ccomponents().topRightCorner<3, 1>()),
                  placements[i])
            << i;
    }
    // The wall's own placement travels separately from the openings, with translation (10, 0, 0).
    EXPECT_EQ(Eigen::Vector3d(given.placement.ccomponents().topRightCorner<3, 1>()),
              three_openings_wall_position);
    // The kernel is also told how many results the element has, here two.
    EXPECT_EQ(given.results, 2u);
}

TEST_F(ConverterOpenings, SkippedOpeningsLeaveTheIdAndTheResultsGoToWorldCoordinates) {
    geom::settings s;
    s.skip_openings = true;
    s.use_world_coords = true;
    s.max_openings = 1;  // not reported: nothing is subtracted anyway
    const auto c = make_converter(s);
    const auto e = element_of(*c, wall_with_three_openings);
    ASSERT_TRUE(e);
    EXPECT_EQ(kernel_of(*c).openings_calls(), 0);
    EXPECT_EQ(e->geometry->id(), "31-material-5-world-coords");
    EXPECT_EQ(result_translations(*e),
              (std::vector<Eigen::Vector3d>(2, three_openings_wall_position)));
    ASSERT_TRUE(e->transformation.matrix);
    EXPECT_TRUE(e->transformation.matrix->is_identity());
    EXPECT_NE(e->transformation.matrix, mapped<tx::collection>(*c, 57)->matrix);
    EXPECT_EQ(translation_of(mapped<tx::collection>(*c, 57)->matrix), three_openings_wall_position)
        << "the product's placement is left as it was";
    EXPECT_TRUE(take_log().empty());
}

TEST_F(ConverterOpenings, OpeningsWithoutBodyAreNamedButNotGivenToTheKernel) {
    geom::settings in_world;
    in_world.use_world_coords = true;
    struct bare_case {
        int product;
        geom::settings settings;
        const char* id;
        int kernel_calls;
        std::size_t openings_given;
    };
    // Product 58's openings 73 and 74 both lack a body. Their ids still extend the geometry id,
    // even with the world-coords suffix, yet the kernel is never called. Product 59 passes one
    // body in one call.
    const bare_case cases[] = {
        // Neither opening has a body: the results stay as they are.
        {58, {}, "30-openings-73-74", 0, 0},
        {58, in_world, "30-openings-73-74-world-coords", 0, 0},
        // Only the body of the second opening reaches the kernel.
        {59, {}, "30-openings-75-76", 1, 1},
    };
    for (const bare_case& b : cases) {
        const auto c = make_converter(b.settings);
        const auto e = element_of(*c, b.product);
        ASSERT_TRUE(e) << b.id;
        EXPECT_EQ(e->geometry->id(), b.id);
        EXPECT_EQ(kernel_of(*c).openings_calls(), b.kernel_calls) << b.id;
        // When the kernel was never called, the recorded arguments hold no openings, so the size
        // is 0.
        EXPECT_EQ(kernel_of(*c).last_openings().openings.size(), b.openings_given) << b.id;
        ASSERT_EQ(e->geometry->size(), 1) << b.id;
        // The single result keeps its item id and its style whether or not openings were named.
        EXPECT_EQ(e->geometry->item_id(0), 20) << b.id;
        EXPECT_TRUE(e->geometry->shapes()[0].hasStyle()) << b.id;
        EXPECT_TRUE(take_log().empty()) << b.id;
    }
}

TEST_F(ConverterOpenings, AFailedSubtractionIsReportedAndDroppedWhenItLostResults) {
    struct failure_case {
        const char* what;
        const char* kernel;
        int mode;
        std::vector<std::string> logged;
        bool dropped;
    };
    const std::string failed = "error GEO033: Failed to process openings for: [#57]";
    // "fail" logs GEO033 yet keeps the subtracted results, because both results survive. Dropping
    // happens when results are lost, when the kernel throws (GEO033 with the exception text,
    // GEO034 for a non-std::exception), or with the "alpha" kernel.
    const failure_case cases[] = {
        {"subtracted", "mesh", knobs::subtract, {}, false},
        {"failed, every result kept", "mesh", knobs::fail, {failed}, false},
        {"failed with fewer results", "mesh", knobs::fewer, {failed}, true},
        {"threw",
         "mesh",
         knobs::raise,
         {std::string("error GEO033: Error processing openings for: ") + knobs::openings_failure +
          ": [#57]"},
         true},
        {"threw no std::exception",
         "mesh",
         knobs::raise_other,
         {"error GEO034: Error processing openings for: [#57]"},
         true},
        {"kernel without openings", "alpha", knobs::subtract, {failed}, true},
    };
    for (const failure_case& f : cases) {
        geom::settings s;
        s.use_world_coords = true;
        // The test kernel's behaviour for openings is chosen through the settings, one mode per
        // case.
        knobs::openings(s) = f.mode;
        const auto c = make_converter(s, f.kernel);
        const auto e = element_of(*c, wall_with_three_openings);
        ASSERT_TRUE(e) << f.what;
        EXPECT_EQ(take_log(), f.logged) << f.what;
        // Every case, the "alpha" one included, counts exactly one openings call.
        EXPECT_EQ(kernel_of(*c).openings_calls(), 1) << f.what;
        ASSERT_EQ(e->geometry->size(), 2) << f.what;
        const auto product_placement = mapped<tx::collection>(*c, 57)->matrix;
        // A dropped subtraction also drops the world-coordinates step. The results stay local at
        // zero translation, and the element keeps the product's placement.
        if (f.dropped) {
            // The results as they were: local, under the product's placement.
            EXPECT_EQ(e->geometry->id(), three_openings_id) << f.what;
            EXPECT_EQ(result_translations(*e),
                      (std::vector<Eigen::Vector3d>(2, Eigen::Vector3d::Zero())))
                << f.what;
            // Compared as the same matrix object, not merely as equal values.
            EXPECT_EQ(e->transformation.matrix, product_placement) << f.what;
        } else {
            EXPECT_EQ(e->geometry->id(), std::string(three_openings_id) + "-world-coords")
                << f.what;
            EXPECT_EQ(result_translations(*e),
                      (std::vector<Eigen::Vector3d>(2, three_openings_wall_position)))
                << f.what;
            EXPECT_TRUE(e->transformation.matrix->is_identity()) << f.what;
        }
    }
}

TEST_F(ConverterOpenings, ANullPlacementStandsForTheIdentity) {
    for (const bool in_world : {false, true}) {
        geom::settings s;
        s.use_world_coords = in_world;
        const auto c = make_converter(s);
        // Calls the conversion directly with representation #31, product #57 and a null placement,
        // instead of the product's own placement.
        const auto e = c->create_brep_for_representation_and_product(
            c->mapping()->map_instance(at(31)), at(wall_with_three_openings), nullptr);
        ASSERT_TRUE(e) << in_world;
        // The kernel receives an identity placement in place of the null one.
        EXPECT_TRUE(kernel_of(*c).last_openings().placement.is_identity()) << in_world;
        EXPECT_EQ(result_translations(*e),
                  (std::vector<Eigen::Vector3d>(2, Eigen::Vector3d::Zero())));
        if (in_world) {
            ASSERT_TRUE(e->transformation.matrix);
            EXPECT_TRUE(e->transformation.matrix->is_identity());
        } else {
            // Outside world coordinates the null placement is passed through to the element
            // unchanged.
            EXPECT_FALSE(e->transformation.matrix) << "kept as given";
        }
        EXPECT_TRUE(take_log().empty()) << in_world;
    }
}

}  // namespace
}  // namespace korvane::test
