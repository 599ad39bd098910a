// Serializer plugins installed apart from the libraries. This program runs on
// copies of the libraries in <layout>/install/lib, found first through its
// run path, and the test serializer plugins lie in <layout>/serializers/lib
// (tests/geometry/plugins/CMakeLists.txt).

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "geometry/conversion/plugin_family.h"
#include "korvane/geometry/conversion/document_serializer_registry.h"
#include "korvane/geometry/conversion/geometry_serializer_registry.h"
#include "korvane/plugin/manager.h"
#include "tests/support/stored_log.h"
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

// Beside a library in a shared folder, anyone could make the serializers
// folder and plant plugins in it: the folder and its parent must each be
// owned by root or this process's user and writable by neither group nor
// others. Otherwise a notice names the folder and what is wrong, and only
// the default folder is searched.
TEST(SerializersFolder, IsLeftOutWithANoticeWhenOthersCouldPlantPluginsThere) {
    const test::temporary_directory root;
    const fs::path default_folder = root / "install/lib";
    const fs::path parent = root / "serializers";
    const fs::path folder = parent / "lib";
    const std::string left_out =
        "notice: Serializer plugin folder " + folder.string() + " not searched: ";
    struct mode_case {
        const char* label;
        fs::perms parent_mode;
        fs::perms folder_mode;
        // Empty: searched, nothing logged.
        std::string notice;
    };
    using fs::perms;
    const perms usual = perms::owner_all | perms::group_read | perms::group_exec |
                        perms::others_read | perms::others_exec;
    const mode_case cases[] = {
        {"owner writes", usual, usual, ""},
        {"nobody writes", usual, perms::owner_read | perms::owner_exec, ""},
        {"group writes", usual, usual | perms::group_write,
         folder.string() + " is writable by group or others"},
        {"others write", usual, usual | perms::others_write,
         folder.string() + " is writable by group or others"},
        {"group writes the parent", usual | perms::group_write, usual,
         parent.string() + " is writable by group or others"},
        {"a shared parent", perms::all | perms::sticky_bit, usual,
         parent.string() + " is writable by group or others"},
    };
    fs::create_directories(folder);
    for (const mode_case& c : cases) {
        fs::permissions(parent, c.parent_mode);
        fs::permissions(folder, c.folder_mode);
        test::store_root_log();
        plugin::manager finder;
        geom::impl::add_serializers_folder(finder, default_folder);
        const std::vector<std::string> logged = test::take_root_log();
        if (c.notice.empty()) {
            EXPECT_EQ(finder.search_paths(), std::vector<fs::path>{folder}) << c.label;
            EXPECT_TRUE(logged.empty()) << c.label;
        } else {
            EXPECT_TRUE(finder.search_paths().empty()) << c.label;
            EXPECT_EQ(logged, std::vector<std::string>{left_out + c.notice}) << c.label;
        }
    }
}

// Folders owned by another user (nobody here): only root can give a folder
// away, so the case needs a test run as root.
TEST(SerializersFolder, IsLeftOutWhenAnotherUserOwnsItOrItsParent) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    constexpr uid_t nobody = 65534;
    const test::temporary_directory root;
    const fs::path default_folder = root / "install/lib";
    const fs::path parent = root / "serializers";
    const fs::path folder = parent / "lib";
    fs::create_directories(folder);
    for (const fs::path& given_away : {folder, parent}) {
        ASSERT_EQ(::chown(given_away.c_str(), nobody, static_cast<gid_t>(-1)), 0);
        test::store_root_log();
        plugin::manager finder;
        geom::impl::add_serializers_folder(finder, default_folder);
        EXPECT_TRUE(finder.search_paths().empty()) << given_away;
        EXPECT_EQ(test::take_root_log(),
                  std::vector<std::string>{"notice: Serializer plugin folder " + folder.string() +
                                           " not searched: " + given_away.string() +
                                           " is owned by user 65534, neither root nor this "
                                           "process's user"});
        ASSERT_EQ(::chown(given_away.c_str(), 0, static_cast<gid_t>(-1)), 0);
    }
    // Root's own folders are searched.
    plugin::manager finder;
    geom::impl::add_serializers_folder(finder, default_folder);
    EXPECT_EQ(finder.search_paths(), std::vector<fs::path>{folder});
}

}  // namespace
