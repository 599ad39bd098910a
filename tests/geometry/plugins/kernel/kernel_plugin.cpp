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

#include "korvane/geometry/kernel_registry.h"
#include "korvane/plugin/entry_points.h"
#include "tests/geometry/plugins/kernel/plugin_kernel.h"

#ifndef METADATA_KIND
#define METADATA_KIND 2
#endif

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
    korvane::plugin::abi_info abi = korvane::plugin::compiled_abi("test-kernel-plugin");
#ifdef BAD_ABI
    abi.api = 1;
#endif
    return abi;
}

korvane::plugin::metadata plugin_metadata() {
    korvane::plugin::metadata meta = korvane::geom::kernels::kernel_plugin_metadata(PLUGIN_KEY);
    meta.kind = METADATA_KIND;
#ifdef METADATA_ID
    meta.id = METADATA_ID;
#endif
    return meta;
}

}  // namespace

KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &plugin_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &plugin_metadata)
#if defined(NULL_REGISTRATION)
KORVANE_PLUGIN_ENTRY_POINT(kernel_registration_function, korvane_register_kernel_plugin_v1, nullptr)
#elif !defined(OMIT_REGISTRATION)
KORVANE_PLUGIN_ENTRY_POINT(kernel_registration_function, korvane_register_kernel_plugin_v1,
                           &register_plugin)
#endif
