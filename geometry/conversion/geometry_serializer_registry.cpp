/*
 * Keeps serializer entries in a map from extension key to entry, with one copy of each bound entry
 * under each of its extensions. A look-up searches the map first; on a miss it asks
 * load_plugin_for_ once and then searches again. `has` and `find` report a miss as false or null.
 * `configure` and `create` go through require_, which logs the search's notice and throws. The
 * process-wide registry is a function-local static.
 */
#include "korvane/geometry/conversion/geometry_serializer_registry.h"

#include <utility>

#include "geometry/conversion/geometry_serializer_names.h"
#include "geometry/conversion/global_locale_case.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"

namespace korvane::serializers {

namespace {

// Lower-cases the name, then fills the empty fields in order, so the description can copy a label
// just derived. For example, name "STL" alone gives name "stl", label "STL", description "STL" and
// the key of ".stl". With an empty name, the label and extensions stay as given.
geometry_serializer_info normalised(const geometry_serializer_info& given) {
    geometry_serializer_info info = given;
    info.name = geom::lower_cased(info.name);
    if (info.label.empty() && !info.name.empty()) info.label = geom::upper_cased(info.name);
    if (info.description.empty()) info.description = info.label;
    if (info.extensions.empty() && !info.name.empty()) info.extensions = {"." + info.name};
    for (std::string& extension : info.extensions) extension = geometry_serializer_key(extension);
    return info;
}

}  // namespace

void geometry_serializer_registry::bind(const geometry_serializer_info& info, factory make,
                                        configure_function configure,
                                        const plugin::module& module) {
    entry bound{module, normalised(info), std::move(make), std::move(configure)};
    // A serializer bound without a plugin still says which plugin it stands
    // for.
    if (module.meta().id.empty()) {
        bound.module =
            plugin::module::builtin(geometry_serializer_plugin_metadata(bound.info.name));
    }
    // Each key gets its own copy of `bound`. A later bind under the same key replaces only that
    // key's entry, and the older entry's other keys keep their copies.
    for (const std::string& key : bound.info.extensions) {
        // The entry replaced goes as a whole at the end of this step, its
        // module last: a plugin is unloaded only after the functions it made.
        entry replaced = std::exchange(entries_[key], bound);
    }
}

const geometry_serializer_registry::entry* geometry_serializer_registry::find_entry_(
    const std::string& name) const {
    // The same key function that bind applied to each extension, so both sides are compared in one
    // form.
    const auto found = entries_.find(geometry_serializer_key(name));
    return found == entries_.end() ? nullptr : &found->second;
}

const geometry_serializer_registry::entry* geometry_serializer_registry::look_up_(
    const std::string& name, std::string* not_found_notice) const {
    // A hit returns without any plugin search; only a miss loads.
    if (const entry* found = find_entry_(name)) return found;
    // Searched again rather than reusing the first result, because loading may bind into entries_.
    std::string notice = load_plugin_for_(name);
    const entry* found = find_entry_(name);
    // The notice is handed back only when the second search also fails and the caller asked for
    // it.
    if (!found && not_found_notice != nullptr) *not_found_notice = std::move(notice);
    return found;
}

const geometry_serializer_registry::entry& geometry_serializer_registry::require_(
    const std::string& name) const {
    std::string not_found_notice;
    const entry* found = look_up_(name, &not_found_notice);
    if (!found) {
        // The exception names only the serializer; the plugin search's notice reaches the log
        // instead.
        logger::root().notice(not_found_notice);
        throw korvane::exception("No geometry serializer registered for " + name);
    }
    return *found;
}

bool geometry_serializer_registry::has(const std::string& name) const {
    return look_up_(name) != nullptr;
}

const geometry_serializer_info* geometry_serializer_registry::find(const std::string& name) const {
    const entry* found = look_up_(name);
    return found ? &found->info : nullptr;
}

void geometry_serializer_registry::configure(const std::string& name,
                                             geometry_serializer_context& context) const {
    const entry& found = require_(name);
    // A serializer bound without a configure function leaves `context` as it is.
    if (found.configure) found.configure(context);
}

std::shared_ptr<geom::geometry_serializer> geometry_serializer_registry::create(
    const std::string& name, const geometry_serializer_context& context) const {
    return require_(name).factory(context);
}

geometry_serializer_registry& geometry_serializer_registry_instance() {
    // Created on the first call, with initialisation guarded by the language; every caller gets
    // the same object.
    static geometry_serializer_registry registry;
    return registry;
}

}  // namespace korvane::serializers
