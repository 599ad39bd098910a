// The "ptxt" serializer (text_serializers.h) as geometry serializer plugins.
// One source, built once per variant (tests/geometry/plugins/CMakeLists.txt):
//   PLUGIN_NAME       the name of the file name and of the binding (always
//                     given)
//   PLUGIN_EXTENSIONS the extensions it is bound under, separated by ","
//                     (always given; "" for none)
//   METADATA_FORMAT   its metadata format (default: the plugin metadata's)
//   METADATA_KIND     its metadata kind (default 5, geometry serializer)
//   THROW_IN_REGISTRATION  its registration throws std::runtime_error
//                     "Registration refused by <metadata id>" before binding
//   OMIT_REGISTRATION, NULL_REGISTRATION, BAD_ABI  break one entry point
// It binds with the configure function of "ptxt". The counter lets tests
// see how often the plugin registered.

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "korvane/geometry/conversion/geometry_serializer_registry.h"
#include "korvane/plugin/entry_points.h"
#include "tests/geometry/plugins/serializer/text_serializers.h"
#include "tests/support/test_plugin_variants.h"

extern "C" {
__attribute__((visibility("default"))) int korvane_test_registration_count = 0;
}

namespace {

using korvane::serializers::geometry_serializer_context;
using korvane::serializers::geometry_serializer_registration_function;
using korvane::serializers::geometry_serializer_registry;

korvane::plugin::metadata plugin_metadata() {
    korvane::plugin::metadata meta = korvane::test::test_plugin_metadata(
        korvane::serializers::geometry_serializer_plugin_metadata(PLUGIN_NAME));
#ifdef METADATA_FORMAT
    meta.format = METADATA_FORMAT;
#endif
    return meta;
}

[[maybe_unused]] void register_plugin(geometry_serializer_registry& registry,
                                      const korvane::plugin::module& module) {
    ++korvane_test_registration_count;
#ifdef THROW_IN_REGISTRATION
    throw std::runtime_error("Registration refused by " + plugin_metadata().id);
#endif
    korvane::serializers::geometry_serializer_info info;
    info.name = PLUGIN_NAME;
    std::istringstream extensions(PLUGIN_EXTENSIONS);
    std::string extension;
    while (std::getline(extensions, extension, ',')) info.extensions.push_back(extension);
    registry.bind(
        info,
        [](const geometry_serializer_context& context)
            -> std::shared_ptr<korvane::geom::geometry_serializer> {
            return std::make_shared<korvane::test::point_text_serializer>(context);
        },
        &korvane::test::configure_point_text, module);
}

korvane::plugin::abi_info plugin_abi() {
    return korvane::test::test_plugin_abi("test-geometry-serializer-plugin");
}

}  // namespace

KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &plugin_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &plugin_metadata)
KORVANE_TEST_REGISTRATION_ENTRY(geometry_serializer_registration_function,
                                korvane_register_geometry_serializer_plugin_v1, &register_plugin)
