// The test kernel (plugin_kernel.h) as kernel plugins. One source, built
// once per variant (tests/geometry/plugins/CMakeLists.txt):
//   PLUGIN_KEY      the key of the file name and, by default, of the
//                   metadata id (always given)
//   BOUND_KERNELS   the kernel names its registration binds, separated by
//                   "," (always given)
//   METADATA_ID     its metadata id (default: kernel_plugin_metadata's)
//   METADATA_KIND   its metadata kind (default 2, kernel)
//   OMIT_REGISTRATION, NULL_REGISTRATION, BAD_ABI  break one entry point
// The counter lets tests see how often the plugin registered.

#include <sstream>
#include <string>

#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/plugin/entry_points.h"
#include "tests/geometry/plugins/kernel/plugin_kernel.h"
#include "tests/support/test_plugin_variants.h"

extern "C" {
__attribute__((visibility("default"))) int korvane_test_registration_count = 0;
}

namespace {

using korvane::geom::kernels::kernel_registration_function;
using korvane::geom::kernels::kernel_registry;

[[maybe_unused]] void register_plugin(kernel_registry& registry,
                                      const korvane::plugin::module& module) {
    ++korvane_test_registration_count;
    std::istringstream names(BOUND_KERNELS);
    std::string name;
    while (std::getline(names, name, ',')) {
        registry.bind(
            {name},
            [name](korvane::file*, const korvane::geom::settings& settings_value,
                   korvane::logger& log) -> korvane::geom::kernels::abstract_kernel* {
                return new korvane::test::plugin_kernel(name, settings_value, log);
            },
            module);
    }
}

korvane::plugin::abi_info plugin_abi() {
    return korvane::test::test_plugin_abi("test-kernel-plugin");
}

korvane::plugin::metadata plugin_metadata() {
    return korvane::test::test_plugin_metadata(
        korvane::geom::kernels::kernel_plugin_metadata(PLUGIN_KEY));
}

}  // namespace

KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &plugin_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &plugin_metadata)
KORVANE_TEST_REGISTRATION_ENTRY(kernel_registration_function, korvane_register_kernel_plugin_v1,
                                &register_plugin)
