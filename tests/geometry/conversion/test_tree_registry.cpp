// The tree registry: binding, names in any letter case, the error for a name
// nothing serves, and trees constructed by name from the test tree plugin
// "Boxes.Fast" (tests/geometry/plugins/tree/), which then index the
// iterator model (tests/data/geometry/iterator.ifc).

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/tree_registry.h"
#include "korvane/parse/exception.h"
#include "tests/geometry/conversion/iterator_fixtures.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/error_text.h"
#include "tests/support/test_plugins.h"

namespace korvane::test {
namespace {

using geom::trees::tree_registry;

// The library path the tests expect the "Boxes.Fast" entry's module to report, and the library
// whose loaded state and registration counter they read.
const std::filesystem::path boxes_plugin =
    geometry_plugin("trees/good", "geometry_tree_boxes_fast");

// A back-end that offers nothing but its name.
class named_tree : public geom::tree {
  public:
    explicit named_tree(std::string name) : name_(std::move(name)) {}
    // The name returned is the one given at construction, so a test can tell which factory made a
    // tree.
    std::string backend_name() const override { return name_; }

  private:
    std::string name_;
};

// A factory of named trees.
geom::trees::tree_factory making(const std::string& name) {
    // The name is captured by value, so the factory does not depend on the caller's string. Each
    // call allocates a fresh named_tree, and the unique_ptr that create returns takes ownership of
    // it.
    return [name]() -> geom::tree* { return new named_tree(name); };
}

plugin::module module_with_id(const std::string& id) {
    // This yields a module that carries metadata only, with no library behind it. Its id is
    // prefixed the way plugin ids are, e.g. "bvh" is read back as "geometry_tree_bvh".
    plugin::metadata meta = geom::trees::tree_plugin_metadata(id);
    return plugin::module(meta);
}

// Ids are kept in the order select_box returned the instances, so comparing with a vector also
// checks that order.
std::vector<unsigned> product_ids(const std::vector<express::base>& instances) {
    std::vector<unsigned> ids;
    for (const express::base& instance : instances) ids.push_back(instance.id());
    return ids;
}

TEST(TreeRegistry, NamesIgnoreLetterCaseAndTheInfoKeepsTheNameAsBound) {
    tree_registry registry;
    registry.bind({"BVH"}, making("bvh tree"), module_with_id("bvh"));
    for (const char* name : {"bvh", "Bvh", "BVH"}) {
        EXPECT_TRUE(registry.has(name)) << name;
        const std::unique_ptr<geom::tree> made = registry.create(name);
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->backend_name(), "bvh tree") << name;
    }
    ASSERT_EQ(registry.entries().size(), 1u);
    // The entry is found under the lower-cased key "bvh". If entries kept the bound spelling
    // "BVH", at() would throw std::out_of_range here.
    const tree_registry::entry& bound = registry.entries().at("bvh");
    EXPECT_EQ(bound.info.name, "BVH");
    EXPECT_EQ(bound.module.meta().id, "geometry_tree_bvh");
}

TEST(TreeRegistry, ANameNothingIsBoundForIsAnErrorThatQuotesItAsGiven) {
    tree_registry registry;
    // One name is bound, so the failures below come from look-up misses and not from an empty
    // registry.
    registry.bind({"bvh"}, making("bvh"), plugin::module());
    // The empty string is a name nothing serves too. The message quotes each name as given, so
    // "OcTree" keeps its capitals.
    for (const char* name : {"octree", "OcTree", ""}) {
        EXPECT_FALSE(registry.has(name)) << name;
        EXPECT_EQ(error_of<korvane::exception>([&] { registry.create(name); }),
                  std::string("No geometry tree registered for ") + name);
    }
    EXPECT_EQ(registry.entries().size(), 1u) << "a failed look-up binds nothing";
}

TEST(TreeRegistry, BindingANameAgainReplacesItsInfoFactoryAndModule) {
    tree_registry registry;
    registry.bind({"Octree"}, making("first"), module_with_id("first"));
    // A copy taken before rebinding; the last two expectations show it keeps the first binding.
    const tree_registry before = registry;
    // "OCTREE" folds to the same key as "Octree", so this replaces the single entry instead of
    // adding a second.
    registry.bind({"OCTREE"}, making("second"), module_with_id("second"));

    ASSERT_EQ(registry.entries().size(), 1u);
    const tree_registry::entry& bound = registry.entries().at("octree");
    EXPECT_EQ(bound.info.name, "OCTREE");
    EXPECT_EQ(bound.module.meta().id, "geometry_tree_second");
    EXPECT_EQ(registry.create("octree")->backend_name(), "second");
    // A copy is a registry of its own.
    EXPECT_EQ(before.entries().at("octree").info.name, "Octree");
    EXPECT_EQ(before.create("octree")->backend_name(), "first");
}

TEST(TreeRegistry, WhatAFactoryDoesReachesTheCaller) {
    tree_registry registry;
    // A default-constructed tree_factory is empty. create calls it regardless, so
    // std::bad_function_call reaches the caller.
    registry.bind({"empty"}, geom::trees::tree_factory(), plugin::module());
    registry.bind(
        {"throwing"}, []() -> geom::tree* { throw std::runtime_error("no memory for a tree"); },
        plugin::module());
    registry.bind(
        {"null"}, []() -> geom::tree* { return nullptr; }, plugin::module());
    EXPECT_THROW(registry.create("empty"), std::bad_function_call);
    // "Throwing" differs only in case from the bound "throwing", so the look-up succeeds and the
    // factory's own exception comes through unchanged.
    EXPECT_EQ(error_of<std::runtime_error>([&] { registry.create("Throwing"); }),
              "no memory for a tree");
    // Unlike a mapping or a kernel, a tree is documented to come back null
    // from its factory: callers test for it.
    EXPECT_FALSE(registry.create("null"));
}

// -- construct --------------------------------------------------------------------------

TEST(TreeConstruction, ATreeIsConstructedByNameFromItsPluginLoadedOnce) {
    search_geometry_plugins({"trees/good"});
    // This is the shared registry that construct fills. The two assertions below show that nothing
    // was loaded before construct ran.
    geom::trees::tree_registry& registry = geom::trees::tree_registry_instance();
    ASSERT_FALSE(registry.has("boxes.fast"));
    ASSERT_FALSE(is_library_loaded(boxes_plugin));

    const std::unique_ptr<geom::tree> made = geom::trees::construct("BOXES.FAST");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->backend_name(), "Boxes.Fast");
    EXPECT_TRUE(registry.has("boxes.fast"));
    EXPECT_EQ(registry.entries().at("boxes.fast").module.path(), boxes_plugin);
    // The counter lives in the plugin library and counts how many times its registration ran. A
    // value of 1 means loading happened exactly once.
    EXPECT_EQ(plugin_counter(boxes_plugin, "korvane_test_registration_count"), 1);

    // Later trees come from the entry.
    EXPECT_TRUE(geom::trees::construct("boxes.fast"));
    // The second construct found the entry and did not load the plugin again.
    EXPECT_EQ(plugin_counter(boxes_plugin, "korvane_test_registration_count"), 1);
    // The operations it leaves to the base class, across the plugin
    // boundary.
    EXPECT_EQ(error_of<korvane::exception>([&] {
                  // The plugin tree does not override select(point), so the base implementation
                  // throws and names the back-end.
                  made->select({0, 0, 0}, 1.0);
              }),
              "Tree backend 'Boxes.Fast' does not support select(point)");
}

TEST(TreeConstruction, ANameNoPluginBindsIsTheUnknownTreeError) {
    // trees/passed_over is searched as well, so the cases below reach plugins of another kind and
    // plugins with mismatched ids.
    search_geometry_plugins({"trees/good", "trees/passed_over"});
    struct unknown {
        const char* name;
        const char* why;
    };
    const unknown cases[] = {
        {"Octree", "no plugin file of that name"},
        {"Boxes_Fast", "the file of 'Boxes.Fast', which binds another name"},
        {"wrong.kind", "a plugin of another kind"},
        {"Mis.Named", "a plugin whose id is not its file's"},
        {"../trees/good/boxes.fast", "a name that is no file name"},
    };
    for (const unknown& c : cases) {
        EXPECT_EQ(error_of<korvane::exception>([&] { geom::trees::construct(c.name); }),
                  std::string("No geometry tree registered for ") + c.name)
            << c.why;
    }
    // The plugin loaded on the way keeps what it bound.
    EXPECT_TRUE(geom::trees::tree_registry_instance().has("Boxes.Fast"));
    // Mis.Named was refused, so no entry exists under its name.
    EXPECT_FALSE(geom::trees::tree_registry_instance().has("mis.named"));
}

// The plugin's tree fed by an iterator over the walls at x = 1, 3 and 5 (unit
// cubes, 3 up) and the column at x = 7 (a tetrahedron 2 high, 3 up).
TEST_F(IteratorTest, ThePluginTreeIndexesEveryElementOfAnIterator) {
    // The schema, mapping and kernel plugins are searched as well, because the iterator converts
    // the model before the tree indexes it.
    search_geometry_plugins({"schema", "mappings/good", "kernels/good", "trees/good"});
    const std::unique_ptr<geom::tree> boxes = geom::trees::construct("Boxes.Fast");
    const auto it = make_iterator({}, {only({50, 51, 52, 53})});
    boxes->add_file(*it);

    using bounds = geom::tree::bounds;
    EXPECT_EQ(product_ids(boxes->select_box(bounds{{{-100, -100, -100}, {100, 100, 100}}}, false)),
              (std::vector<unsigned>{50, 51, 52, 53}));
    // With the flag false, the box spanning x 0 to 4.5 takes the walls at x = 1 and 3, but not the
    // wall at x = 5.
    EXPECT_EQ(product_ids(boxes->select_box(bounds{{{0, -1, 2}, {4.5, 2, 5}}}, false)),
              (std::vector<unsigned>{50, 51}));
    // With the flag set, the box spanning x 0.5 to 3.5 gives only the wall at x = 1. The wall at x
    // = 3 is expected to be left out.
    EXPECT_EQ(product_ids(boxes->select_box(bounds{{{0.5, -1, 2}, {3.5, 2, 5}}}, true)),
              (std::vector<unsigned>{50}));
    // The point lies inside the column at x = 7, so it selects only element 53.
    EXPECT_EQ(product_ids(boxes->select_box(geom::tree::point{7.1, 0.1, 4.5})),
              (std::vector<unsigned>{53}));
    EXPECT_TRUE(boxes->select_box(geom::tree::point{2.5, 0.5, 3.5}).empty()) << "between two walls";
}

TEST_F(IteratorTest, WhatThePluginTreeRefusesLeavesAddFile) {
    search_geometry_plugins({"schema", "mappings/good", "kernels/good", "trees/good"});
    const std::unique_ptr<geom::tree> boxes = geom::trees::construct("Boxes.Fast");
    geom::settings native;
    // NATIVE output hands the tree elements that are not triangulated. The plugin rejects them
    // with std::invalid_argument, and add_file passes that on unchanged.
    native.iterator_output = geom::settings_detail::NATIVE;
    const auto it = make_iterator(native, {only({50})});
    EXPECT_EQ(error_of<std::invalid_argument>([&] { boxes->add_file(*it); }),
              "Boxes.Fast indexes triangulated elements only");
}

}  // namespace
}  // namespace korvane::test
