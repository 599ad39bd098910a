#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/plugin/manager.h"
#include "korvane/plugin/module.h"
#include "tests/plugin/taxonomy_probe/taxonomy_probe.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane::geom::taxonomy;

// Items cross between the library, this program and a plugin built with
// hidden symbols: each side must see the others' run-time types.
class CrossLibrary : public ::testing::Test {
  protected:
    // Loaded as the geometry registries load plugins; the probe's table is
    // then read from the loaded library.
    void SetUp() override {
        const auto path = korvane::test::test_plugin_directory("geometry") /
                          "korvane_geometry_kernel_taxonomy_probe.so";
        module_ = korvane::plugin::manager().load(path);
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(handle_);
        probe_ = static_cast<const korvane::test::taxonomy_probe*>(
            dlsym(handle_, "korvane_taxonomy_probe_v1"));
        ASSERT_TRUE(probe_);
    }
    void TearDown() override {
        if (handle_) dlclose(handle_);
    }

    korvane::plugin::module module_;
    void* handle_ = nullptr;
    const korvane::test::taxonomy_probe* probe_ = nullptr;
};

TEST_F(CrossLibrary, ItemsMadeInAPluginCastHere) {
    const auto square = probe_->make_square();
    const auto l = std::dynamic_pointer_cast<loop>(square);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->children.size(), 4u);
    EXPECT_TRUE(dynamic_cast<const trimmed_curve*>(l->children[0].get()));
    EXPECT_EQ(l->kind(), kinds::loop);
    // The plugin's items take their identities from the library's counter.
    const point3 here;
    EXPECT_GT(here.identity(), l->identity());
    // Copies made here of the plugin's items keep their classes.
    const std::unique_ptr<item> clone(l->clone_());
    EXPECT_TRUE(dynamic_cast<const loop*>(clone.get()));
}

TEST_F(CrossLibrary, ItemsMadeHereCastInAPlugin) {
    EXPECT_EQ(probe_->describe(probe_->make_square()), "loop of 4 edges");
    auto f = std::make_shared<face>();
    EXPECT_EQ(probe_->describe(f), "face");
    EXPECT_EQ(probe_->describe(std::make_shared<point3>()), "point3");
    EXPECT_EQ(probe_->describe(std::make_shared<direction3>()), "other");
    // A clone made by the library of an item made here.
    const std::shared_ptr<const item> clone(loop().clone_());
    EXPECT_EQ(probe_->describe(clone), "loop of 0 edges");
}

TEST_F(CrossLibrary, TopologyErrorsAreCaughtByClassInAPlugin) {
    point3 p;
    EXPECT_EQ(probe_->reverse_error(p), "Generic topology error");
    auto square = probe_->make_square();
    EXPECT_EQ(probe_->reverse_error(*square), "");
    const auto l = std::static_pointer_cast<loop>(square);
    EXPECT_EQ(l->children[0]->orientation, std::optional<bool>(false));
}

}  // namespace
