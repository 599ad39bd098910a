// The test kernel plugins as later tests use them: loaded from disk through
// the kernel registry, steered by the knobs of test_knobs.h.

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "korvane/geometry/taxonomy/upgrades.h"
#include "tests/geometry/conversion/kernel_fixtures.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/geometry/support/test_knobs.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;
using geom::kernels::abstract_kernel;
using results_type = std::vector<geom::conversion_result>;

// Fixture for the kernels of the installed test plugins. Each test starts from a registry loaded
// in SetUp. The helpers build kernels by name, reach their call counters through as_mesh, and
// produce a shared pair of converted inputs.
class PluginKernels : public KernelTest {
  protected:
    // Every kernel of the installed plugins, "beta" included (bound by the
    // plugin named "mesh", so not found by its own name).
    void SetUp() override {
        // The search path is set before loading, so that the load which follows finds the plugins
        // under kernels/good and binds each of their kernels into the shared registry.
        search_geometry_plugins({"kernels/good"});
        geom::kernels::load_kernel_plugins(geom::kernels::kernel_registry_instance());
    }

    std::unique_ptr<abstract_kernel> plugin_kernel(const std::string& name,
                                                   const geom::settings& s = {}) {
        // Each kernel reports into the fixture's log, which the tests then read through
        // log.lines(); the settings given here are those the kernel starts with.
        return geom::kernels::construct(nullptr, name, s, log.get());
    }

    static mesh_kernel& as_mesh(abstract_kernel& kernel) {
        // A reference dynamic_cast throws std::bad_cast when the kernel is not a mesh_kernel, so a
        // wrong type fails the test instead of reading stray counters.
        return dynamic_cast<mesh_kernel&>(kernel);
    }

    // Two converted unit squares, the second one placed 5 along x.
    results_type two_squares(abstract_kernel& kernel) {
        results_type results;
        auto placed = unit_square(0, wall_8);
        // Only the second square is moved; the first keeps its default placement, and the two
        // differ by item, wall_7 against wall_8.
        placed->matrix = translation(5, 0, 0);
        // The wall_7 square is converted first, so results[0] is item 7, which the unify test
        // expects as the joined item.
        EXPECT_TRUE(kernel.convert(unit_square(0, wall_7), results));
        EXPECT_TRUE(kernel.convert(placed, results));
        return results;
    }
};

// The plugin refuses lines with a not_implemented_error thrown from its own
// code; the library refuses circles and spheres for it. The library must
// recognise the error by its class across the library boundary.
TEST_F(PluginKernels, ANotImplementedErrorThrownInThePluginLeadsToTheUpgrades) {
    const auto kernel = plugin_kernel("mesh");
    auto line = std::make_shared<tx::line>();
    line->instance = wall_7;
    results_type results;

    // The line is refused inside the plugin, yet both conversions succeed through upgrades; the
    // two recorded edge calls and the empty log show that the refusals stayed silent.
    EXPECT_TRUE(kernel->convert(line, results));
    EXPECT_TRUE(kernel->convert(circle_of(2.0), results));

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].ItemId(), 7);
    EXPECT_EQ(as_mesh(*kernel).calls_of(kinds::edge), 2u);
    EXPECT_TRUE(log.lines().empty());

    auto sphere = std::make_shared<tx::sphere>();
    sphere->instance = wall_8;
    // No upgrade leads the sphere to something this kernel accepts, so convert fails and logs
    // UNS002, naming the IfcWall the item came from through wall_8.
    EXPECT_FALSE(kernel->convert(sphere, results));
    const std::vector<std::string> expected = {
        "error UNS002: No support (after considering item upgrade) for sphere (created from "
        "IfcWall) in kernel mesh"};
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(PluginKernels, EachBoundKernelCarriesItsNameAndAbilities) {
    struct kernel_case {
        const char* name;
        bool openings_and_layersets;
    };
    // Only "alpha" lacks openings and layer sets. "beta" is found by name here because SetUp
    // loaded every plugin, the one that binds it included.
    const kernel_case cases[] = {
        {"mesh", true}, {"alpha", false},      {"alpha-x", true},
        {"beta", true}, {"passthrough", true}, {"Dash-Ed", true},
    };
    for (const kernel_case& c : cases) {
        const auto kernel = plugin_kernel(c.name);
        // Both names echo the bound name exactly, capitals and dash kept, as in "Dash-Ed".
        EXPECT_EQ(kernel->geometry_library(), c.name);
        EXPECT_EQ(kernel->backend_id(), c.name);
        results_type results;
        ASSERT_TRUE(kernel->convert(unit_square(0), results)) << c.name;
        // The kernel must accept the shape it has just produced itself.
        EXPECT_TRUE(kernel->accepts(*results[0].shape())) << c.name;
        EXPECT_EQ(kernel->supports_openings(), c.openings_and_layersets) << c.name;
        // Empty layer data suffices, because only the outcome and the call counters are checked.
        const geom::layerset_information layers;
        const std::map<express::base, geom::layerset_information> folded;
        if (c.openings_and_layersets) {
            EXPECT_TRUE(kernel->apply_layerset(results, layers)) << c.name;
            EXPECT_TRUE(kernel->apply_folded_layerset(results, layers, folded)) << c.name;
            // A fresh kernel is built on each pass, so its counters show exactly one call each.
            EXPECT_EQ(as_mesh(*kernel).layerset_calls(), 1) << c.name;
            EXPECT_EQ(as_mesh(*kernel).folded_layerset_calls(), 1) << c.name;
        } else {
            EXPECT_THROW(kernel->apply_layerset(results, layers), not_implemented_error) << c.name;
            EXPECT_THROW(kernel->apply_folded_layerset(results, layers, folded),
                         not_implemented_error)
                << c.name;
        }
        // Another kernel's shapes are not its own.
        EXPECT_FALSE(kernel->accepts(
            mesh_shape({Eigen::Vector3d::Zero()}, {}, false, std::string(c.name) + "-other")))
            << c.name;
    }
}

TEST_F(PluginKernels, OpeningsAreAnsweredAsTheKnobSays) {
    struct openings_case {
        const char* name;
        boost::optional<int> mode;
        std::string outcome;
        std::size_t output;
    };
    // Fields are the kernel, the openings knob (none leaves the default), the expected outcome as
    // "true", "false" or classified error text, and the output size. For example, beta with fewer
    // returns false yet still leaves 1 result.
    const openings_case cases[] = {
        {"mesh", boost::none, "true", 2},
        {"mesh", int(knobs::subtract), "true", 2},
        {"beta", int(knobs::fail), "false", 2},
        {"beta", int(knobs::fewer), "false", 1},
        {"mesh", int(knobs::raise), std::string("runtime: ") + knobs::openings_failure, 0},
        // A kernel without openings fails whatever the knob says.
        {"alpha", int(knobs::subtract), "false", 0},
    };
    for (const openings_case& c : cases) {
        geom::settings s;
        // The knob is written into the settings before construction, so the kernel starts with
        // that mode.
        knobs::openings(s) = c.mode;
        const auto kernel = plugin_kernel(c.name, s);
        const results_type results = two_squares(*kernel);
        results_type output;
        bool done = false;
        // classified_error_of yields "<no error>" when nothing is thrown; only then is the outcome
        // replaced by the returned bool.
        std::string outcome = classified_error_of([&] {
            done = kernel->process_openings(express::entity(), {}, results, tx::matrix4(), output);
        });
        if (outcome == "<no error>") outcome = done ? "true" : "false";
        EXPECT_EQ(outcome, c.outcome) << c.name << " " << c.mode.value_or(-1);
        EXPECT_EQ(output.size(), c.output) << c.name << " " << c.mode.value_or(-1);
        // Every case, alpha and the throwing one included, reaches process_openings exactly once.
        EXPECT_EQ(as_mesh(*kernel).openings_calls(), 1);
    }
}

TEST_F(PluginKernels, UnifyingJoinsTheMeshesWhereTheirPlacementsPutThem) {
    const auto kernel = plugin_kernel("beta");
    const results_type results = two_squares(*kernel);
    results_type output;
    // Two squares of 4 points and 2 triangles each join into 8 points and 4 triangles. Their
    // placements are baked into the points, so the fifth point, the first of the moved square,
    // sits at x 5, and the result's own placement is the identity.
    ASSERT_TRUE(kernel->unify_shapes(results, output));
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].ItemId(), 7);
    EXPECT_TRUE(output[0].placement()->is_identity());
    const mesh_shape& joined = mesh_of(output[0]);
    ASSERT_EQ(joined.points().size(), 8u);
    EXPECT_EQ(joined.triangles().size(), 4u);
    EXPECT_DOUBLE_EQ(joined.points()[4].x(), 5.0);

    results_type none;
    // An empty input fails and leaves the output untouched.
    EXPECT_FALSE(kernel->unify_shapes({}, none));
    EXPECT_TRUE(none.empty());

    geom::settings refusing;
    knobs::throw_unify(refusing) = true;
    // Settings applied after construction change the knobs of a kernel that already exists.
    kernel->apply_settings(refusing);
    EXPECT_EQ(classified_error_of([&] { kernel->unify_shapes(results, output); }),
              std::string("runtime: ") + knobs::unify_failure);
    // The throwing call neither clears nor extends the output left by the first call.
    EXPECT_EQ(output.size(), 1u);
    // The counter includes the successful, the empty and the throwing call.
    EXPECT_EQ(as_mesh(*kernel).unify_calls(), 3);
}

TEST_F(PluginKernels, ClonesAreOfThePluginsClassUnlessTheKnobRefuses) {
    const auto kernel = plugin_kernel("alpha-x");
    // Opposite values, so each flag's copy is checked on its own.
    kernel->is_first = true;
    kernel->is_last = false;
    stored_log other;
    const std::unique_ptr<abstract_kernel> copy(kernel->clone(other.get()));
    ASSERT_TRUE(copy);
    const abstract_kernel& made = *copy;
    const abstract_kernel& original = *kernel;
    EXPECT_EQ(typeid(made), typeid(original));
    EXPECT_EQ(copy->geometry_library(), "alpha-x");
    // The copy logs into the log handed to clone, not into the fixture's.
    EXPECT_EQ(&copy->logger(), &other.get());
    EXPECT_TRUE(copy->is_first);
    EXPECT_FALSE(copy->is_last);
    // The copy records into the same calls.
    results_type results;
    EXPECT_TRUE(copy->convert(unit_square(0), results));
    // The face call made by the copy shows up in the original's counters.
    EXPECT_EQ(as_mesh(*kernel).calls_of(kinds::face), 1u);

    geom::settings refusing;
    knobs::throw_clone(refusing) = true;
    kernel->apply_settings(refusing);
    // Deleting whatever clone returns keeps the check free of leaks; the knob makes clone throw.
    EXPECT_EQ(classified_error_of([&] { delete kernel->clone(other.get()); }),
              std::string("runtime: ") + knobs::clone_failure);
}

TEST_F(PluginKernels, ATessellationFactorGivesFinerPolygons) {
    const auto kernel = plugin_kernel("mesh");
    // A unit disk, made by upgrading a radius-1 circle to a face.
    const auto disk = [] { return *tx::curve_to_face_upgrade_impl(circle_of(1.0)); };
    std::vector<std::size_t> points;
    for (const double factor : {1.0, 4.0}) {
        geom::settings s;
        knobs::tessellation_factor(s) = factor;
        // The same kernel is reused, with only the factor changing between the two passes.
        kernel->apply_settings(s);
        results_type results;
        ASSERT_TRUE(kernel->convert(disk(), results));
        points.push_back(mesh_of(results[0]).points().size());
    }
    EXPECT_GT(points[1], points[0]);
}

// Extrusions of polygon faces become closed prisms facing outwards, their
// volume the profile's area times the height the sweep reaches, whichever
// way the profile runs and the direction points.
TEST_F(PluginKernels, ExtrusionsOfPolygonsArePrisms) {
    const auto z = [](double length) { return std::make_shared<tx::direction3>(0, 0, length); };
    // An L of area 3: at depth 1.5 it gives volume 4.5. Its 6 corners give 4 triangles for each
    // cap and 12 for the sides, 20 in all.
    const auto l_shape = [] {
        const auto first = pt(0, 0);
        return face_through({first, pt(2, 0), pt(2, 1), pt(1, 1), pt(1, 2), pt(0, 2), first});
    };
    const auto clockwise = [] {
        const auto first = pt(0, 0);
        return face_through({first, pt(0, 1), pt(1, 1), pt(1, 0), first});
    };
    auto raised = unit_square(0);
    raised->matrix = translation(0, 0, 5);
    struct prism_case {
        const char* name;
        std::shared_ptr<tx::face> profile;
        std::shared_ptr<tx::direction3> direction;
        double depth;
        double volume;
        std::size_t triangles;
        double lowest;
        double highest;
    };
    // The height is depth times the unit direction's z. Oblique (3,0,4) has length 5, so depth 5
    // reaches z 4, for volume 4. z(4) is normalised, so depth 2 reaches z 2. The raised profile's
    // own matrix lifts the mesh to 5..6. The clockwise square still gives positive volume.
    const prism_case cases[] = {
        {"unit square up", unit_square(0), z(1), 2, 2, 12, 0, 2},
        {"unit square down", unit_square(0), z(-1), 2, 2, 12, -2, 0},
        {"clockwise square", clockwise(), z(1), 2, 2, 12, 0, 2},
        {"direction not of unit length", unit_square(0), z(4), 2, 2, 12, 0, 2},
        {"oblique", unit_square(0), std::make_shared<tx::direction3>(3, 0, 4), 5, 4, 12, 0, 4},
        {"L-shaped profile", l_shape(), z(1), 1.5, 4.5, 20, 0, 1.5},
        {"placed profile", raised, z(1), 1, 1, 12, 5, 6},
    };
    const auto kernel = plugin_kernel("mesh");
    for (const prism_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto extrusion =
            std::make_shared<tx::extrusion>(translation(7, 0, 0), c.profile, c.direction, c.depth);
        extrusion->instance = wall_7;
        results_type results;
        ASSERT_TRUE(kernel->convert(extrusion, results));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ItemId(), 7);
        // The extrusion's own placement goes to the result, not the mesh.
        EXPECT_EQ(results[0].placement(), extrusion->matrix);
        const mesh_shape& prism = mesh_of(results[0]);
        EXPECT_TRUE(prism.is_closed());
        EXPECT_EQ(prism.points().size(), 2 * (c.profile->children[0]->children.size()));
        EXPECT_EQ(prism.triangles().size(), c.triangles);
        EXPECT_NEAR(prism.volume().to_double(), c.volume, 1e-12);
        double lowest = prism.points()[0].z();
        double highest = lowest;
        for (const Eigen::Vector3d& p : prism.points()) {
            lowest = std::min(lowest, p.z());
            highest = std::max(highest, p.z());
        }
        EXPECT_NEAR(lowest, c.lowest, 1e-12);
        EXPECT_NEAR(highest, c.highest, 1e-12);
    }
    // The counter is not reset between cases, so it totals one extrusion call per case.
    EXPECT_EQ(as_mesh(*kernel).calls_of(kinds::extrusion), std::size(cases));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PluginKernels, ExtrusionsThatAreNoPrismsFailWithTheReason) {
    auto holed = unit_square(0);
    // A second copy of the boundary gives the face two boundaries.
    holed->children.push_back(unit_square(0)->children[0]);
    const auto flat = std::make_shared<tx::direction3>(1, 0, 0);
    const auto up = std::make_shared<tx::direction3>(0, 0, 1);
    const auto first = pt(0, 0);
    struct refused_case {
        std::shared_ptr<tx::item> basis;
        std::shared_ptr<tx::direction3> direction;
        std::string reason;
    };
    // In order: a bare boundary rather than a face, two boundaries, a profile of only two corners,
    // a null direction, a zero direction, and a direction lying in the profile's plane.
    const refused_case cases[] = {
        {unit_square(0)->children[0], up, "an extrusion needs a profile face of one boundary"},
        {holed, up, "an extrusion needs a profile face of one boundary"},
        {face_through({first, pt(1, 0), first}), up, "an extrusion profile needs three corners"},
        {unit_square(0), nullptr, "an extrusion needs a direction"},
        {unit_square(0), std::make_shared<tx::direction3>(0, 0, 0),
         "an extrusion needs a direction"},
        {unit_square(0), flat, "an extrusion with no height"},
    };
    const auto kernel = plugin_kernel("mesh");
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The log is cleared on each pass, so each case expects exactly its own single line.
        log.get().clear();
        results_type results;
        EXPECT_FALSE(kernel->convert(
            std::make_shared<tx::extrusion>(nullptr, c.basis, c.direction, 1.0), results));
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"error GEO027: Test kernel: " + c.reason});
    }
}

}  // namespace
}  // namespace korvane::test
