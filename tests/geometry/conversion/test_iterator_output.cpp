// What the geometry iterator hands out, over the iterator and building
// models (tests/data/geometry): elements of each output kind and what they
// share, get and get_native, parent chains and get_object.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/representation.h"
#include "korvane/geometry/conversion/triangulation.h"
#include "tests/geometry/conversion/iterator_fixtures.h"
#include "tests/geometry/conversion/product_unique_id.h"
#include "tests/geometry/support/test_knobs.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

using geom::settings_detail::IteratorOutputOptions;

// The three walls that share one cube.
const std::set<unsigned> walls = {50, 51, 52};

// Settings that differ from the defaults only in the iterator's output kind, so each test sees
// that one choice at work.
geom::settings output(IteratorOutputOptions kind) {
    geom::settings s;
    s.iterator_output = kind;
    return s;
}

// Settings that ask for each element's chain of parents; without them `parents` stays empty, as
// the last walk of the hierarchy test shows.
geom::settings with_hierarchy() {
    geom::settings s;
    s.element_hierarchy = true;
    return s;
}

// Keeps the order of `e.parents`, so comparing with a vector also checks which parent comes first.
std::vector<int> parent_ids(const geom::element& e) {
    std::vector<int> ids;
    for (const geom::element* parent : e.parents) ids.push_back(parent->id);
    return ids;
}

// -- one representation, three products ---------------------------------------------

TEST_F(IteratorTest, ThreeProductsOfOneRepresentationShareOneTriangulation) {
    // Default settings: the casts below show that the default output is a triangulation element.
    const auto it = make_iterator({}, {only(walls)});
    ASSERT_TRUE(it->initialize());
    std::vector<std::unique_ptr<geom::element>> taken;
    std::vector<std::unique_ptr<geom::native_element>> natives;
    // initialize already stands on the first element, so a do-while takes it before next() moves
    // on; get and get_native are each called once per entry, which is all they allow.
    do {
        taken.push_back(it->get());
        natives.push_back(it->get_native());
    } while (it->next());
    ASSERT_EQ(ids_of(taken), (std::vector<int>{50, 51, 52}));
    // The x of each wall's placement, in the order of ids 50, 51, 52; y is 0 and z is 3 for all
    // three.
    const double xs[] = {1.0, 3.0, 5.0};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto* mesh = dynamic_cast<const geom::triangulation_element*>(taken[k].get());
        ASSERT_TRUE(mesh);
        // Compares the shared geometry pointers, not their contents: the three elements must hold
        // the very same triangulation object.
        EXPECT_EQ(mesh->geometry,
                  dynamic_cast<const geom::triangulation_element&>(*taken[0]).geometry)
            << "one triangulation for the three";
        EXPECT_EQ(natives[k]->geometry, natives[0]->geometry) << "one conversion for the three";
        EXPECT_EQ(natives[k]->id, taken[k]->id) << "the native element the element was made from";
        EXPECT_EQ(translation_of(*taken[k]), Eigen::Vector3d(xs[k], 0.0, 3.0))
            << "each with its own placement";
        // The vertex list is flat coordinates, so the cube's 8 corners give 8 × 3 = 24 values.
        EXPECT_EQ(mesh->geometry->verts().size(), 24u) << "the eight corners of the cube";
    }
    EXPECT_FALSE(it->had_error_processing_elements());
}

TEST_F(IteratorTest, SerialisedElementsEachGetTheirOwnSerialisation) {
    const auto it = make_iterator(output(geom::settings_detail::SERIALIZED), {only(walls)});
    const auto taken = walk(*it);
    ASSERT_EQ(ids_of(taken), (std::vector<int>{50, 51, 52}));
    std::vector<std::shared_ptr<geom::serialization>> made;
    for (const auto& e : taken) {
        const auto* serialised = dynamic_cast<const geom::serialized_element*>(e.get());
        ASSERT_TRUE(serialised);
        made.push_back(serialised->geometry);
    }
    EXPECT_NE(made[0], made[1]);
    EXPECT_NE(made[1], made[2]);
    EXPECT_EQ(made[0]->brep_data(), made[2]->brep_data()) << "of the same shapes";
    // rfind with position 0 is a starts-with test on the serialised text.
    EXPECT_EQ(made[0]->brep_data().rfind("mesh mesh closed ", 0), 0u);
}

TEST_F(IteratorTest, NativeOutputIsHandedOutByGet) {
    const auto it = make_iterator(output(geom::settings_detail::NATIVE), {only(walls)});
    ASSERT_TRUE(it->initialize());
    // With native output, get_native refuses even before get() has taken the entry.
    EXPECT_EQ(error_of<std::runtime_error>([&] { it->get_native(); }),
              "native output is returned by get(); use get() instead");
    std::vector<std::unique_ptr<geom::element>> taken;
    do {
        taken.push_back(it->get());
    } while (it->next());
    ASSERT_EQ(taken.size(), 3u);
    for (const auto& e : taken) {
        const auto* native = dynamic_cast<const geom::native_element*>(e.get());
        ASSERT_TRUE(native);
        EXPECT_EQ(native->geometry, dynamic_cast<const geom::native_element&>(*taken[0]).geometry);
    }
}

TEST_F(IteratorTest, GetAndGetNativeEachTakeTheirEntryOnce) {
    const auto it = make_iterator({}, {only(walls)});
    ASSERT_TRUE(it->initialize());
    // A successful get takes the current entry; a second call on the same entry throws instead of
    // returning it again.
    ASSERT_TRUE(it->get());
    EXPECT_EQ(error_of<std::runtime_error>([&] { it->get(); }),
              "current element has already been retrieved");
    ASSERT_TRUE(it->get_native());
    EXPECT_EQ(error_of<std::runtime_error>([&] { it->get_native(); }),
              "current native element has already been retrieved");
    // The next element has both again.
    EXPECT_EQ(it->next(), at(51));
    EXPECT_TRUE(it->get_native());
    EXPECT_TRUE(it->get());
}

// -- parents ---------------------------------------------------------------------------

TEST_F(IteratorTest, TheElementHierarchyListsTheParentsOutermostFirstWithoutTheProject) {
    // Replaces the fixture's model; the ids below are of the building model.
    open("building.ifc");
    // A wall stands on the storey of the building on the site; the site's
    // parent is the project.
    const auto it = make_iterator(with_hierarchy(), {only({40, 50})});
    const auto taken = walk(*it);
    ASSERT_EQ(ids_of(taken), (std::vector<int>{50, 40}));
    // Outermost first: site 40, building 41, storey 42; the project above the site is left out of
    // a wall's chain.
    EXPECT_EQ(parent_ids(*taken[0]), (std::vector<int>{40, 41, 42}));
    // For the site itself the project is the direct parent, and a direct parent is kept.
    EXPECT_EQ(parent_ids(*taken[1]), std::vector<int>{1}) << "a direct parent is kept";
    EXPECT_EQ(taken[1]->parents.front()->unique_id, "project");
    for (const auto& e : taken) {
        // `parents` holds raw pointers to the objects owned by `parents_storage`, in the same
        // order and count.
        ASSERT_EQ(e->parents.size(), e->parents_storage.size());
        for (std::size_t k = 0; k < e->parents.size(); ++k) {
            EXPECT_EQ(e->parents[k], e->parents_storage[k].get());
        }
    }
    // The last parent is the innermost one, the storey, and it carries its own type, name, parent
    // id and placement.
    const geom::element& storey = *taken[0]->parents.back();
    EXPECT_EQ(storey.type, "IfcBuildingStorey");
    EXPECT_EQ(storey.name, "Storey");
    EXPECT_EQ(storey.parent_id, 41);
    EXPECT_EQ(translation_of(storey), Eigen::Vector3d(0.0, 0.0, 3000.0));
    EXPECT_FALSE(log.has_error());

    // A second iterator with default settings over the same model and product.
    const auto plain = make_iterator({}, {only({50})});
    const auto without = walk(*plain);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_TRUE(without[0]->parents.empty()) << "only when asked";
}

// The chain stops at 57, whose parent would be 56 again, so no product appears twice and the walk
// does not loop.
TEST_F(IteratorTest, ParentsThatFormACycleEndTheChainWhereItCloses) {
    // Loop one's parent is loop two, whose parent is loop one.
    const auto it = make_iterator(with_hierarchy(), {only({56})});
    const auto taken = walk(*it);
    ASSERT_EQ(ids_of(taken), std::vector<int>{56});
    EXPECT_EQ(parent_ids(*taken[0]), std::vector<int>{57});
}

// -- get_object -----------------------------------------------------------------------

TEST_F(IteratorTest, GetObjectDescribesAnyInstanceAtAnyTime) {
    // No initialize or walk: get_object works on a freshly made iterator.
    const auto it = make_iterator();
    struct object_case {
        const char* what;
        int id;
        const char* type;
        const char* name;
        const char* guid;
        int parent_id;
        bool placed;
    };
    // A parent_id of -1 means no parent; `placed` tells whether a transformation matrix is
    // expected.
    const object_case cases[] = {
        {"a wall", 50, "IfcWall", "Wall one", "0Wal000000000000000001", 42, true},
        {"the project", 1, "IfcProject", "Project", "0Prj000000000000000001", -1, false},
        // Read as the converter reads them: no failure, no GlobalId.
        {"a wall without GlobalId and Name", 58, "IfcWall", "", "", 42, true},
        // No root: neither GlobalId nor name; a placement is no geometry
        // item.
        {"a placement", 12, "IfcTestPlacement", "", "", -1, false},
    };
    for (const object_case& k : cases) {
        const auto e = it->get_object(k.id);
        ASSERT_TRUE(e) << k.what;
        EXPECT_EQ(e->id, k.id) << k.what;
        EXPECT_EQ(e->type, k.type) << k.what;
        EXPECT_EQ(e->name, k.name) << k.what;
        EXPECT_EQ(e->guid, k.guid) << k.what;
        EXPECT_EQ(e->parent_id, k.parent_id) << k.what;
        EXPECT_EQ(e->context, "") << k.what;
        // `product` refers back to the instance itself, whatever its kind.
        EXPECT_EQ(e->product, at(k.id)) << k.what;
        EXPECT_EQ(static_cast<bool>(e->transformation.matrix), k.placed) << k.what;
    }
    EXPECT_EQ(translation_of(*it->get_object(50)), Eigen::Vector3d(1.0, 0.0, 3.0));
    EXPECT_EQ(it->get_object(1)->unique_id, "project");
    // A product's unique id is derived from its GlobalId by the helper product_id, while the
    // project's is the fixed text "project".
    EXPECT_EQ(it->get_object(50)->unique_id, product_id("0Wal000000000000000001"));
    EXPECT_TRUE(take_log().empty());
}

TEST_F(IteratorTest, GetObjectLogsWhatFailsAndStillDescribesTheInstance) {
    const auto it = make_iterator();
    // No instance #999 exists: the failure is logged as GEO058, yet an element with only the id
    // set is returned.
    const auto missing = it->get_object(999);
    EXPECT_EQ(take_log(), std::vector<std::string>{"error GEO058: Instance #999 not found"});
    EXPECT_EQ(missing->id, 999);
    EXPECT_EQ(missing->type, "");
    EXPECT_EQ(missing->parent_id, -1);
    EXPECT_FALSE(missing->product);
    // With no product, no type and no GUID, the unique id comes out as this fixed text.
    EXPECT_EQ(missing->unique_id, "product-product");

    // A failure that is no std::exception: what came before it is kept.
    geom::settings s;
    // The knob makes fetching the parent of #50 throw something that is no std::exception.
    knobs::throw_parent_text_of(s) = 50;
    const auto failing = make_iterator(s);
    const auto wall = failing->get_object(50);
    EXPECT_EQ(take_log(),
              std::vector<std::string>{"error GEO059: Unknown error returning product"});
    EXPECT_EQ(wall->type, "IfcWall");
    EXPECT_EQ(wall->name, "Wall one");
    // The parent step failed, so parent_id keeps its default -1, while type and name, read
    // earlier, are kept.
    EXPECT_EQ(wall->parent_id, -1);
    EXPECT_FALSE(wall->transformation.matrix) << "the item is mapped after the parent";
}

}  // namespace
}  // namespace korvane::test
