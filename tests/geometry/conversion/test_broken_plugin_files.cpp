// Plugin files that would fault in the dynamic loader (truncated, empty,
// text, headers pointing past the end) reach the geometry registries only as
// the plugin manager's load error: each loader treats them as any candidate
// that fails to load.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/document_serializer_registry.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/starts_with.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/broken_libraries.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using test::classified_error_of;
using test::starts_with;

// The kernel loaders let a load error leave: a broken file ends the search
// with the manager's error naming it, while a name that does not lead to it
// is still answered from the good folder.
TEST(BrokenPluginFiles, KernelLoadersGiveTheManagersErrorNamingTheFile) {
    const test::temporary_directory scratch;
    const fs::path good = test::geometry_plugin("kernels/good", "geometry_kernel_mesh");
    for (const test::broken_library& file :
         test::make_broken_libraries(scratch / "all", "korvane_geometry_kernel_", good)) {
        // Each broken file alone in a folder searched with the good one.
        const fs::path folder = scratch / file.label;
        fs::create_directory(folder);
        fs::rename(file.path, folder / file.path.filename());
        plugin::set_search_paths(
            {folder.string(), test::geometry_plugin_directory("kernels/good").string()});
        const std::string expected_start =
            "system: " + test::refused_library_message_start(folder / file.path.filename());

        geom::kernels::kernel_registry all;
        const std::string load_all =
            classified_error_of([&] { geom::kernels::load_kernel_plugins(all); });
        EXPECT_TRUE(starts_with(load_all, expected_start)) << file.label << ": " << load_all;
        EXPECT_NE(load_all.find(file.reason), std::string::npos) << file.label << ": " << load_all;

        geom::kernels::kernel_registry one;
        const std::string load_one =
            classified_error_of([&] { geom::kernels::load_kernel_plugin(one, file.label); });
        EXPECT_TRUE(starts_with(load_one, expected_start)) << file.label << ": " << load_one;
        EXPECT_TRUE(geom::kernels::load_kernel_plugin(one, "mesh")) << file.label;
    }
}

// The serializer loaders pass over a candidate that fails to load: every
// broken file is logged once with the manager's error and the good plugin
// is registered.
TEST(BrokenPluginFiles, SerializerLoadersLogThemAndPassThemOver) {
    const test::temporary_directory scratch;
    const fs::path good =
        test::geometry_plugin("serializers/good", "document_txt_test_geometry_schema");
    const std::vector<test::broken_library> broken =
        test::make_broken_libraries(scratch / "broken", "korvane_document_", good);
    plugin::set_search_paths({(scratch / "broken").string(),
                              test::geometry_plugin_directory("serializers/good").string()});
    test::store_root_log();
    serializers::document_serializer_registry registry;
    serializers::load_document_serializer_plugins(registry);
    const std::vector<std::string> logged = test::take_root_log();
    EXPECT_TRUE(registry.has("txt"));
    ASSERT_EQ(logged.size(), broken.size());
    for (const test::broken_library& file : broken) {
        const std::string start = "error: " + test::refused_library_message_start(file.path);
        bool found = false;
        for (const std::string& line : logged) {
            found =
                found || (starts_with(line, start) && line.find(file.reason) != std::string::npos);
        }
        EXPECT_TRUE(found) << file.label;
    }
}

}  // namespace
