// Serializer plugins installed apart from the libraries. This program runs on
// copies of the libraries in <layout>/install/lib, found first through its
// run path, and the test serializer plugins lie in <layout>/serializers/lib
// (tests/geometry/plugins/CMakeLists.txt).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "geometry/conversion/plugin_family.h"
#include "korvane/geometry/document_serializer_registry.h"
#include "korvane/geometry/geometry_serializer_registry.h"
#include "korvane/plugin/manager.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using serializers::document_serializer_registry;
using serializers::geometry_serializer_registry;

const fs::path library_folder = KORVANE_TEST_LAYOUT_LIBRARY_DIR;
const fs::path serializers_folder =
    library_folder.parent_path().parent_path() / "serializers" / "lib";

class SerializersBesideTheLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        plugin::clear_search_paths();
        // Without the copies in use, nothing here says anything.
        ASSERT_EQ(serializers::geometry_serializer_plugin_directory(), library_folder);
        ASSERT_EQ(serializers::document_serializer_plugin_directory(), library_folder);
    }
};

TEST_F(SerializersBesideTheLibrary, AreFoundWhenTheHostConfiguresNoPath) {
    geometry_serializer_registry geometry;
    ASSERT_TRUE(serializers::load_geometry_serializer_plugin(geometry, "PTXT"));
    EXPECT_TRUE(geometry.has("ptx"));
    document_serializer_registry documents;
    ASSERT_TRUE(
        serializers::load_document_serializer_plugin(documents, ".txt", "TEST_GEOMETRY_SCHEMA"));

    geometry_serializer_registry all_geometry;
    serializers::load_geometry_serializer_plugins(all_geometry);
    EXPECT_EQ(all_geometry.serializers().size(), 1u);
    document_serializer_registry all_documents;
    serializers::load_document_serializer_plugins(all_documents);
    EXPECT_TRUE(all_documents.has("txt", "TEST_GEOMETRY_SCHEMA"));

    EXPECT_EQ(geometry_serializer_registry().serializers().size(), 1u);
    EXPECT_EQ(document_serializer_registry().serializers().size(), 1u);
}

TEST_F(SerializersBesideTheLibrary, AreNotSearchedWhenTheHostConfiguresPaths) {
    const test::temporary_directory empty;
    plugin::set_search_paths({empty.path().string()});
    geometry_serializer_registry geometry;
    EXPECT_FALSE(serializers::load_geometry_serializer_plugin(geometry, "ptxt"));
    EXPECT_TRUE(geometry.serializers().empty());
    document_serializer_registry documents;
    EXPECT_FALSE(
        serializers::load_document_serializer_plugin(documents, "txt", "TEST_GEOMETRY_SCHEMA"));
    EXPECT_TRUE(documents.serializers().empty());
}

// The folder that goes with a default folder D: D's parent's parent, then
// "serializers", then D's last component; searched only when it exists and
// is not D itself.
TEST(SerializersFolder, IsAddedWhenItExistsAndIsNotTheDefaultFolder) {
    const test::temporary_directory root;
    struct folder_case {
        const char* label;
        fs::path default_folder;
        fs::path made;
        std::vector<fs::path> searched;
    };
    const folder_case cases[] = {
        {"beside", root / "install/lib", root / "serializers/lib", {root / "serializers/lib"}},
        {"missing", root / "other/bin", root / "serializers/lib", {}},
        {"another name", root / "install/lib64", root / "serializers/lib", {}},
        // D is its own serializers folder.
        {"itself", root / "serializers/serializers", root / "serializers/serializers", {}},
    };
    for (const folder_case& c : cases) {
        fs::create_directories(c.made);
        plugin::manager finder;
        geom::impl::add_serializers_folder(finder, c.default_folder);
        EXPECT_EQ(finder.search_paths(), c.searched) << c.label;
    }
}

}  // namespace
