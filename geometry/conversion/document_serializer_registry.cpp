/*
 * Stores document serializer factories by normalised extension; each list holds entries in binding
 * order, with their info and the module they came from. A lookup first takes an exact schema
 * match. Failing that, it takes the first entry where either side leaves the schema open. find and
 * create try once more after asking for a plugin when nothing matches. create takes its schema
 * from the context; if the retry also fails, it logs the plugin search's notice and throws.
 */
#include "korvane/geometry/conversion/document_serializer_registry.h"

#include <utility>

#include "geometry/conversion/document_serializer_names.h"
#include "geometry/conversion/global_locale_case.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"

namespace korvane::serializers {

namespace {

document_serializer_info normalised(const document_serializer_info& given) {
    document_serializer_info info = given;
    info.extension = normalised_extension(info.extension);
    // A missing label becomes the upper-cased extension ('ifc' gives 'IFC'), and a missing
    // description then copies the label. With an empty extension, both may stay empty.
    if (info.label.empty() && !info.extension.empty()) {
        info.label = geom::upper_cased(info.extension);
    }
    if (info.description.empty()) info.description = info.label;
    // Stored upper-cased so find_entry_ can compare it directly with the upper-cased request.
    info.schema = geom::upper_cased(info.schema);
    return info;
}

// The schema a context asks for: its own, else its document's, else none.
std::string requested_schema(const document_serializer_context& context) {
    if (!context.schema.empty()) return context.schema;
    if (context.document) return context.document->schema().name();
    return std::string();
}

}  // namespace

void document_serializer_registry::bind(const document_serializer_info& info, factory make,
                                        const plugin::module& module) {
    entry bound{module, normalised(info), std::move(make)};
    // A serializer bound without a plugin still says which plugin it stands
    // for.
    if (module.meta().id.empty()) {
        // For example, 'ifc' with 'IFC4' is recorded as a built-in module whose id is
        // 'document_ifc_ifc4'.
        bound.module = plugin::module::builtin(
            document_serializer_plugin_metadata(bound.info.extension, bound.info.schema));
    }
    entries_[bound.info.extension].push_back(std::move(bound));
}

const document_serializer_registry::entry* document_serializer_registry::find_entry_(
    const std::string& extension, const std::string& schema) const {
    const auto found = entries_.find(normalised_extension(extension));
    if (found == entries_.end()) return nullptr;
    const std::string wanted = geom::upper_cased(schema);
    const entry* fallback = nullptr;
    // Suppose the wanted schema is 'IFC4' and the entries are '', 'IFC2X3', 'IFC4' in that order.
    // '' becomes the fallback, 'IFC2X3' is skipped, and 'IFC4' is returned. A request for 'IFC4X3'
    // would get the '' entry.
    for (const entry& candidate : found->second) {
        const std::string& offered = candidate.info.schema;
        if (!wanted.empty() && !offered.empty()) {
            if (wanted == offered) return &candidate;
        } else if (!fallback) {
            // Either side open to any schema.
            fallback = &candidate;
        }
    }
    return fallback;
}

// Schemas are ignored: true when anything at all is bound for the extension.
bool document_serializer_registry::has(const std::string& extension) const {
    // Every list holds at least one entry.
    return entries_.count(normalised_extension(extension)) != 0;
}

bool document_serializer_registry::has(const std::string& extension,
                                       const std::string& schema) const {
    return find_entry_(extension, schema) != nullptr;
}

const document_serializer_info* document_serializer_registry::find(
    const std::string& extension, const std::string& schema) const {
    const entry* found = find_entry_(extension, schema);
    if (!found) {
        // Loading may bind new entries, so the search runs again afterwards.
        load_plugin_for_(extension, schema);
        found = find_entry_(extension, schema);
    }
    return found ? &found->info : nullptr;
}

std::shared_ptr<geom::serializer> document_serializer_registry::create(
    const std::string& extension, const document_serializer_context& context) const {
    const std::string schema = requested_schema(context);
    const entry* found = find_entry_(extension, schema);
    if (found) return found->factory(context);
    // The plugin search's notice is kept, to be logged only if the second search still fails.
    const std::string not_found_notice = load_plugin_for_(extension, schema);
    found = find_entry_(extension, schema);
    if (!found) {
        logger::root().notice(not_found_notice);
        std::string message = "No document serializer registered for " + extension;
        if (!schema.empty()) message += " and schema " + schema;
        throw korvane::exception(message);
    }
    return found->factory(context);
}

document_serializer_registry& document_serializer_registry_instance() {
    // A function-local static, so one registry is made on the first call and shared after that.
    static document_serializer_registry registry;
    return registry;
}

}  // namespace korvane::serializers
