// The IFC4 test mapping plugin on the real wall model
// (tests/data/ifc4_wall_with_opening_and_window.ifc): what it answers the
// converter and the iterator, found through the model's inverse attributes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "korvane/parse/file.h"
#include "tests/geometry/conversion/ifc4_model_fixtures.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;
namespace wm = wall_model;

// Points come out of the mapping in metres, so a distance under 1e-12 between them counts as the
// same point.
bool near(const Eigen::Vector3d& a, const Eigen::Vector3d& b) { return (a - b).norm() < 1e-12; }

// The point object at the start (or the end) of a straight edge.
std::shared_ptr<tx::point3> point_end(const tx::edge& e, bool start) {
    // std::get throws if the edge end is not held as a point3 pointer, so an end in any other form
    // fails the test with an exception rather than a mismatch.
    return std::get<std::shared_ptr<tx::point3>>(start ? e.start : e.end);
}

class Ifc4Mapping : public Ifc4ModelTest {
  protected:
    void SetUp() override {
        Ifc4ModelTest::SetUp();
        // A skipped base setup returns before the model is opened, so model stays null and no test
        // body reads it.
        if (IsSkipped()) return;
        // Each test gets its own freshly opened model, so an attribute one test edits does not
        // reach another.
        model = open(wall_model_path());
    }

    std::unique_ptr<geom::abstract_mapping> mapping_of(korvane::file& document,
                                                       const geom::settings& s = {}) {
        // Each call constructs a new mapping over the given document, so a mapping built after an
        // edit sees the edited model.
        return geom::impl::mapping_registry_instance().construct(&document, s, log.get());
    }

    // Looks only in the fixture's model; documents opened from edited text are read through their
    // own instance_by_id.
    express::base at(unsigned id) const { return model->instance_by_id(id); }

    // A null instance becomes 0, so "no result" compares against the 0 in expected ids.
    static unsigned id_of(const express::base& instance) { return instance ? instance.id() : 0; }

    std::unique_ptr<korvane::file> model;
};

TEST_F(Ifc4Mapping, TasksAreTheShapeRepresentationsOfProductsOtherThanOpenings) {
    auto mapping = mapping_of(*model);
    std::vector<geom::geometry_conversion_task> tasks;
    // An empty filter list keeps every product: the wall's axis and body and the window's body;
    // the opening's body yields no task.
    mapping->get_representation_tasks({}, tasks);
    ASSERT_EQ(tasks.size(), 3u);
    const unsigned representations[] = {wm::wall_axis, wm::wall_body, wm::window_body};
    const unsigned products[] = {wm::wall, wm::wall, wm::window};
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE(i);
        // Tasks are numbered by their position in the list, starting from 0.
        EXPECT_EQ(tasks[i].index, static_cast<int>(i));
        EXPECT_EQ(tasks[i].representation.id(), representations[i]);
        ASSERT_EQ(tasks[i].products.size(), 1u);
        EXPECT_EQ(tasks[i].products[0].id(), products[i]);
    }

    // A filter leaves the wall out; the window's task is numbered anew.
    tasks.clear();
    // The filter returns false for the wall, so the wall's two tasks drop out and the window's
    // becomes index 0.
    mapping->get_representation_tasks(
        {[](const express::base& product) { return product.id() != wm::wall; }}, tasks);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].index, 0);
    EXPECT_EQ(tasks[0].representation.id(), wm::window_body);
}

TEST_F(Ifc4Mapping, ParentsFollowContainmentAggregationAndVoids) {
    auto mapping = mapping_of(*model);
    const struct {
        unsigned child;
        unsigned parent;  // 0: none
    } cases[] = {
        {wm::wall, wm::storey},     {wm::window, wm::storey}, {wm::opening, wm::wall},
        {wm::storey, wm::building}, {wm::building, wm::site}, {wm::site, wm::project},
        {wm::project, 0},           {wm::layer_set_usage, 0},
    };
    // Wall and window lead to the storey they are contained in, the opening to the wall it voids,
    // and each spatial level to the one aggregating it; the project and the layer set usage lead
    // nowhere.
    for (const auto& c : cases) {
        EXPECT_EQ(id_of(mapping->find_parent(at(c.child), true)), c.parent) << "#" << c.child;
    }
    // A null instance gives a null parent instead of an exception.
    EXPECT_FALSE(mapping->find_parent({}, true));
}

TEST_F(Ifc4Mapping, AWindowContainedNowhereHasTheOpeningItFillsAsParent) {
    // The storey keeps only the wall.
    at(wm::containment)
        .set_attribute_value("RelatedElements", std::vector<express::base>{at(wm::wall)});
    // Built after the containment edit, so the window is no longer found in the storey.
    auto mapping = mapping_of(*model);
    // With no containment left, the window's parent is the opening it fills; the wall keeps the
    // storey.
    EXPECT_EQ(id_of(mapping->find_parent(at(wm::window), true)), wm::opening);
    EXPECT_EQ(id_of(mapping->find_parent(at(wm::wall), true)), wm::storey);
}

TEST_F(Ifc4Mapping, OpeningsAndTheirBodiesComeThroughTheVoidingRelationship) {
    auto mapping = mapping_of(*model);
    const auto openings = mapping->find_openings(at(wm::wall));
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].id(), wm::opening);
    // Only the wall has a voiding relationship; a representation passed as a product finds nothing
    // either.
    for (const unsigned none : {wm::window, wm::opening, wm::storey, wm::wall_body}) {
        EXPECT_TRUE(mapping->find_openings(at(none)).empty()) << "#" << none;
    }
    // The body, also where it is not the first representation.
    EXPECT_EQ(id_of(mapping->find_representation(at(wm::opening))), wm::opening_body);
    EXPECT_EQ(id_of(mapping->find_representation(at(wm::wall))), wm::wall_body);
    // The storey has no body, and a representation is no product, so both give 0.
    EXPECT_EQ(id_of(mapping->find_representation(at(wm::storey))), 0u);
    EXPECT_EQ(id_of(mapping->find_representation(at(wm::wall_body))), 0u);
}

TEST_F(Ifc4Mapping, MaterialsTypesAndTheLayerSetUsage) {
    auto mapping = mapping_of(*model);
    // The wall's material is its layer set usage, the window's its own material association; the
    // window's fallback comes from its type and the wall has none.
    EXPECT_EQ(id_of(mapping->find_material(at(wm::wall))), wm::layer_set_usage);
    EXPECT_EQ(id_of(mapping->find_material(at(wm::window))), wm::window_materials);
    EXPECT_EQ(id_of(mapping->find_material(at(wm::opening))), 0u);
    EXPECT_EQ(id_of(mapping->find_material_fallback(at(wm::window))), wm::window_type);
    EXPECT_EQ(id_of(mapping->find_material_fallback(at(wm::wall))), 0u);
    // Materials make no styles: the file styles none of them.
    EXPECT_EQ(mapping->map_instance(at(wm::layer_set_usage)), nullptr);
    // Neither material instance maps to a style object.
    EXPECT_EQ(mapping->map_instance(at(wm::window_materials)), nullptr);

    // One layer of 300 mm, 150 mm on either side of the axis, in metres.
    geom::layerset_information layers;
    // Receives the id of the layer set usage that find_layerset read.
    int id = 0;
    ASSERT_TRUE(mapping->find_layerset(at(wm::wall), layers, id));
    EXPECT_EQ(id, static_cast<int>(wm::layer_set_usage));
    ASSERT_EQ(layers.values.size(), 2u);
    // Two values for one layer: -150 mm and +150 mm times 0.001.
    EXPECT_DOUBLE_EQ(layers.values[0], -0.15);
    EXPECT_DOUBLE_EQ(layers.values[1], 0.15);
    EXPECT_TRUE(layers.items.empty());
    EXPECT_TRUE(layers.styles.empty());
    // Products without a layer set make find_layerset return false and leave the out-parameter
    // empty.
    for (const unsigned without : {wm::window, wm::opening}) {
        geom::layerset_information none;
        EXPECT_FALSE(mapping->find_layerset(at(without), none, id)) << "#" << without;
        EXPECT_TRUE(none.values.empty());
    }
    std::vector<std::pair<express::base, express::base>> pairs;
    // The wall's layer set folds no elements, so nothing is paired.
    EXPECT_FALSE(mapping->find_folded_layerset_elements(at(wm::wall), pairs));
    EXPECT_TRUE(pairs.empty());
}

TEST_F(Ifc4Mapping, ABodyIsAPlacedExtrusionOfItsProfileInMetres) {
    auto mapping = mapping_of(*model);
    const auto body =
        std::dynamic_pointer_cast<tx::collection>(mapping->map_instance(at(wm::wall_body)));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->instance.id(), wm::wall_body);
    ASSERT_EQ(body->children.size(), 1u);
    const auto solid = std::dynamic_pointer_cast<tx::extrusion>(body->children[0]);
    ASSERT_NE(solid, nullptr);
    // The file's depth of 2000 mm times 0.001 gives 2 m.
    EXPECT_DOUBLE_EQ(solid->depth, 2.0);
    EXPECT_EQ(solid->direction->ccomponents(), Eigen::Vector3d(0, 0, 1));
    // The solid's position is at the origin, so its matrix is either absent or the identity.
    EXPECT_TRUE(!solid->matrix || solid->matrix->is_identity());
    const auto profile = std::dynamic_pointer_cast<tx::face>(solid->basis);
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->children.size(), 1u);
    const auto& boundary = *profile->children[0];
    EXPECT_EQ(boundary.instance.id(), wm::wall_profile_curve);
    EXPECT_EQ(boundary.external, true);
    EXPECT_EQ(boundary.closed, true);
    ASSERT_EQ(boundary.children.size(), 4u);
    // The 3000 by 300 mm rectangle in metres, in the order the polyline lists its points.
    const Eigen::Vector3d corners[] = {{0, 0, 0}, {0, 0.3, 0}, {3, 0.3, 0}, {3, 0, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(near(point_end(*boundary.children[i], true)->ccomponents(), corners[i])) << i;
    }
    // The last edge closes on the first point object.
    EXPECT_EQ(point_end(*boundary.children[3], false), point_end(*boundary.children[0], true));

    // The axis: an open polyline, neither outer boundary nor hole.
    const auto axis =
        std::dynamic_pointer_cast<tx::collection>(mapping->map_instance(at(wm::wall_axis)));
    ASSERT_NE(axis, nullptr);
    ASSERT_EQ(axis->children.size(), 1u);
    // The axis maps to a loop with no face around it, so external stays unset rather than false.
    const auto line = std::dynamic_pointer_cast<tx::loop>(axis->children[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->closed, false);
    EXPECT_FALSE(line->external.has_value());
    ASSERT_EQ(line->children.size(), 1u);
    // The axis runs at y = 0.15 m, halfway through the 0.3 m wall, from x = 0 to 3 m.
    EXPECT_TRUE(near(point_end(*line->children[0], true)->ccomponents(), {0, 0.15, 0}));
    EXPECT_TRUE(near(point_end(*line->children[0], false)->ccomponents(), {3, 0.15, 0}));
}

TEST_F(Ifc4Mapping, ProductsArePlacedThroughTheirChainsOfLocalPlacements) {
    auto mapping = mapping_of(*model);
    const struct {
        unsigned product;
        Eigen::Vector3d origin;
    } cases[] = {
        {wm::site, {0, 0, 0}},
        {wm::wall, {0, 0, 0}},
        {wm::opening, {1, 0, 0.5}},
        {wm::window, {1, 0.05, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        // Mapping a product gives an empty collection that carries only its placement matrix.
        const auto item =
            std::dynamic_pointer_cast<tx::collection>(mapping->map_instance(at(c.product)));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->children.empty());
        ASSERT_NE(item->matrix, nullptr);
        // Placements compose along the chain: the window's own (0, 50, 0) mm on top of the
        // opening's (1000, 0, 500) mm gives (1, 0.05, 0.5) m.
        EXPECT_TRUE(near(item->matrix->translation_part(), c.origin));
        // No placement in the chain rotates, so the 3x3 part stays the identity.
        EXPECT_TRUE((item->matrix->ccomponents().topLeftCorner<3, 3>().isIdentity()));
    }
}

// The length unit of variants of the model: lengths are mapped in metres
// and the magnitude becomes the unit scale of the settings.
TEST_F(Ifc4Mapping, TheLengthUnitSetsTheScaleThroughConversionBasedUnits) {
    // Each conversion-based case completes this #8 line with its name and the measure that defines
    // it.
    const std::string cbu = "#8 = IFCCONVERSIONBASEDUNIT(#12, .LENGTHUNIT., ";
    const struct {
        const char* label;
        std::string from;
        std::string to;
        std::string name;
        double magnitude;
    } cases[] = {
        {"the model's millimetres", wall_model_length_unit, wall_model_length_unit, "MILLIMETRE",
         0.001},
        {"metres", wall_model_length_unit, "#8 = IFCSIUNIT(*, .LENGTHUNIT., $, .METRE.);", "METRE",
         1.0},
        {"inches", wall_model_length_unit,
         cbu + "'INCH', #134);\n#134 = IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(2.54E-2), #135);\n"
               "#135 = IFCSIUNIT(*, .LENGTHUNIT., $, .METRE.);",
         "INCH", 0.0254},
        {"feet of twelve inches", wall_model_length_unit,
         cbu + "'FOOT', #134);\n#134 = IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(12), #135);\n"
               "#135 = IFCCONVERSIONBASEDUNIT(#12, .LENGTHUNIT., 'INCH', #136);\n"
               "#136 = IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(2.54E-2), #137);\n"
               "#137 = IFCSIUNIT(*, .LENGTHUNIT., $, .METRE.);",
         "FOOT", 0.3048},
        {"no unit assignment", "(#20), #7);", "(#20), $);", "METRE", 1.0},
        {"no length unit", "#8, #9", "#9", "METRE", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case swaps its from text for its to text in the model and opens the result.
        auto document = open_text(wall_model_with(c.from, c.to));
        // Feet resolve through a nested unit: 12 times 0.0254 gives 0.3048.
        auto mapping = mapping_of(*document);
        EXPECT_EQ(mapping->unit_name(), c.name);
        EXPECT_DOUBLE_EQ(mapping->unit_magnitude(), c.magnitude);
        ASSERT_TRUE(mapping->settings().unit_scale);
        EXPECT_DOUBLE_EQ(*mapping->settings().unit_scale, c.magnitude);
        const auto body = std::dynamic_pointer_cast<tx::collection>(
            mapping->map_instance(document->instance_by_id(wm::wall_body)));
        ASSERT_NE(body, nullptr);
        const auto solid = std::dynamic_pointer_cast<tx::extrusion>(body->children.at(0));
        ASSERT_NE(solid, nullptr);
        // The wall's depth of 2000 file units scaled by the magnitude, for inches 2000 times
        // 0.0254 = 50.8 m.
        EXPECT_DOUBLE_EQ(solid->depth, 2000 * c.magnitude);
        // A unit that resolves writes nothing to the log.
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(Ifc4Mapping, UnitsThatCannotBeResolvedLeaveMetresAndAreLogged) {
    const std::string cbu = "#8 = IFCCONVERSIONBASEDUNIT(#12, .LENGTHUNIT., ";
    const struct {
        const char* label;
        std::string to;
        std::string reason;
    } cases[] = {
        {"a unit defined through itself",
         cbu + "'LOOP', #134);\n#134 = IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(2.), #8);",
         "IFC4 mapping: conversion-based units refer to each other"},
        {"a factor that is no number",
         cbu + "'WORD', #134);\n#134 = IFCMEASUREWITHUNIT(IFCLABEL('two'), #135);\n"
               "#135 = IFCSIUNIT(*, .LENGTHUNIT., $, .METRE.);",
         "IFC4 mapping: the conversion factor IfcLabel is no number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared per case so the log holds exactly this case's two lines.
        log.get().clear();
        auto document = open_text(wall_model_with(wall_model_length_unit, c.to));
        auto mapping = mapping_of(*document);
        EXPECT_EQ(mapping->unit_name(), "METRE");
        EXPECT_DOUBLE_EQ(mapping->unit_magnitude(), 1.0);
        // An unresolved unit falls back to metres with a magnitude of 1, but unit_scale is left
        // unset.
        EXPECT_FALSE(mapping->settings().unit_scale);
        // Two errors in order: the specific reason, then the failed settings initialisation.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "error GEO400: " + c.reason,
                                   "error GEO401: Unable to initialize conversion settings"}));
    }
}

}  // namespace
}  // namespace korvane::test
