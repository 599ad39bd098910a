// The converter with the test mapping and kernel plugins over the converter
// model (tests/data/geometry/converter.ifc): settings, elements,
// representation ids, layer sets, materials, space transparency, contexts,
// parents, reuse for another product, unification and single conversions.
// Openings are in test_converter_openings.cpp.

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/optional/optional_io.hpp>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/style.h"
#include "tests/geometry/conversion/converter_fixtures.h"
#include "tests/geometry/conversion/registry_fixtures.h"
#include "tests/geometry/support/mesh_shape.h"
#include "tests/geometry/support/test_knobs.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;
using styles = std::vector<std::shared_ptr<tx::style>>;

// Settings whose only change is that layer sets are applied.
geom::settings with_layersets() {
    geom::settings s;
    s.apply_layersets = true;
    return s;
}

// Settings whose only change is that results are placed in world coordinates.
geom::settings in_world_coordinates() {
    geom::settings s;
    s.use_world_coords = true;
    return s;
}

// Lists the style pointer of each result in shape order, with null for a result without style; the
// tests compare these by pointer with the mapping's styles.
styles styles_of(const geom::native_element& e) {
    styles found;
    for (const geom::conversion_result& r : e.geometry->shapes()) found.push_back(r.style_ptr());
    return found;
}

// -- construction ---------------------------------------------------------------

TEST_F(ConverterTest, TheSettingsOfTheConversionAreTheMappingsAfterItInitialised) {
    geom::settings s;
    // A caller setting that must survive into every copy that the mapping's initialisation makes.
    s.cache_shapes = true;
    const auto c = make_converter(s);
    // The test mapping leaves its witness while it initialises.
    const geom::abstract_mapping& mapping = *c->mapping();
    // The converter, the mapping and the kernel each hold settings that carry both the witness and
    // the caller's cache_shapes, so all three hold the initialised settings.
    for (const geom::settings* held :
         {&c->settings(), &mapping.settings(), &c->kernel()->settings()}) {
        EXPECT_EQ(knobs::mapping_witness(*held), std::string(knobs::witness_text));
        EXPECT_EQ(held->cache_shapes, boost::optional<bool>(true));
    }
    EXPECT_FALSE(knobs::mapping_witness(s)) << "the caller's settings stay as they were";
    // The converter logs to the fixture's stored log, which take_log reads.
    EXPECT_EQ(&c->logger(), &log.get());

    const auto e = element_of(*c, 50);
    ASSERT_TRUE(e);
    // The element's geometry and transformation carry the same initialised settings.
    EXPECT_EQ(knobs::mapping_witness(e->geometry->settings()), std::string(knobs::witness_text));
    EXPECT_EQ(knobs::mapping_witness(e->transformation.settings), std::string(knobs::witness_text));
}

TEST_F(ConverterTest, AMappingThatFailsToInitialiseStillConverts) {
    geom::settings s;
    // A test knob that makes the mapping's initialisation throw.
    knobs::throw_init(s) = true;
    const auto c = make_converter(s);
    // The mapping's own failure is logged as GEO400, followed by GEO401.
    EXPECT_EQ(take_log(),
              (std::vector<std::string>{std::string("error GEO400: ") + knobs::init_failure,
                                        "error GEO401: Unable to initialize conversion settings"}));
    // Without a finished initialisation, the settings carry no witness, yet conversion still
    // works.
    EXPECT_FALSE(knobs::mapping_witness(c->settings()));
    EXPECT_TRUE(element_of(*c, 50));
}

TEST_F(ConverterTest, MisuseIsRefusedWithAClearError) {
    const auto c = make_converter();
    const auto without_instance = std::make_shared<tx::collection>();
    const auto placement = std::make_shared<tx::matrix4>();
    const geom::native_element* no_element = nullptr;
    // An element whose geometry is null, with -1 as its parent id.
    const geom::native_element without_geometry(c->settings(), 50, -1, "", "IfcWall", "", "",
                                                nullptr, express::entity());

    EXPECT_EQ(classified_error_of(
                  [&] { geom::converter(nullptr, document.get(), geom::settings(), log.get()); }),
              "other: No geometry kernel to convert with");
    EXPECT_EQ(classified_error_of([&] {
                  c->create_brep_for_representation_and_product(nullptr, at(50), placement);
              }),
              "other: Cannot convert a null item");
    // A collection with no instance behind it fails when the converter reads that instance, which
    // is a runtime error and not the null-item check.
    EXPECT_EQ(classified_error_of([&] {
                  c->create_brep_for_representation_and_product(without_instance, at(50),
                                                                placement);
              }),
              "runtime: Trying to access deleted instance reference");
    // A null element and an element without geometry are both refused with the same error.
    for (const geom::native_element* processed : {no_element, &without_geometry}) {
        EXPECT_EQ(classified_error_of([&] {
                      c->create_brep_for_processed_representation(at(56), placement, processed);
                  }),
                  "other: No processed element to reuse");
    }
}

TEST(ConverterConstruction, ASchemaWithoutMappingMakesNoConverter) {
    search_geometry_plugins({"kernels/good"});
    stored_log log;
    schema_document model("ConverterWithoutMapping");
    // A mesh kernel built from the good kernel folder, so the only thing missing is the mapping.
    auto kernel = geom::kernels::construct(nullptr, "mesh", geom::settings(), log.get());
    EXPECT_EQ(classified_error_of([&] {
                  // The error names the schema in lower case.
                  geom::converter(std::move(kernel), model.document.get(), geom::settings(),
                                  log.get());
              }),
              "korvane: No geometry mapping registered for converterwithoutmapping");
}

// -- elements and representation ids ---------------------------------------------

TEST_F(ConverterTest, TheElementCarriesTheProductItsPlacementAndTheGeometry) {
    const auto c = make_converter();
    const auto e = element_of(*c, 51);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, 51);
    EXPECT_EQ(e->parent_id, 40);
    EXPECT_EQ(e->name, "Layered wall");
    EXPECT_EQ(e->type, "IfcWall");
    EXPECT_EQ(e->guid, "0Wal000000000000000002");
    EXPECT_EQ(e->context, "Body");
    // The unique id is the product id followed by the context in lower case: "Body" gives "-body".
    EXPECT_EQ(e->unique_id, product_id("0Wal000000000000000002") + "-body");
    EXPECT_TRUE(e->product == at(51));
    // The placement of the product's item, shared.
    EXPECT_EQ(e->transformation.matrix, mapped<tx::collection>(*c, 51)->matrix);
    EXPECT_EQ(translation_of(e->transformation.matrix), Eigen::Vector3d(10, 0, 0));

    ASSERT_TRUE(e->geometry);
    // With nothing else applied, the geometry id is the representation's id.
    EXPECT_EQ(e->geometry->id(), "30");
    EXPECT_EQ(e->geometry->entity(), "IfcWall");
    ASSERT_EQ(e->geometry->size(), 1);
    EXPECT_EQ(e->geometry->item_id(0), 20);
    EXPECT_EQ(styles_of(*e), styles{mapped<tx::style>(*c, 4)});
    EXPECT_TRUE(take_log().empty());
    EXPECT_TRUE(take_root_log().empty());
}

TEST_F(ConverterTest, TheRepresentationIdNamesWhatShapedTheResults) {
    struct id_case {
        const char* what;
        int product;
        geom::settings settings;
        const char* id;
    };
    // Layer sets and world coordinates together, so the longest ids show the order of the parts.
    geom::settings everything = with_layersets();
    everything.use_world_coords = true;
    // Each part is added only when it shaped the results, and always in this order after the
    // representation id: layer set, material, openings, world coordinates. For example, #53 with
    // everything gives 31, then -layerset-10, then -material-5, then -world-coords.
    const id_case cases[] = {
        {"plain", 50, {}, "30"},
        {"layer set not asked for", 51, {}, "30"},
        {"layer set", 51, with_layersets(), "30-layerset-9"},
        {"no layer set found", 50, with_layersets(), "30"},
        {"folded layer sets", 52, with_layersets(), "30-layerset-9"},
        {"material", 53, {}, "31-material-5"},
        {"layer set and material", 53, with_layersets(), "31-layerset-10-material-5"},
        {"material of the type", 54, {}, "31-material-5"},
        {"material given to no result", 56, {}, "30"},
        {"no material", 55, {}, "31"},
        {"material beside a style", 60, {}, "32-material-6"},
        {"material and openings", 57, {}, "31-material-5-openings-70-71-72"},
        {"openings without representation", 58, {}, "30-openings-73-74"},
        {"world coordinates", 50, in_world_coordinates(), "30-world-coords"},
        {"everything", 53, everything, "31-layerset-10-material-5-world-coords"},
        {"openings in world coordinates", 57, everything,
         "31-material-5-openings-70-71-72-world-coords"},
    };
    for (const id_case& c : cases) {
        // Each case builds its converter with its own settings.
        const auto conversion = make_converter(c.settings);
        const auto e = element_of(*conversion, c.product);
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->geometry->id(), c.id) << c.what;
        // The unique id starts with "product-", so the representation-id parts never appear in it.
        EXPECT_EQ(e->unique_id.rfind("product-", 0), 0u) << c.what << ": not in the unique id";
    }
}

// -- layer sets -------------------------------------------------------------------

TEST_F(ConverterTest, TheKernelAppliesTheLayerSetOrTheFoldedLayerSets) {
    const auto c = make_converter(with_layersets());
    const mesh_kernel& kernel = kernel_of(*c);

    ASSERT_TRUE(element_of(*c, 51));
    // #51 has a layer set of its own, so only the plain layer-set call is made.
    EXPECT_EQ(kernel.layerset_calls(), 1);
    EXPECT_EQ(kernel.folded_layerset_calls(), 0);
    EXPECT_EQ(kernel.last_layersets().layers.values, (std::vector<double>{0.1, 0.05}));
    ASSERT_EQ(kernel.last_layersets().layers.styles.size(), 2u);
    EXPECT_EQ(kernel.last_layersets().layers.styles[1].name, "Plaster");

    // The first instances of the pairs, each once, with their own layer sets:
    // a second look-up of a repeated one (#51) would add its layers again.
    ASSERT_TRUE(element_of(*c, 52));
    // #52 goes through the folded call once, and the plain call count does not change.
    EXPECT_EQ(kernel.layerset_calls(), 1);
    EXPECT_EQ(kernel.folded_layerset_calls(), 1);
    EXPECT_EQ(kernel.last_layersets().layers.values, (std::vector<double>{0.1, 0.05}));
    const auto& folded = kernel.last_layersets().folded;
    ASSERT_EQ(folded.size(), 2u);
    // The folded map holds #51 and #53 once each, with their own layer values.
    ASSERT_EQ(folded.count(at(51)), 1u);
    ASSERT_EQ(folded.count(at(53)), 1u);
    EXPECT_EQ(folded.at(at(51)).values, (std::vector<double>{0.1, 0.05}));
    EXPECT_EQ(folded.at(at(51)).styles.size(), 2u);
    EXPECT_EQ(folded.at(at(53)).values, (std::vector<double>{0.2}));

    // Without a layer set the kernel is not asked.
    ASSERT_TRUE(element_of(*c, 50));
    // #50 has no layer set, so the total stays at two.
    EXPECT_EQ(kernel.layerset_calls() + kernel.folded_layerset_calls(), 2);
    EXPECT_TRUE(take_log().empty());
}

TEST_F(ConverterTest, LayerSetsAreLeftAloneUnlessAskedFor) {
    const auto c = make_converter();
    ASSERT_TRUE(element_of(*c, 51));
    ASSERT_TRUE(element_of(*c, 52));
    // Without apply_layersets the kernel gets neither kind of layer-set call.
    EXPECT_EQ(kernel_of(*c).layerset_calls() + kernel_of(*c).folded_layerset_calls(), 0);
}

TEST_F(ConverterTest, AKernelWithoutLayerSetsMakesNoElementForALayeredProduct) {
    // The "alpha" kernel is used here in place of the mesh kernel.
    const auto c = make_converter(with_layersets(), "alpha");
    // For a layered product that kernel throws not_implemented_error, and no element comes out.
    EXPECT_EQ(error_of<not_implemented_error>([&] { element_of(*c, 51); }), "Not implemented.");
    EXPECT_TRUE(element_of(*c, 50)) << "a product without layer set converts";
}

// -- materials ----------------------------------------------------------------------

TEST_F(ConverterTest, TheMaterialStylesTheResultsWithoutStyle) {
    const auto c = make_converter();
    const auto brick = mapped<tx::style>(*c, 4);
    const auto plaster = mapped<tx::style>(*c, 5);
    const auto glass = mapped<tx::style>(*c, 6);
    struct material_case {
        const char* what;
        int product;
        styles expected;
    };
    // A material styles only the results that have no style; a result that already has a style
    // keeps it. #60 gets brick from its own style and glass from material 6.
    const material_case cases[] = {
        {"own material", 53, {plaster, plaster}},
        {"material of the type", 54, {plaster, plaster}},
        {"styled results keep their style", 56, {brick}},
        {"only the result without style", 60, {brick, glass}},
        {"no material, every result styled", 50, {brick}},
    };
    for (const material_case& m : cases) {
        const auto e = element_of(*c, m.product);
        ASSERT_TRUE(e) << m.what;
        EXPECT_EQ(styles_of(*e), m.expected) << m.what;
    }
    // No result was left without a style, so GEO031 is never logged.
    EXPECT_TRUE(take_log().empty()) << "no GEO031";
}

TEST_F(ConverterTest, ResultsWithoutStyleAndMaterialAreReportedOncePerProduct) {
    const auto c = make_converter();
    // The type has no material either; both results stay without style.
    const auto e = element_of(*c, 55);
    ASSERT_TRUE(e);
    // With neither a style nor a material, both results stay null and one warning names the
    // product once.
    EXPECT_EQ(styles_of(*e), (styles{nullptr, nullptr}));
    EXPECT_EQ(take_log(), std::vector<std::string>{
                              "warning GEO031: No material and surface styles for: [#55]"});
}

// -- space transparency -------------------------------------------------------------

TEST_F(ConverterTest, SpacesGetTheirTransparencyOnCopiesOfTheirStyles) {
    geom::settings s;
    // Spaces get a transparency of 0.8 whatever transparency their styles had.
    s.force_space_transparency = 0.8;
    const auto c = make_converter(s);
    const auto brick = mapped<tx::style>(*c, 4);
    const auto glass = mapped<tx::style>(*c, 6);

    const auto space = element_of(*c, 60);
    ASSERT_TRUE(space);
    const styles space_styles = styles_of(*space);
    ASSERT_EQ(space_styles.size(), 2u);
    const std::shared_ptr<tx::style> originals[] = {brick, glass};
    // Each style is copied with the same name, instance and diffuse colour but the new
    // transparency, and the copy's hash is recomputed for it.
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(space_styles[i]);
        EXPECT_NE(space_styles[i], originals[i]) << "a copy";
        EXPECT_EQ(space_styles[i]->name, originals[i]->name);
        EXPECT_TRUE(space_styles[i]->instance == originals[i]->instance);
        EXPECT_EQ(space_styles[i]->diffuse.ccomponents(), originals[i]->diffuse.ccomponents());
        EXPECT_DOUBLE_EQ(space_styles[i]->transparency, 0.8);
        EXPECT_EQ(space_styles[i]->hash(), space_styles[i]->calc_hash()) << "no stale hash";
    }
    // The mapping's own styles are left unchanged: brick still has NaN and glass still has 0.7.
    EXPECT_TRUE(std::isnan(brick->transparency)) << "the mapping's styles are unchanged";
    EXPECT_DOUBLE_EQ(glass->transparency, 0.7);

    // A space subtype; its two results shared one style, and share its copy.
    const auto zone = element_of(*c, 61);
    ASSERT_TRUE(zone);
    const styles zone_styles = styles_of(*zone);
    ASSERT_EQ(zone_styles.size(), 2u);
    // Results that shared one style before still share one copy of it.
    EXPECT_EQ(zone_styles[0], zone_styles[1]);
    EXPECT_NE(zone_styles[0], glass);
    EXPECT_DOUBLE_EQ(zone_styles[0]->transparency, 0.8);

    // A wall with the same body keeps the style it shares with the space.
    const auto wall = element_of(*c, 50);
    ASSERT_TRUE(wall);
    // Outside a space, the same body keeps the mapping's style and its unset transparency.
    EXPECT_EQ(styles_of(*wall), styles{brick});
    EXPECT_TRUE(std::isnan(wall->geometry->shapes()[0].style().transparency));
}

TEST_F(ConverterTest, WithoutTheSettingSpacesKeepTheirStyles) {
    const auto c = make_converter();
    const auto space = element_of(*c, 60);
    ASSERT_TRUE(space);
    // Without the setting, a space's results keep the mapping's own style objects.
    EXPECT_EQ(styles_of(*space), (styles{mapped<tx::style>(*c, 4), mapped<tx::style>(*c, 6)}));
    EXPECT_DOUBLE_EQ(mapped<tx::style>(*c, 6)->transparency, 0.7);
}

// -- contexts ---------------------------------------------------------------------

TEST_F(ConverterTest, TheContextIsTheIdentifierElseTheContextType) {
    const auto c = make_converter();
    struct context_case {
        const char* what;
        int representation;
        const char* context;
        const char* suffix;
    };
    // The suffix is the context in lower case with spaces as hyphens, so "Model View" gives
    // "-model-view"; an empty context adds no suffix.
    const context_case cases[] = {
        {"identifier", 31, "Body", "-body"},
        // Set but empty: the context of items is not looked at.
        {"empty identifier", 33, "", ""},
        {"context type", 34, "Model View", "-model-view"},
        {"neither", 35, "", ""},
        // A mesh's own item, as tasks merged by shape reuse share it: with no
        // "RepresentationIdentifier" to read it has no context, and is no error.
        {"no representation", 21, "", ""},
    };
    const auto placement = std::make_shared<tx::matrix4>();
    for (const context_case& k : cases) {
        // Each representation is converted for #56 with the same identity placement, and the
        // element keeps that pointer as its transformation.
        const auto e = c->create_brep_for_representation_and_product(
            c->mapping()->map_instance(at(k.representation)), at(56), placement);
        ASSERT_TRUE(e) << k.what;
        EXPECT_EQ(e->context, k.context) << k.what;
        EXPECT_EQ(e->unique_id, product_id("0Wal000000000000000007") + k.suffix) << k.what;
        EXPECT_EQ(e->transformation.matrix, placement) << k.what;
    }
    EXPECT_TRUE(take_log().empty());
}

// -- what gives no element ----------------------------------------------------------

TEST_F(ConverterTest, ARepresentationWithoutIdentifierAndContextMakesNoElement) {
    const auto c = make_converter();
    // The read of the unset context fails; the kernel converted the item
    // before.
    EXPECT_EQ(classified_error_of([&] {
                  // The read of the context is what fails, after the kernel has already been
                  // called once.
                  c->create_brep_for_representation_and_product(
                      c->mapping()->map_instance(at(39)), at(56), std::make_shared<tx::matrix4>());
              }),
              "korvane: Requested type <instance> does not match actual type <null> at index 0");
    EXPECT_EQ(kernel_of(*c).calls().size(), 1u);
}

TEST_F(ConverterTest, WhatTheKernelCannotConvertGivesNoElement) {
    const auto c = make_converter();
    // A sphere, which the test kernels refuse.
    EXPECT_FALSE(c->create_brep_for_representation_and_product(
        c->mapping()->map_instance(at(36)), at(50), std::make_shared<tx::matrix4>()));
    for (const std::string& line : take_log()) {
        EXPECT_EQ(line.find(" GEO"), std::string::npos) << "the converter logs nothing: " << line;
    }
    // A representation the mapping makes nothing of stands as an empty
    // collection, which converts to nothing.
    EXPECT_FALSE(c->create_brep_for_representation_and_product(at(2), at(50)));
    EXPECT_TRUE(kernel_of(*c).calls().empty());
    EXPECT_TRUE(take_log().empty());
}

// -- parents ------------------------------------------------------------------------

TEST_F(ConverterTest, AMappingThatFailsToFindParentsLeavesNoParent) {
    geom::settings s;
    // A test knob that makes the mapping's parent lookup throw.
    knobs::throw_parent(s) = true;
    const auto c = make_converter(s);
    const auto first = element_of(*c, 50);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent_id, -1);
    const auto second = c->create_brep_for_processed_representation(
        at(56), first->transformation.matrix, first.get());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->parent_id, -1);
    // The first conversion logs GEO032 and the reuse path logs GEO036, and both leave the parent
    // id at -1.
    EXPECT_EQ(take_log(),
              (std::vector<std::string>{std::string("error GEO032: ") + knobs::parent_failure,
                                        std::string("error GEO036: ") + knobs::parent_failure}));
}

// -- another product of the same representation -----------------------------------

TEST_F(ConverterTest, AnotherProductSharesTheGeometryOfAProcessedRepresentation) {
    const auto c = make_converter();
    const auto first = element_of(*c, 50);
    ASSERT_TRUE(first);
    const std::size_t conversions = kernel_of(*c).calls().size();
    const auto elsewhere = translation(1, 2, 3);

    // Reuses the first element's geometry for #56, placed by the pointer passed here.
    const auto second = c->create_brep_for_processed_representation(at(56), elsewhere, first.get());
    ASSERT_TRUE(second);
    // The geometry is the same shared object, and the kernel is not called again.
    EXPECT_EQ(second->geometry, first->geometry);
    EXPECT_EQ(kernel_of(*c).calls().size(), conversions) << "nothing converted again";
    // The product fields come from #56, not from the first element's product.
    EXPECT_EQ(second->id, 56);
    EXPECT_EQ(second->parent_id, 40);
    EXPECT_EQ(second->name, "Styled wall with material");
    EXPECT_EQ(second->type, "IfcWall");
    EXPECT_EQ(second->guid, "0Wal000000000000000007");
    EXPECT_EQ(second->context, "Body");
    EXPECT_EQ(second->unique_id, product_id("0Wal000000000000000007") + "-body");
    EXPECT_EQ(second->transformation.matrix, elsewhere);
    EXPECT_TRUE(second->product == at(56));
    EXPECT_TRUE(take_log().empty());
}

TEST_F(ConverterTest, AProductWithoutGlobalIdConvertsAfterTheFirst) {
    const auto c = make_converter();
    const auto first = element_of(*c, 50);
    ASSERT_TRUE(first);
    const auto second = c->create_brep_for_processed_representation(
        at(62), first->transformation.matrix, first.get());
    ASSERT_TRUE(second);
    // Without a GlobalId the guid and name are empty and the unique id is "product-product-body".
    EXPECT_EQ(second->guid, "");
    EXPECT_EQ(second->name, "");
    EXPECT_EQ(second->parent_id, -1);
    EXPECT_EQ(second->unique_id, "product-product-body");
    EXPECT_EQ(second->geometry, first->geometry);
    const std::vector<std::string> reported = take_root_log();
    ASSERT_EQ(reported.size(), 1u);
    // The missing GlobalId is reported once, as GEO039 in the root log.
    EXPECT_EQ(reported[0].rfind("error GEO039: ", 0), 0u) << reported[0];

    // Converted as the first of its representation, the same.
    const auto own = element_of(*c, 62);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->guid, "");
    EXPECT_EQ(own->unique_id, "product-product-body");
    EXPECT_EQ(take_root_log().size(), 1u);
    EXPECT_TRUE(take_log().empty());
}

// -- unification ----------------------------------------------------------------------

TEST_F(ConverterTest, UnificationJoinsTheResultsOrLeavesThemOnFailure) {
    geom::settings s;
    s.unify_shapes = true;
    const auto c = make_converter(s);
    const auto joined = element_of(*c, 53);
    ASSERT_TRUE(joined);
    EXPECT_EQ(kernel_of(*c).unify_calls(), 1);
    ASSERT_EQ(joined->geometry->size(), 1);
    // The two results are joined into one mesh that holds 12 + 4 triangles.
    EXPECT_EQ(mesh_of(joined->geometry->shapes()[0]).triangles().size(), 12u + 4u);
    // Unification leaves the representation id unchanged.
    EXPECT_EQ(joined->geometry->id(), "31-material-5");

    // When unification throws, both results are kept and GEO035 is logged.
    knobs::throw_unify(s) = true;
    const auto refusing = make_converter(s);
    const auto kept = element_of(*refusing, 53);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->geometry->size(), 2);
    EXPECT_EQ(take_log(),
              std::vector<std::string>{std::string("error GEO035: ") + knobs::unify_failure});
}

// -- single conversions -----------------------------------------------------------

TEST_F(ConverterTest, ConvertGivesTheKernelsResultsOfOneInstance) {
    const auto c = make_converter();
    // Representation 31 gives one result per item, in order: 21, then 22.
    const std::vector<geom::conversion_result> body = c->convert(at(31));
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[0].ItemId(), 21);
    EXPECT_EQ(body[1].ItemId(), 22);
    EXPECT_EQ(c->convert(at(22)).size(), 1u);
    EXPECT_TRUE(c->convert(at(2)).empty()) << "the mapping makes nothing of a context";
    // Unlike create_brep_for_representation_and_product, convert throws when the kernel refuses
    // the sphere.
    EXPECT_EQ(classified_error_of([&] { c->convert(at(36)); }), "runtime: Failed to convert item");
}

}  // namespace
}  // namespace korvane::test
