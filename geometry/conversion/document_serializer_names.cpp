/*
 * Derives the names a document serializer plugin is known by from a file extension and an optional
 * schema. Registry keys, plugin ids and the metadata format all come from normalised_extension, so
 * they agree.
 */
#include "geometry/conversion/document_serializer_names.h"

#include "geometry/conversion/global_locale_case.h"
#include "korvane/geometry/conversion/document_serializer_registry.h"

namespace korvane::serializers {

std::string normalised_extension(const std::string& extension) {
    std::string key = geom::lower_cased(extension);
    if (!key.empty() && key.front() == '.') key.erase(0, 1);
    return key;
}

std::string document_serializer_plugin_id(const std::string& extension) {
    return "document_" + normalised_extension(extension);
}

plugin::metadata document_serializer_plugin_metadata(const std::string& extension,
                                                     const std::string& schema) {
    plugin::metadata meta;
    meta.kind = plugin::document_serializer;
    meta.id = document_serializer_plugin_id(extension);
    // The schema joins the id lower-cased, while meta.schema holds it upper-cased. Extension
    // '.IFC' with schema 'Ifc4' gives id 'document_ifc_ifc4' and schema 'IFC4'.
    if (!schema.empty()) meta.id += "_" + geom::lower_cased(schema);
    meta.schema = geom::upper_cased(schema);
    meta.format = normalised_extension(extension);
    return meta;
}

}  // namespace korvane::serializers
