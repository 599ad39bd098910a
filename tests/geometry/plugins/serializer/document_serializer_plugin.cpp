// The document text serializer (text_serializers.h) as document serializer
// plugins. One source, built once per variant
// (tests/geometry/plugins/CMakeLists.txt):
//   PLUGIN_EXTENSION  the extension of the file name and of the binding
//                     (always given)
//   PLUGIN_SCHEMA     the schema of the file name and of the binding (always
//                     given; "" for any schema)
//   METADATA_FORMAT   its metadata format (default: the plugin metadata's)
//   METADATA_SCHEMA   its metadata schema (default: the plugin metadata's)
//   METADATA_KIND     its metadata kind (default 4, document serializer)
//   THROW_IN_REGISTRATION  its registration throws std::runtime_error
//                     "Registration refused by <metadata id>" before binding
//   OMIT_REGISTRATION, NULL_REGISTRATION, BAD_ABI  break one entry point
// The serializers it makes write the tag "<extension>|<schema>" of the
// binding that made them. The counter lets tests see how often the plugin
// registered.

#include <memory>
#include <stdexcept>
#include <string>

#include "korvane/geometry/conversion/document_serializer_registry.h"
#include "korvane/plugin/entry_points.h"
#include "tests/geometry/plugins/serializer/text_serializers.h"
#include "tests/support/test_plugin_variants.h"

extern "C" {
__attribute__((visibility("default"))) int korvane_test_registration_count = 0;
}

namespace {

using korvane::serializers::document_serializer_context;
using korvane::serializers::document_serializer_registration_function;
using korvane::serializers::document_serializer_registry;

korvane::plugin::metadata plugin_metadata() {
    korvane::plugin::metadata meta = korvane::test::test_plugin_metadata(
        korvane::serializers::document_serializer_plugin_metadata(PLUGIN_EXTENSION, PLUGIN_SCHEMA));
#ifdef METADATA_FORMAT
    meta.format = METADATA_FORMAT;
#endif
#ifdef METADATA_SCHEMA
    meta.schema = METADATA_SCHEMA;
#endif
    return meta;
}

[[maybe_unused]] void register_plugin(document_serializer_registry& registry,
                                      const korvane::plugin::module& module) {
    ++korvane_test_registration_count;
#ifdef THROW_IN_REGISTRATION
    throw std::runtime_error("Registration refused by " + plugin_metadata().id);
#endif
    const std::string tag = std::string(PLUGIN_EXTENSION) + "|" + PLUGIN_SCHEMA;
    korvane::serializers::document_serializer_info info;
    info.extension = PLUGIN_EXTENSION;
    info.schema = PLUGIN_SCHEMA;
    registry.bind(
        info,
        [tag](const document_serializer_context& context)
            -> std::shared_ptr<korvane::geom::serializer> {
            return std::make_shared<korvane::test::document_text_serializer>(tag, context);
        },
        module);
}

korvane::plugin::abi_info plugin_abi() {
    return korvane::test::test_plugin_abi("test-document-serializer-plugin");
}

}  // namespace

KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &plugin_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &plugin_metadata)
KORVANE_TEST_REGISTRATION_ENTRY(document_serializer_registration_function,
                                korvane_register_document_serializer_plugin_v1, &register_plugin)
