// The spatial tree base class: what it does for operations a back-end does
// not offer, its two helpers, and add_file, which feeds a tree from a
// geometry iterator over the iterator model (tests/data/geometry/
// iterator.ifc).

#include <functional>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/tree.h"
#include "korvane/parse/exception.h"
#include "tests/geometry/conversion/iterator_fixtures.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

// A back-end that offers nothing but its name.
class demo_tree : public geom::tree {
  public:
    // Only backend_name is overridden, so every other operation reaches the base class's default,
    // which throws naming "demo".
    std::string backend_name() const override { return "demo"; }
};

// A back-end that records the elements it is given, copying what it keeps.
class recording_tree : public geom::tree {
  public:
    std::string backend_name() const override { return "recording"; }
    // Only whether a mesh is present during the call is recorded; the element pointer itself is
    // not kept.
    void add_element(geom::element* e) override {
        ids.push_back(e->id);
        const auto* mesh = dynamic_cast<const geom::triangulation_element*>(e);
        with_mesh.push_back(mesh != nullptr && mesh->geometry != nullptr);
    }

    // The ids are held in the order add_element received them, and with_mesh runs parallel to ids.
    std::vector<int> ids;
    std::vector<bool> with_mesh;
};

// Each operation goes through the non-const tree or the const reference reading, to match its
// overload. Each must throw korvane::exception with "Tree backend 'demo' does not support "
// followed by the operation's text from the table.
TEST(Tree, EveryOperationABackEndDoesNotOfferThrowsNamingTheBackEndAndTheOperation) {
    demo_tree tree;
    const geom::tree& reading = tree;
    const geom::tree::point p = {0, 0, 0};
    const std::vector<express::base> none;
    stored_log log;
    // add_file needs a document to be called at all; an uninitialized one is enough here.
    korvane::file document(uninitialized_tag{}, log.get());
    struct operation {
        const char* text;
        std::function<void()> call;
    };
    const operation operations[] = {
        {"add_file()", [&] { tree.add_file(document, geom::settings()); }},
        {"add_element()", [&] { tree.add_element(nullptr); }},
        {"select_box(bounds)",
         [&] {
             reading.select_box(geom::tree::bounds{{p, p}}, true);
         }},
        {"select_box(point)", [&] { reading.select_box(p); }},
        {"select_box(entity)", [&] { reading.select_box(express::base(), false, 0.5); }},
        {"select(point)", [&] { reading.select(p, 0.5); }},
        {"select(element)",
         [&] { reading.select(static_cast<const geom::element*>(nullptr), true, 0.5); }},
        {"select(entity)", [&] { reading.select(express::base(), false, 0.5); }},
        {"select_ray()", [&] { reading.select_ray(p, p, 0.5); }},
        {"clash_intersection_many()",
         [&] { reading.clash_intersection_many(none, none, 0.5, true); }},
        {"clash_collision_many()", [&] { reading.clash_collision_many(none, none, true); }},
        {"clash_clearance_many()", [&] { reading.clash_clearance_many(none, none, 0.5, true); }},
        {"distances()", [&] { reading.distances(); }},
        {"protrusion_distances()", [&] { reading.protrusion_distances(); }},
        {"enable_face_styles(bool)", [&] { tree.enable_face_styles(true); }},
        {"enable_face_styles()", [&] { reading.enable_face_styles(); }},
        {"styles()", [&] { reading.styles(); }},
    };
    for (const operation& op : operations) {
        EXPECT_EQ(error_of<korvane::exception>(op.call),
                  std::string("Tree backend 'demo' does not support ") + op.text);
    }
}

// Each byte becomes two lower-case hex digits with a leading zero: 10 gives "0a", 171 gives "ab",
// and an empty vector gives the empty string.
TEST(Tree, BytesBecomeTwoLowerCaseHexadecimalDigitsEach) {
    const demo_tree tree;
    struct bytes_case {
        std::vector<unsigned char> bytes;
        const char* text;
    };
    const bytes_case cases[] = {
        {{}, ""},
        {{0, 255, 16}, "00ff10"},
        {{10, 171, 1}, "0aab01"},
    };
    for (const bytes_case& c : cases) EXPECT_EQ(tree.uint8_to_b64(c.bytes), c.text);
}

// A list is manifold when each directed edge a→b of a triangle is matched by b→a in another. Two
// triangles sharing 0→1 the same way fail this, and an empty list passes. Negative indices only
// need to match as values, and a list with a leftover index, such as 13 entries, fails.
TEST(Tree, ATriangleListIsManifoldWhenEveryEdgeIsWalkedBothWays) {
    // A tetrahedron with its faces turned outwards.
    const std::vector<int> tetrahedron = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    std::vector<int> one_face_flipped = tetrahedron;
    // Swapping the second and third index reverses the first face, so its three edges now run the
    // same way as those of the faces next to it.
    std::swap(one_face_flipped[1], one_face_flipped[2]);
    std::vector<int> with_a_stray_index = tetrahedron;
    with_a_stray_index.push_back(0);
    struct mesh_case {
        const char* what;
        std::vector<int> indices;
        bool manifold;
    };
    const mesh_case cases[] = {
        {"an empty list", {}, true},
        {"a tetrahedron", tetrahedron, true},
        {"a tetrahedron of negative indices", {0, -2, -1, 0, -1, -3, -1, -2, -3, -2, 0, -3}, true},
        {"two tetrahedra apart",
         [&] {
             std::vector<int> two = tetrahedron;
             // Adding 4 gives a second tetrahedron that shares no vertex with the first; each
             // closes on its own, so the pair still passes.
             for (const int index : tetrahedron) two.push_back(index + 4);
             return two;
         }(),
         true},
        {"one triangle", {0, 1, 2}, false},
        {"two triangles sharing an edge the same way", {0, 1, 2, 0, 1, 3}, false},
        {"two triangles sharing an edge either way", {0, 1, 2, 1, 0, 3}, false},
        {"a tetrahedron with one face flipped", one_face_flipped, false},
        {"a tetrahedron and a stray index", with_a_stray_index, false},
        {"a stray index alone", {7}, false},
    };
    for (const mesh_case& c : cases) {
        EXPECT_EQ(geom::tree::is_manifold(c.indices), c.manifold) << c.what;
    }
}

// -- add_file -------------------------------------------------------------------------

TEST_F(IteratorTest, AddFileFeedsEveryElementOfTheWalkAndExhaustsTheIterator) {
    // This is the iterator overload, which takes the walk of the fixture's model.
    const auto it = make_iterator();
    recording_tree tree;
    tree.add_file(*it);

    // A fresh iterator over the same model, walked by the fixture, gives the ids in the order
    // add_file must feed them.
    const auto walked = make_iterator();
    const std::vector<int> expected = ids_of(walk(*walked));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(tree.ids, expected);
    EXPECT_EQ(tree.with_mesh, std::vector<bool>(expected.size(), true))
        << "each element is whole while add_element runs";
    // add_file runs the iterator to its end, so a further next throws.
    EXPECT_EQ(error_of<std::runtime_error>([&] { it->next(); }), "iterator is exhausted");
}

TEST_F(IteratorTest, AddFileAddsNothingWhenTheIteratorHasNoElements) {
    // empty_walks gives models and filters that yield no element. The GEO051 count shows the empty
    // result comes from a walk that still ran its initialisation.
    for (const empty_walk& c : empty_walks()) {
        open(c.model);
        const auto it = make_iterator({}, c.filters);
        // The class's own add_element would throw at the first element.
        demo_tree tree;
        EXPECT_EQ(error_of([&] { tree.add_file(*it); }), "<no error>") << c.what;
        EXPECT_EQ(logged("GEO051").size(), 1u) << c.what << ": the iterator was initialised";
        // The stored log is taken away so that the next case counts only its own GEO051 lines.
        take_log();
    }
}

// add_file passes errors through unchanged, whether the tree throws from add_element or the
// iterator throws. With defer_processing_first_element set, the iterator's "No elements processed"
// is what escapes.
TEST_F(IteratorTest, WhatTheIteratorOrTheTreeThrowsLeavesAddFile) {
    geom::settings deferred;
    deferred.defer_processing_first_element = true;
    struct failure_case {
        const char* what;
        geom::settings settings;
        std::string error;
    };
    const failure_case cases[] = {
        {"a back-end without add_element",
         {},
         "Tree backend 'demo' does not support add_element()"},
        {"an iterator whose first element is deferred", deferred, "No elements processed"},
    };
    for (const failure_case& c : cases) {
        const auto it = make_iterator(c.settings);
        demo_tree tree;
        EXPECT_EQ(error_of([&] { tree.add_file(*it); }), c.error) << c.what;
    }
}

}  // namespace
}  // namespace korvane::test
