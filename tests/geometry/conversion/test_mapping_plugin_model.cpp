// The test mapping plugin as later tests use it: what it makes of the
// building model (tests/data/geometry/building.ifc), read through the schema
// plugin of its schema.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "tests/geometry/conversion/registry_fixtures.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/geometry/support/test_knobs.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;
using id_list = std::vector<unsigned>;

// Collects the ids in order and writes 0 for a null instance, so an empty handle in a product list
// still shows up in a comparison and is never asked for its id.
id_list instance_ids(const std::vector<express::base>& instances) {
    id_list ids;
    for (const auto& instance : instances) ids.push_back(instance ? instance.id() : 0);
    return ids;
}

// The translation of a placement item.
Eigen::Vector3d origin_of(const std::shared_ptr<tx::matrix4>& placement) {
    // Reads rows 0 to 2 of column 3 of the 4x4 matrix, which is the translation part; the pointer
    // is used as given, so callers pass a placement the mapping has already produced.
    return placement->ccomponents().block<3, 1>(0, 3);
}

// Gives each test the building model and a mapping built from default settings, with messages
// collected in log, so tests can compare against fixed instance ids of that model.
class MappingPluginModel : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both folders must be searchable before the file is opened and the mapping constructed:
        // the schema folder serves the model's schema, and mappings/good serves its mapping.
        search_geometry_plugins({"schema", "mappings/good"});
        document = std::make_unique<korvane::file>(building_model_path(),
                                                   filetype::step_physical_file, true, log.get());
        // A fatal failure in SetUp stops the test before its body, so no test runs with a missing
        // document or mapping.
        ASSERT_EQ(document->good(), file_open_status::opened);
        mapping = make_mapping(geom::settings());
    }

    // Goes through the registry each time, so a test can get a second mapping with its own
    // settings beside the fixture's default one.
    std::unique_ptr<geom::abstract_mapping> make_mapping(const geom::settings& s) {
        return geom::impl::mapping_registry_instance().construct(document.get(), s, log.get());
    }

    express::base at(int id) const { return document->instance_by_id(id); }

    // Returns each task as its representation id and the ids of its products, in the order
    // get_representation_tasks filled the vector; along the way it checks that every task's index
    // equals its position, so a gap or a reordering fails the calling test.
    std::vector<std::pair<unsigned, id_list>> tasks_of(
        geom::abstract_mapping& m, const std::vector<geom::instance_filter>& filters = {}) {
        std::vector<geom::geometry_conversion_task> tasks;
        m.get_representation_tasks(filters, tasks);
        std::vector<std::pair<unsigned, id_list>> listed;
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            EXPECT_EQ(tasks[i].index, static_cast<int>(i));
            listed.emplace_back(tasks[i].representation.id(), instance_ids(tasks[i].products));
        }
        return listed;
    }

    // A null item, or one of another type than T, records a failure naming the id and returns
    // null, so callers assert before using it; an item must also carry the instance it was made
    // from.
    template <class T>
    std::shared_ptr<T> mapped(int id) {
        auto item = std::dynamic_pointer_cast<T>(mapping->map_instance(at(id)));
        EXPECT_TRUE(item) << "#" << id;
        if (item) {
            EXPECT_EQ(item->instance.id(), static_cast<unsigned>(id));
        }
        return item;
    }

    // Declared first, so it is destroyed last and outlives the document and mapping that were
    // given log.get(); the mapping is destroyed before the document it reads.
    stored_log log;
    std::unique_ptr<korvane::file> document;
    std::unique_ptr<geom::abstract_mapping> mapping;
};

TEST_F(MappingPluginModel, TasksGroupTheProductsOfEachRepresentationInIdOrder) {
    // One task per representation, in representation id order, with its products in id order:
    // walls 50 and 51 share representation 21.
    const std::vector<std::pair<unsigned, id_list>> expected = {
        {21, {50, 51}}, {23, {60}}, {26, {52}}, {29, {40}}, {31, {61}}, {33, {70}},
    };
    EXPECT_EQ(tasks_of(*mapping), expected);
}

TEST_F(MappingPluginModel, AProductIsListedOnlyWhenEveryFilterPassesIt) {
    // Every filter must pass a product: the type filter keeps walls 50, 51 and 52, then the id
    // filter drops 51, so 21 keeps only 50 and representations left with no product drop out.
    const std::vector<geom::instance_filter> filters = {
        [](const express::base& product) { return product.declaration().is("IfcWall"); },
        [](const express::base& product) { return product.id() != 51; },
    };
    const std::vector<std::pair<unsigned, id_list>> expected = {{21, {50}}, {26, {52}}};
    EXPECT_EQ(tasks_of(*mapping, filters), expected);
}

TEST_F(MappingPluginModel, TheTasksKnobMakesListingThrow) {
    geom::settings s;
    // The knob set in settings makes the mapping throw knobs::tasks_failure from
    // get_representation_tasks; the vector stays empty, so a failed listing hands back nothing
    // half-filled.
    knobs::throw_tasks(s) = true;
    const auto refusing = make_mapping(s);
    std::vector<geom::geometry_conversion_task> tasks;
    EXPECT_EQ(error_of([&] { refusing->get_representation_tasks({}, tasks); }),
              knobs::tasks_failure);
    EXPECT_TRUE(tasks.empty());
}

TEST_F(MappingPluginModel, MeshesBecomeClosedShellsWithTheirStyles) {
    // Representation 21 holds one closed shell made from mesh 20, six faces and manifold, carrying
    // the Brick style with diffuse red 0.8.
    const auto body = mapped<tx::collection>(21);
    ASSERT_EQ(body->children.size(), 1u);
    const auto shell = std::dynamic_pointer_cast<tx::shell>(body->children[0]);
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->instance.id(), 20u);
    EXPECT_EQ(shell->closed, std::optional<bool>(true));
    EXPECT_EQ(shell->children.size(), 6u);
    EXPECT_TRUE(shell->is_manifold());
    ASSERT_TRUE(shell->surface_style);
    EXPECT_EQ(shell->surface_style->name, "Brick");
    EXPECT_DOUBLE_EQ(shell->surface_style->diffuse.r(), 0.8);
    // The space's mesh has no style.
    const auto space_body = mapped<tx::collection>(23);
    ASSERT_EQ(space_body->children.size(), 1u);
    EXPECT_FALSE(space_body->children[0]->surface_style);
}

TEST_F(MappingPluginModel, MappedItemsAreSingleChildCollectionsWithPlacements) {
    // Representation 26 holds the mapped item 25 as a collection translated by (0, 0, 2) with a
    // single child.
    const auto body = mapped<tx::collection>(26);
    ASSERT_EQ(body->children.size(), 1u);
    const auto mapped_item = std::dynamic_pointer_cast<tx::collection>(body->children[0]);
    ASSERT_TRUE(mapped_item);
    EXPECT_EQ(mapped_item->instance.id(), 25u);
    EXPECT_TRUE(origin_of(mapped_item->matrix).isApprox(Eigen::Vector3d(0, 0, 2)));
    ASSERT_EQ(mapped_item->children.size(), 1u);
    // With caching on, the source is the very item of its representation.
    EXPECT_EQ(mapped_item->children[0], mapping->map_instance(at(21)));
}

TEST_F(MappingPluginModel, CurvesPrimitivesStylesAndPlacements) {
    // Representation 29 holds an unplaced line and a circle of radius 2.5 placed at (0, 0, 2).
    const auto axis = mapped<tx::collection>(29);
    ASSERT_EQ(axis->children.size(), 2u);
    EXPECT_EQ(axis->children[0]->kind(), tx::kinds::line);
    EXPECT_FALSE(axis->children[0]->matrix);
    const auto circle = std::dynamic_pointer_cast<tx::circle>(axis->children[1]);
    ASSERT_TRUE(circle);
    EXPECT_DOUBLE_EQ(circle->radius, 2.5);
    EXPECT_TRUE(origin_of(circle->matrix).isApprox(Eigen::Vector3d(0, 0, 2)));

    const auto sphere_body = mapped<tx::collection>(31);
    ASSERT_EQ(sphere_body->children.size(), 1u);
    const auto sphere = std::dynamic_pointer_cast<tx::sphere>(sphere_body->children[0]);
    ASSERT_TRUE(sphere);
    EXPECT_DOUBLE_EQ(sphere->radius, 1.5);

    // Style 4 keeps transparency 0.7, while style 3 is made without one.
    const auto glass = mapped<tx::style>(4);
    EXPECT_EQ(glass->name, "Glass");
    EXPECT_DOUBLE_EQ(glass->transparency, 0.7);
    EXPECT_FALSE(mapped<tx::style>(3)->has_transparency());

    // Placements nest: the opening in wall one on the storey.
    EXPECT_TRUE(origin_of(mapped<tx::matrix4>(14)).isApprox(Eigen::Vector3d(1500, 0, 3000)));
    // What the mapping has no item for.
    EXPECT_FALSE(mapping->map_instance(at(2)));
    EXPECT_FALSE(mapping->map_instance(at(7)));
    EXPECT_FALSE(mapping->map_instance(express::base()));
}

TEST_F(MappingPluginModel, ProductsMapToTheirPlacements) {
    EXPECT_TRUE(
        origin_of(mapped<tx::collection>(50)->matrix).isApprox(Eigen::Vector3d(1000, 0, 3000)));
    // Without ObjectPlacement: an identity placement, never none.
    const auto building = mapped<tx::collection>(41);
    ASSERT_TRUE(building->matrix);
    EXPECT_TRUE(building->matrix->is_identity());
    EXPECT_TRUE(building->children.empty());
}

TEST_F(MappingPluginModel, CachingGivesTheSameItemsAndCanBeTurnedOff) {
    EXPECT_EQ(mapping->map_instance(at(21)), mapping->map_instance(at(21)));
    mapping->use_caching() = false;
    // With caching off, each call builds a new item, so two maps of mesh 20 differ by pointer.
    EXPECT_NE(mapping->map_instance(at(20)), mapping->map_instance(at(20)));
}

TEST_F(MappingPluginModel, ParentsOpeningsRepresentationsAndMaterials) {
    // One row per instance: the expected ids of its parent (asked with true), openings,
    // representation, material and fallback material, with 0 for none.
    struct relations {
        int id;
        unsigned parent;
        id_list openings;
        unsigned representation;
        unsigned material;
        unsigned fallback;
    };
    const relations cases[] = {
        {50, 42, {70, 71}, 21, 3, 0},
        {51, 42, {}, 21, 0, 6},
        {61, 60, {}, 31, 0, 0},
        {40, 1, {}, 29, 0, 0},
        {70, 0, {}, 33, 0, 0},
        {71, 0, {}, 0, 0, 0},
        // Not products.
        {6, 0, {}, 0, 5, 0},
        {20, 0, {}, 0, 0, 0},
    };
    // Turns a null handle into 0, so "none" compares like any id in the table.
    const auto id = [](const express::base& instance) { return instance ? instance.id() : 0u; };
    for (const relations& c : cases) {
        const express::base instance = at(c.id);
        EXPECT_EQ(id(mapping->find_parent(instance, true)), c.parent) << c.id;
        EXPECT_EQ(instance_ids(mapping->find_openings(instance)), c.openings) << c.id;
        EXPECT_EQ(id(mapping->find_representation(instance)), c.representation) << c.id;
        EXPECT_EQ(id(mapping->find_material(instance)), c.material) << c.id;
        EXPECT_EQ(id(mapping->find_material_fallback(instance)), c.fallback) << c.id;
    }
}

TEST_F(MappingPluginModel, LayerSetsAndFoldedPairs) {
    geom::layerset_information layers;
    int id = 0;
    // Wall 50 has layer set 7 with thicknesses 100 and 50, styled Brick and Plaster; wall 51 and
    // mesh 20 have none.
    ASSERT_TRUE(mapping->find_layerset(at(50), layers, id));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(layers.values, (std::vector<double>{100., 50.}));
    ASSERT_EQ(layers.styles.size(), 2u);
    EXPECT_EQ(layers.styles[0].name, "Brick");
    EXPECT_EQ(layers.styles[1].name, "Plaster");
    geom::layerset_information none;
    EXPECT_FALSE(mapping->find_layerset(at(51), none, id));
    EXPECT_FALSE(mapping->find_layerset(at(20), none, id));

    std::vector<std::pair<express::base, express::base>> pairs;
    // Wall 51 folds into one pair, walls 50 and 52; wall 50 gives no pair and leaves the vector
    // empty.
    ASSERT_TRUE(mapping->find_folded_layerset_elements(at(51), pairs));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first.id(), 50u);
    EXPECT_EQ(pairs[0].second.id(), 52u);
    pairs.clear();
    EXPECT_FALSE(mapping->find_folded_layerset_elements(at(50), pairs));
    EXPECT_TRUE(pairs.empty());
}

TEST_F(MappingPluginModel, TheUnitIsTheProjects) {
    // The unit comes from the model's project: millimetres, with magnitude 0.001.
    EXPECT_EQ(mapping->unit_name(), "MILLIMETRE");
    EXPECT_DOUBLE_EQ(mapping->unit_magnitude(), 0.001);
}

// A model without project, whose placements refer to each other in a cycle.
TEST(MappingPluginSmallModel, NoProjectGivesMetresAndACycleOfReferencesAnError) {
    // The model is built from a string so it holds only the two placements; its schema still has
    // to be served by the schema plugin folder.
    search_geometry_plugins({"schema", "mappings/good"});
    const std::string model =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
        "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('TEST_GEOMETRY_SCHEMA'));\n"
        "ENDSEC;\nDATA;\n"
        "#1=IFCTESTPLACEMENT((0.,0.,1.),#2);\n"
        "#2=IFCTESTPLACEMENT((0.,0.,1.),#1);\n"
        "ENDSEC;\nEND-ISO-10303-21;\n";
    stored_log log;
    // The file is read from memory, with the length passed explicitly.
    korvane::file document(model.data(), static_cast<int>(model.size()), log.get());
    ASSERT_EQ(document.good(), file_open_status::opened);
    const auto mapping =
        geom::impl::mapping_registry_instance().construct(&document, geom::settings(), log.get());
    // With no project to read, the unit falls back to metres with magnitude 1.
    EXPECT_EQ(mapping->unit_name(), "METRE");
    EXPECT_DOUBLE_EQ(mapping->unit_magnitude(), 1.0);
    // Each placement refers to the other, so mapping follows references until it passes 64 levels
    // and throws rather than recursing without end.
    EXPECT_EQ(classified_error_of([&] { mapping->map_instance(document.instance_by_id(1)); }),
              "runtime: Test mapping: references nest deeper than 64 levels");
    // Nothing half-made was kept: the next attempt fails the same way.
    EXPECT_EQ(classified_error_of([&] { mapping->map_instance(document.instance_by_id(2)); }),
              "runtime: Test mapping: references nest deeper than 64 levels");
    // Both failures only throw and write nothing to the log.
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace korvane::test
