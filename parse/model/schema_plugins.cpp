#include <stdexcept>
#include <string>
#include <vector>

#include <boost/dll/shared_library.hpp>

#include "korvane/parse/schema_registry.h"
#include "korvane/plugin/manager.h"
#include "parse/model/name_key.h"

namespace korvane {

namespace {

// Only these characters may travel from a schema name into a file name: a
// name from a file's header must never reach another folder ("/", ".."),
// a blank or a NUL byte that cuts the name short; and an empty name none.
bool may_name_a_plugin_file(const std::string& name) {
    // No name names no plugin (it would look for "korvane_parse_schema_").
    if (name.empty()) return false;
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

plugin::manager schema_plugin_finder() {
    plugin::manager finder;
    plugin::add_search_paths_or_default(finder, &schema_plugin_directory);
    return finder;
}

}  // namespace

int korvane_libdralven_anchor = 0;

const char* schema_plugin_registration_symbol() {
    return plugin::kind_registration_symbol(plugin::parse_schema);
}

plugin::metadata schema_plugin_metadata(const std::string& name) {
    plugin::metadata meta;
    meta.kind = plugin::parse_schema;
    meta.id = plugin::kind_prefix(plugin::parse_schema) + impl::to_lower_name(name);
    meta.schema = impl::to_upper_name(name);
    return meta;
}

std::filesystem::path schema_plugin_directory() {
    return plugin::module_directory(&korvane_libdralven_anchor);
}

void schema_registry::call_registration(schema_registry& registry, const plugin::module& module) {
    const char* symbol = schema_plugin_registration_symbol();
    const auto function = module.library().get<schema_registration_function>(symbol);
    if (function == nullptr) {
        throw std::runtime_error(std::string("Null plugin entry point ") + symbol + " in " +
                                 module.path().string());
    }
    function(registry, module);
}

std::string schema_registry::find_schema_plugin(const std::string& name) {
    if (!may_name_a_plugin_file(name)) {
        return "No schema plugin file looked for: only a name of ASCII letters, digits, \"_\" "
               "and \"-\" names one";
    }
    const std::string wanted = impl::to_upper_name(name);
    const plugin::manager finder = schema_plugin_finder();
    const std::string base_name =
        plugin::kind_prefix(plugin::parse_schema) + impl::to_lower_name(name);
    std::vector<plugin::passed_over_file> passed_over;
    for (const auto& path : finder.discover_exact(base_name)) {
        // A plugin that does not serve the name is unloaded with its module.
        const plugin::module module = finder.load(path);
        if (module.meta().kind == plugin::parse_schema &&
            impl::to_upper_name(module.meta().schema) == wanted) {
            call_registration(*this, module);
            // Said only if the registration bound other names than this one.
            passed_over.push_back({path, "registered, but it bound no schema of this name"});
            break;
        }
        passed_over.push_back({path, plugin::metadata_mismatch(module.meta())});
    }
    return finder.not_found_notice(base_name, passed_over);
}

void load_schema_plugins(schema_registry& registry) {
    const plugin::manager finder = schema_plugin_finder();
    for (const auto& path : finder.discover(plugin::kind_prefix(plugin::parse_schema))) {
        const plugin::module module = finder.load(path);
        if (module.meta().kind == plugin::parse_schema) {
            schema_registry::call_registration(registry, module);
        }
    }
}

}  // namespace korvane
