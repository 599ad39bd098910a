#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "korvane/plugin/manager.h"
#include "korvane/plugin/module.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane::plugin;
using korvane::test::is_library_loaded;

std::filesystem::path fixture() {
    return korvane::test::test_plugin_directory("manager") / "korvane_geometry_kernel_fixture.so";
}

TEST(Module, DefaultModuleHasNoLibrary) {
    const module m;
    EXPECT_EQ(m.meta().kind, 2);
    EXPECT_TRUE(m.meta().id.empty());
    EXPECT_TRUE(m.path().empty());
    EXPECT_FALSE(m.is_dynamic());
    EXPECT_FALSE(m.is_loaded());
}

TEST(Module, BuiltinEqualsConstructionFromMetadata) {
    const metadata meta{parse_schema, "parse_schema_x", "X", "fmt"};
    const module from_metadata(meta);
    const module builtin = module::builtin(meta);
    for (const module* m : {&from_metadata, &builtin}) {
        EXPECT_EQ(m->meta().kind, 0);
        EXPECT_EQ(m->meta().id, "parse_schema_x");
        EXPECT_EQ(m->meta().schema, "X");
        EXPECT_EQ(m->meta().format, "fmt");
        EXPECT_TRUE(m->path().empty());
        EXPECT_FALSE(m->is_dynamic());
        EXPECT_FALSE(m->is_loaded());
    }
    // Each gets a record of its own.
    EXPECT_NE(&from_metadata.meta(), &builtin.meta());
}

TEST(Module, CopiesShareOneRecord) {
    const module original(metadata{tree, "geometry_tree_a", "", ""});
    const module copy = original;
    module assigned;
    assigned = copy;
    EXPECT_EQ(&copy.meta(), &original.meta());
    EXPECT_EQ(&assigned.meta(), &original.meta());
    EXPECT_EQ(&assigned.path(), &original.path());
}

TEST(Module, SelfAssignmentKeepsTheRecord) {
    module m(metadata{tree, "geometry_tree_self", "", ""});
    const metadata* record = &m.meta();
    module& alias = m;
    m = alias;
    EXPECT_EQ(&m.meta(), record);
    m = std::move(alias);
    EXPECT_EQ(&m.meta(), record);
    EXPECT_EQ(m.meta().id, "geometry_tree_self");
}

TEST(Module, MoveTakesTheRecordOver) {
    module source(metadata{tree, "geometry_tree_moved", "", ""});
    const metadata* record = &source.meta();
    module target(std::move(source));
    EXPECT_EQ(&target.meta(), record);
    module assigned;
    assigned = std::move(target);
    EXPECT_EQ(&assigned.meta(), record);
}

TEST(Module, LibraryStaysLoadedUntilTheLastCopyGoes) {
    ASSERT_FALSE(is_library_loaded(fixture()));
    for (bool original_first : {true, false}) {
        auto original = std::make_unique<module>(manager().load(fixture()));
        auto copy = std::make_unique<module>(*original);
        EXPECT_TRUE(original->is_dynamic());
        EXPECT_TRUE(copy->is_loaded());
        EXPECT_TRUE(is_library_loaded(fixture()));
        (original_first ? original : copy).reset();
        EXPECT_TRUE(is_library_loaded(fixture())) << "original first: " << original_first;
        (original_first ? copy : original).reset();
        EXPECT_FALSE(is_library_loaded(fixture())) << "original first: " << original_first;
    }
}

TEST(Module, ReassignmentReleasesTheLibrary) {
    module m = manager().load(fixture());
    ASSERT_TRUE(is_library_loaded(fixture()));
    m = module();
    EXPECT_FALSE(is_library_loaded(fixture()));
}

TEST(Module, LoadingTwiceGivesTwoRecordsOfOneImage) {
    auto first = std::make_unique<module>(manager().load(fixture()));
    module second = manager().load(fixture());
    EXPECT_NE(&first->meta(), &second.meta());
    first.reset();
    EXPECT_TRUE(is_library_loaded(fixture()));
    second = module();
    EXPECT_FALSE(is_library_loaded(fixture()));
}

}  // namespace
