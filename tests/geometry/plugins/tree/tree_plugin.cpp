// The box tree (box_tree.h) as tree plugins. One source, built once per
// variant (tests/geometry/plugins/CMakeLists.txt):
//   TREE_NAME       the back-end name its registration binds; the file and,
//                   by default, the metadata id are named by it (always
//                   given)
//   METADATA_ID     its metadata id (default: tree_plugin_metadata's)
//   METADATA_KIND   its metadata kind (default 3, tree)
//   OMIT_REGISTRATION, NULL_REGISTRATION, BAD_ABI  break one entry point
// The counter lets tests see how often the plugin registered.

#include "korvane/geometry/conversion/tree_registry.h"
#include "korvane/plugin/entry_points.h"
#include "tests/geometry/plugins/tree/box_tree.h"
#include "tests/support/test_plugin_variants.h"

extern "C" {
__attribute__((visibility("default"))) int korvane_test_registration_count = 0;
}

namespace {

using korvane::geom::trees::tree_registration_function;
using korvane::geom::trees::tree_registry;

[[maybe_unused]] void register_plugin(tree_registry& registry,
                                      const korvane::plugin::module& module) {
    ++korvane_test_registration_count;
    registry.bind(
        {TREE_NAME},
        []() -> korvane::geom::tree* { return new korvane::test::box_tree(TREE_NAME); }, module);
}

korvane::plugin::abi_info plugin_abi() {
    return korvane::test::test_plugin_abi("test-tree-plugin");
}

korvane::plugin::metadata plugin_metadata() {
    return korvane::test::test_plugin_metadata(
        korvane::geom::trees::tree_plugin_metadata(TREE_NAME));
}

}  // namespace

KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &plugin_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &plugin_metadata)
KORVANE_TEST_REGISTRATION_ENTRY(tree_registration_function, korvane_register_tree_plugin_v1,
                                &register_plugin)
