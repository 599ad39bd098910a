/*
 * Tests how conversion elements build their unique ids from product type, GlobalId and context,
 * and what they keep or share when copied or rewrapped as native, serialized or triangulation
 * elements. They also test when a transformation makes a unit-converted copy of its placement. A
 * model fixture creates products in an in-memory test-schema document and turns them into elements
 * the way the converter does. SetUp stores the root logger's output so each test can take and
 * check what the elements reported. Box meshes made with a rebase threshold carry an offset, and
 * the triangulation-element tests expect it folded back into a new placement.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <boost/optional/optional_io.hpp>

#include "korvane/geometry/conversion/element.h"
#include "korvane/parse/file.h"
#include "korvane/parse/global_id.h"
#include "korvane/parse/schema_definition.h"
#include "tests/geometry/conversion/product_unique_id.h"
#include "tests/geometry/conversion/unit_settings.h"
#include "tests/geometry/support/mesh_shape.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_schema.h"

namespace {

using korvane::geom::conversion_result;
using korvane::geom::element;
using korvane::geom::native;
using korvane::geom::native_element;
using korvane::geom::serialization;
using korvane::geom::serialized_element;
using korvane::geom::settings;
using korvane::geom::transformation;
using korvane::geom::triangulation;
using korvane::geom::triangulation_element;
using korvane::geom::taxonomy::matrix4;
using korvane::test::converting_back;
using korvane::test::full_guid;
using korvane::test::full_uuid;
using korvane::test::mesh_shape;
using korvane::test::translation;
using korvane::test::zero_guid;
using korvane::test::zero_uuid;

// Builds a homogeneous 4x4 placement from the identity: the rotation fills the upper-left 3x3, the
// translation fills the last column, and the bottom row stays 0 0 0 1. It is returned as a shared
// pointer because the tests compare pointer identity with what elements and transformations keep.
std::shared_ptr<matrix4> placement(const Eigen::Matrix3d& rotation,
                                   const Eigen::Vector3d& translation) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = rotation;
    m.topRightCorner<3, 1>() = translation;
    return std::make_shared<matrix4>(m);
}

// A rotation of pi/2 about z maps x onto y, so an offset of (10, 0, 0) turns into (0, 10, 0).
Eigen::Matrix3d quarter_turn_about_z() {
    return Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
}

// Only the translation column; the rotation part is checked separately where it matters.
Eigen::Vector3d translation_of(const std::shared_ptr<matrix4>& m) {
    return m->ccomponents().topRightCorner<3, 1>();
}

// A small in-memory model of the test schema whose products the elements
// refer to, with a logger of its own so that what the document logs stays
// apart from the root logger the elements report to.
class model {
  public:
    // The initializer order follows declaration order. log_ is declared before doc_, so log_.get()
    // is valid when the document is built, and schema_ comes before doc_ for the same reason.
    // Reordering the members would hand the document dangling pointers.
    model()
        : schema_(korvane::test::build_test_schema("ElementTestSchema")),
          doc_(schema_.get(), korvane::filetype::step_physical_file, "", log_.get()) {}

    // Sets attribute 0 to the given GlobalId and attribute 1 to "Name of <type>". element_of reads
    // these back as "GlobalId" and "Name", so the test schema must have those two attributes
    // first.
    express::entity add(const std::string& type, const std::string& guid) {
        express::base made = doc_.create(schema_->declaration_by_name(type));
        made.set_attribute_value(0, guid);
        made.set_attribute_value(1, std::string("Name of ") + type);
        return made.as<express::entity>();
    }

    // An element of the product as the converter makes it.
    element element_of(const express::entity& product, const std::string& context,
                       const settings& s = settings(),
                       std::shared_ptr<matrix4> where = std::make_shared<matrix4>()) {
        // The parent id is fixed at 7, which the members test checks. The default placement is a
        // matrix4 constructed without arguments.
        return element(s, static_cast<int>(product.id()), 7, product.get_value<std::string>("Name"),
                       product.declaration().name(), product.get_value<std::string>("GlobalId"),
                       context, where, product);
    }

  private:
    korvane::test::stored_log log_;
    std::unique_ptr<korvane::schema_definition> schema_;
    korvane::file doc_;
};

class ElementTest : public ::testing::Test {
  protected:
    // Redirects the root logger into storage that take_root_log drains, so each test sees only
    // what its own elements logged.
    void SetUp() override { korvane::test::store_root_log(); }

    model products;
};

// -- unique ids -------------------------------------------------------------

TEST_F(ElementTest, UniqueIdNamesTheProductByItsUuidAndTheContext) {
    struct unique_id_case {
        const char* type;
        const char* guid;
        const char* context;
        std::string expected;
    };
    // The context is lowercased, each blank in it becomes a dash, and it is appended after a dash.
    // An empty context adds nothing. For example, " Axis  Two\t" becomes "-" + "-axis--two\t",
    // keeping the tab. For the project, only the type and context are used.
    const unique_id_case cases[] = {
        {"IfcWall", zero_guid, "", std::string("product-") + zero_uuid},
        {"IfcWall", full_guid, "Body", std::string("product-") + full_uuid + "-body"},
        {"IfcWall", zero_guid, "Model View", std::string("product-") + zero_uuid + "-model-view"},
        // Every blank becomes a dash, nothing else is touched.
        {"IfcWall", zero_guid, " Axis  Two\t",
         std::string("product-") + zero_uuid + "--axis--two\t"},
        {"IfcWall", zero_guid, "BODY_2", std::string("product-") + zero_uuid + "-body_2"},
        // The project alone, whatever its GlobalId.
        {"IfcProject", full_guid, "", "project"},
        {"IfcProject", "", "Body", "project-body"},
        {"IfcProject", "not a GlobalId at all!", "Model View", "project-model-view"},
        // The type is compared exactly: another spelling or a subtype of the
        // project is a product.
        {"IFCPROJECT", zero_guid, "", std::string("product-") + zero_uuid},
        {"IfcProjectLibrary", zero_guid, "", std::string("product-") + zero_uuid},
    };
    for (const auto& c : cases) {
        // A parent of -1 and an empty entity: the unique id depends only on type, GlobalId and
        // context.
        const element e(settings(), 1, -1, "name", c.type, c.guid, c.context,
                        std::make_shared<matrix4>(), express::entity());
        EXPECT_EQ(e.unique_id, c.expected) << c.type << " " << c.guid << " " << c.context;
    }
    // None of the cases logs anything, not even the project ones with an empty or malformed
    // GlobalId, because the project's GlobalId is never decoded.
    EXPECT_TRUE(korvane::test::take_root_log().empty());
}

TEST_F(ElementTest, UniqueIdOfAProductIsItsFormattedGlobalId) {
    // Called without arguments, global_id makes a fresh id. formatted() gives the 36-character
    // dashed uuid form that the unique id embeds.
    const std::string guid = korvane::global_id();
    const express::entity wall = products.add("IfcWall", guid);
    const element e = products.element_of(wall, "Body");
    korvane::logger log;
    EXPECT_EQ(e.unique_id, "product-" + korvane::global_id(guid, log).formatted() + "-body");
    // 8 characters for "product-", 36 for the uuid and 5 for "-body".
    EXPECT_EQ(e.unique_id.size(), std::string("product-").size() + 36 + 5);
}

// When the GlobalId cannot be decoded, "product" replaces the uuid and the context suffix is still
// appended. Each such element logs exactly one GEO039 error, followed by a reason.
TEST_F(ElementTest, UndecodableGlobalIdGivesProductProductAndOneErrorOnTheRootLogger) {
    struct undecodable_case {
        const char* guid;
        const char* context;
        const char* expected;
    };
    const undecodable_case cases[] = {
        {"", "", "product-product"},
        {"too short", "Body", "product-product-body"},
        // Characters outside the GlobalId alphabet.
        {"0000000000000000000-#!", "Model View", "product-product-model-view"},
    };
    for (const auto& c : cases) {
        const element e(settings(), 1, -1, "name", "IfcWall", c.guid, c.context,
                        std::make_shared<matrix4>(), express::entity());
        EXPECT_EQ(e.unique_id, c.expected) << c.guid;
        const std::vector<std::string> logged = korvane::test::take_root_log();
        ASSERT_EQ(logged.size(), 1u) << c.guid;
        EXPECT_EQ(logged[0].rfind("error GEO039: ", 0), 0u) << logged[0];
        EXPECT_GT(logged[0].size(), std::string("error GEO039: ").size()) << "with the reason";
    }
    // For characters outside the alphabet, the reason is pinned to an exact message.
    const element bad_chars(settings(), 1, -1, "name", "IfcWall", "0000000000000000000-#!", "",
                            std::make_shared<matrix4>(), express::entity());
    EXPECT_EQ(korvane::test::take_root_log(),
              std::vector<std::string>{"error GEO039: Failed to decode GlobalId"});
}

// -- members ------------------------------------------------------------------

TEST_F(ElementTest, KeepsWhatItWasGivenWithTheProductAndNoParents) {
    // The settings are copied into the transformation, so use_world_coords must be set before the
    // element is made.
    const express::entity wall = products.add("IfcWall", full_guid);
    const auto where = translation(1, 2, 3);
    settings s;
    s.use_world_coords = true;
    const element e = products.element_of(wall, "Body", s, where);

    EXPECT_EQ(e.id, static_cast<int>(wall.id()));
    EXPECT_EQ(e.parent_id, 7);
    EXPECT_EQ(e.name, "Name of IfcWall");
    EXPECT_EQ(e.type, "IfcWall");
    EXPECT_EQ(e.guid, full_guid);
    EXPECT_EQ(e.context, "Body");
    EXPECT_TRUE(e.product == wall);
    // The default settings do not convert units back, so no unit-converted copy is made.
    EXPECT_EQ(e.transformation.matrix, where) << "the placement is shared, not copied";
    EXPECT_EQ(e.transformation.settings.use_world_coords, boost::optional<bool>(true));
    EXPECT_EQ(e.transformation.unit_converted_matrix, nullptr);
    EXPECT_TRUE(e.parents.empty());
    EXPECT_TRUE(e.parents_storage.empty());
}

TEST_F(ElementTest, CopiesShareThePlacementsAndTheParentsOwners) {
    const express::entity wall = products.add("IfcWall", zero_guid);
    // Converting back with scale 0.001 makes the transformation hold a unit-converted placement,
    // which the asserts below need in order to be non-null.
    element original =
        products.element_of(wall, "Body", converting_back(0.001), translation(1, 2, 3));
    // parents_storage owns the parent and parents holds a raw pointer into it. They are pushed
    // together so the raw pointer stays valid for as long as some element's storage holds the
    // owner.
    auto parent = std::make_shared<element>(products.element_of(wall, ""));
    original.parents_storage.push_back(parent);
    original.parents.push_back(parent.get());

    // The copy is member-wise: every shared pointer, including the parent's owner, points to the
    // same object as the original's.
    const element copy(original);
    EXPECT_EQ(copy.unique_id, original.unique_id);
    EXPECT_EQ(copy.transformation.matrix, original.transformation.matrix);
    ASSERT_NE(original.transformation.unit_converted_matrix, nullptr);
    EXPECT_EQ(copy.transformation.unit_converted_matrix,
              original.transformation.unit_converted_matrix);
    ASSERT_EQ(copy.parents_storage.size(), 1u);
    EXPECT_EQ(copy.parents_storage[0], parent);
    EXPECT_EQ(copy.parents, std::vector<const element*>{parent.get()});
    EXPECT_TRUE(copy.product == wall);
}

// Wrapping an element keeps its id and placement but never its geometry. A serialized element
// built from a native one drops the native geometry.
TEST_F(ElementTest, NativeAndSerializedElementsStartWithoutGeometry) {
    const express::entity wall = products.add("IfcWall", zero_guid);
    const element base = products.element_of(wall, "Body", settings(), translation(1, 0, 0));

    native_element from_base(base);
    EXPECT_EQ(from_base.unique_id, base.unique_id);
    EXPECT_EQ(from_base.transformation.matrix, base.transformation.matrix);
    EXPECT_EQ(from_base.geometry, nullptr);
    // With a null placement and the project type, the unique id is just "project".
    const native_element made(settings(), 3, -1, "n", "IfcProject", "", "", nullptr, wall);
    EXPECT_EQ(made.unique_id, "project");
    EXPECT_EQ(made.geometry, nullptr);

    from_base.geometry =
        std::make_shared<native>(settings(), "IfcWall", "rep", std::vector<conversion_result>{});
    const serialized_element serialized(from_base);
    EXPECT_EQ(serialized.unique_id, base.unique_id);
    EXPECT_EQ(serialized.geometry, nullptr);
    const serialized_element direct(settings(), 3, -1, "n", "IfcWall", zero_guid, "Body", nullptr,
                                    wall);
    EXPECT_EQ(direct.unique_id, std::string("product-") + zero_uuid + "-body");

    // Destroyed through the base, as hosts holding elements do.
    std::unique_ptr<element> owned = std::make_unique<native_element>(from_base);
    EXPECT_EQ(static_cast<native_element&>(*owned).geometry, from_base.geometry);
    owned.reset();
    EXPECT_EQ(from_base.geometry.use_count(), 1);
}

// -- transformation -------------------------------------------------------------

TEST(Transformation, UnitConvertedPlacementOnlyWhenConvertingWithAScaleOtherThanOne) {
    // A unit-converted copy is made only when convert_back_units is true and unit_scale is present
    // and not 1. The translation is divided by the scale (1 / 0.001 gives 1000, 1 / 1000 gives
    // 0.001), while the rotation and bottom row are kept. NaN never equals 1, so a NaN scale
    // converts and yields NaN translations.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct conversion_case {
        const char* what;
        boost::optional<bool> convert;
        boost::optional<double> scale;
        bool converted;
        Eigen::Vector3d expected;
    };
    const conversion_case cases[] = {
        {"millimetres", true, 0.001, true, {1000, 2000, 3000}},
        {"kilometres", true, 1000.0, true, {0.001, 0.002, 0.003}},
        {"scale 1", true, 1.0, false, {}},
        {"scale absent", true, boost::none, false, {}},
        {"not converting", false, 0.001, false, {}},
        {"conversion absent", boost::none, 0.001, false, {}},
        {"NaN scale", true, nan, true, {nan, nan, nan}},
    };
    const Eigen::Matrix3d turn = quarter_turn_about_z();
    for (const auto& c : cases) {
        settings s;
        s.convert_back_units = c.convert;
        s.unit_scale = c.scale;
        const auto where = placement(turn, {1, 2, 3});
        const transformation t(s, where);
        EXPECT_EQ(t.matrix, where) << c.what;
        // The source placement is never scaled in place.
        EXPECT_EQ(translation_of(where), Eigen::Vector3d(1, 2, 3)) << c.what << ": unchanged";
        if (!c.converted) {
            EXPECT_EQ(t.unit_converted_matrix, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(t.unit_converted_matrix, nullptr) << c.what;
        EXPECT_NE(t.unit_converted_matrix, where) << c.what << ": a copy";
        const Eigen::Vector3d moved = translation_of(t.unit_converted_matrix);
        for (int i = 0; i < 3; ++i) {
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(moved[i])) << c.what;
            } else {
                // A relative tolerance, since the expected values range from 0.001 to 3000.
                EXPECT_NEAR(moved[i], c.expected[i], 1e-12 * std::abs(c.expected[i])) << c.what;
            }
        }
        EXPECT_EQ(Eigen::Matrix3d(t.unit_converted_matrix->ccomponents().topLeftCorner<3, 3>()),
                  turn)
            << c.what << ": the rotation is kept";
        EXPECT_EQ(t.unit_converted_matrix->ccomponents().row(3), Eigen::RowVector4d(0, 0, 0, 1));
    }
}

TEST(Transformation, WithoutPlacementNothingIsConverted) {
    const transformation t(converting_back(0.001), nullptr);
    EXPECT_EQ(t.matrix, nullptr);
    EXPECT_EQ(t.unit_converted_matrix, nullptr);
}

// A matrix4 without a value converts to the identity, because a zero translation divided by any
// scale stays zero.
TEST(Transformation, PlacementWithoutValueConvertsToTheIdentity) {
    const auto identity = std::make_shared<matrix4>();
    const transformation t(converting_back(0.001), identity);
    ASSERT_NE(t.unit_converted_matrix, nullptr);
    EXPECT_TRUE(t.unit_converted_matrix->is_identity());
    EXPECT_FALSE(static_cast<bool>(*identity)) << "the given placement stays without value";
}

// The converted copy reports the same identity() as its source, but its hash is recomputed from
// the scaled value. The hash cached on the source is left alone.
TEST(Transformation, ConvertedCopyKeepsTheIdentityButNotTheHashOfTheSourceValue) {
    const auto where = translation(1, 2, 3);
    // A hash cached before the copy belongs to the unscaled value.
    const std::size_t source_hash = where->hash();
    const transformation t(converting_back(0.001), where);
    ASSERT_NE(t.unit_converted_matrix, nullptr);
    EXPECT_EQ(t.unit_converted_matrix->identity(), where->identity());
    EXPECT_EQ(t.unit_converted_matrix->hash(), t.unit_converted_matrix->calc_hash());
    EXPECT_NE(t.unit_converted_matrix->hash(), source_hash);
    EXPECT_EQ(where->hash(), source_hash);
}

// -- triangulation elements -----------------------------------------------------

// A triangulated box around `centre` (half size 1); with a rebase threshold
// below its coordinates the mesh is re-centred, its offset `centre` in model
// units.
std::shared_ptr<triangulation> box_mesh(const Eigen::Vector3d& centre, const settings& given) {
    // The box has corners at centre minus and plus one on each axis. The triangulation is built
    // from a native holding that single shape with id 1.
    settings s = given;
    s.use_default_styles = false;
    const native n(s, "IfcWall", "rep",
                   {conversion_result(1, mesh_shape::box(centre - Eigen::Vector3d::Ones(),
                                                         centre + Eigen::Vector3d::Ones()))});
    return std::make_shared<triangulation>(n);
}

Eigen::Vector3d offset_of(const triangulation& mesh) {
    // at() throws if the offset has fewer than three entries.
    const std::vector<double>& offset = mesh.rebase_offset();
    return {offset.at(0), offset.at(1), offset.at(2)};
}

settings rebasing(double threshold, const settings& given = settings()) {
    settings s = given;
    s.rebase_threshold = threshold;
    return s;
}

// A threshold of 1000 is above every coordinate of the box, which reach at most 11, so there is no
// rebase. The default settings apply no threshold at all. In both cases the offset is zero and the
// element reuses the source's placement pointers unchanged.
TEST_F(ElementTest, TriangulationOfAMeshNotRebasedSharesThePlacement) {
    const express::entity wall = products.add("IfcWall", zero_guid);
    const native_element source(products.element_of(wall, "Body", converting_back(0.001),
                                                    placement(quarter_turn_about_z(), {1, 2, 3})));
    // Below the threshold and without one.
    for (const settings& s : {rebasing(1000), settings()}) {
        const auto mesh = box_mesh({10, 0, 0}, s);
        ASSERT_EQ(mesh->rebase_offset(), (std::vector<double>{0, 0, 0}));
        const triangulation_element e(source, mesh);
        EXPECT_EQ(e.geometry, mesh);
        EXPECT_EQ(e.transformation.matrix, source.transformation.matrix);
        EXPECT_EQ(e.transformation.unit_converted_matrix,
                  source.transformation.unit_converted_matrix);
        EXPECT_EQ(e.unique_id, source.unique_id);
        EXPECT_TRUE(e.product == wall);
    }
    // Without a mesh there is no offset, so the source's placement is kept.
    const triangulation_element without_mesh(source, nullptr);
    EXPECT_EQ(without_mesh.transformation.matrix, source.transformation.matrix);
}

TEST_F(ElementTest, TriangulationOfARebasedMeshPutsItBackUnderThePlacement) {
    const express::entity wall = products.add("IfcWall", zero_guid);
    struct rebase_case {
        const char* what;
        std::shared_ptr<matrix4> where;
        settings mesh_settings;
        Eigen::Vector3d centre;  // in model units
        Eigen::Vector3d expected_translation;
    };
    const Eigen::Matrix3d turn = quarter_turn_about_z();
    // The new translation is the placement's rotation applied to the offset, plus its translation.
    // For the quarter turn, R(10,0,0) = (0,10,0), and adding (1,2,3) gives (1,12,3). For
    // translation only, (10,0,20) + (1,2,3) gives (11,2,23). With no placement, or one without a
    // value, the translation is the offset itself.
    const rebase_case cases[] = {
        {"quarter turn about z", placement(turn, {1, 2, 3}), rebasing(5), {10, 0, 0}, {1, 12, 3}},
        {"translation only", translation(1, 2, 3), rebasing(5), {10, 0, 20}, {11, 2, 23}},
        {"null placement", nullptr, rebasing(5), {10, 0, 0}, {10, 0, 0}},
        {"placement without value",
         std::make_shared<matrix4>(),
         rebasing(5),
         {0, -10, 0},
         {0, -10, 0}},
        // The offset is in millimetres, the placement in metres.
        {"back to millimetres",
         placement(turn, {1, 2, 3}),
         rebasing(5, converting_back(0.001)),
         {10000, 0, 0},
         {1, 12, 3}},
    };
    for (const auto& c : cases) {
        const native_element source(products.element_of(wall, "Body", settings(), c.where));
        // Scales the centre by the mesh's unit_scale so that the mesh's offset comes out equal to
        // c.centre. In the millimetre case, 10000 * 0.001 = 10 goes in and an offset of 10000
        // comes out. That offset is brought back to 10 before being placed, giving (1,12,3).
        const auto mesh =
            box_mesh(c.centre * c.mesh_settings.unit_scale.value_or(1.0), c.mesh_settings);
        ASSERT_TRUE(offset_of(*mesh).isApprox(c.centre, 1e-12)) << c.what;

        const triangulation_element e(source, mesh);
        ASSERT_NE(e.transformation.matrix, nullptr) << c.what;
        EXPECT_NE(e.transformation.matrix, c.where) << c.what << ": a new placement";
        EXPECT_TRUE(translation_of(e.transformation.matrix).isApprox(c.expected_translation, 1e-12))
            << c.what << ": " << translation_of(e.transformation.matrix).transpose();
        // Only the translation changes; the rotation of the new placement matches the source's,
        // which is the identity when there is none.
        const Eigen::Matrix4d given =
            c.where ? c.where->ccomponents() : Eigen::Matrix4d::Identity();
        EXPECT_EQ(Eigen::Matrix3d(e.transformation.matrix->ccomponents().topLeftCorner<3, 3>()),
                  Eigen::Matrix3d(given.topLeftCorner<3, 3>()))
            << c.what;
        if (c.where) {
            EXPECT_EQ(translation_of(c.where), Eigen::Vector3d(given.topRightCorner<3, 1>()))
                << c.what << ": the source placement is untouched";
        }
    }
}

// The source placement (1,2,3) has the unit-converted copy (1000,2000,3000). The mesh offset of
// 10000 becomes 10, giving a new placement of (11,2,3). That new placement is then converted again
// with the element's scale of 0.001, giving (11000,2000,3000).
TEST_F(ElementTest, RebasedPlacementIsConvertedToModelUnitsByTheElementSettings) {
    const express::entity wall = products.add("IfcWall", zero_guid);
    const native_element source(
        products.element_of(wall, "Body", converting_back(0.001), translation(1, 2, 3)));
    ASSERT_TRUE(translation_of(source.transformation.unit_converted_matrix)
                    .isApprox(Eigen::Vector3d(1000, 2000, 3000)));
    // The mesh was made with the same settings: vertices in millimetres.
    const auto mesh = box_mesh({10, 0, 0}, rebasing(5, converting_back(0.001)));
    ASSERT_TRUE(offset_of(*mesh).isApprox(Eigen::Vector3d(10000, 0, 0), 1e-12));

    const triangulation_element e(source, mesh);
    EXPECT_TRUE(translation_of(e.transformation.matrix).isApprox(Eigen::Vector3d(11, 2, 3)));
    ASSERT_NE(e.transformation.unit_converted_matrix, nullptr);
    EXPECT_TRUE(translation_of(e.transformation.unit_converted_matrix)
                    .isApprox(Eigen::Vector3d(11000, 2000, 3000)));
    EXPECT_EQ(e.transformation.settings.unit_scale, boost::optional<double>(0.001));
    EXPECT_TRUE(translation_of(source.transformation.unit_converted_matrix)
                    .isApprox(Eigen::Vector3d(1000, 2000, 3000)))
        << "the source keeps its own";
}

}  // namespace
