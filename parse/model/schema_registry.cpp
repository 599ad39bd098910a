/*
 * Maps upper-cased schema names to entries. An entry holds a getter, a clearer and a plugin module
 * from bind(name, ...), a cached built schema from bind(schema) or from the first get, and earlier
 * modules kept loaded. get looks the name up; on a miss it asks find_schema_plugin, whose plugin
 * registration may bind the name, then builds through the getter once and caches the result. clear
 * runs each clearer and drops the caches and kept modules; forget drops only the caches that point
 * at a given schema. Each member shown takes the recursive mutex, so a getter or registration that
 * calls back into bind on the same thread does not deadlock.
 */
#include "korvane/parse/schema_registry.h"

#include <set>
#include <utility>

#include <boost/dll/shared_library.hpp>

#include "korvane/parse/exception.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"
#include "parse/model/name_key.h"
#include "parse/model/schema_not_found.h"

namespace korvane {

namespace {

using lock_type = std::lock_guard<std::recursive_mutex>;

}  // namespace

namespace impl {

// Hands out the registry's own mutex so that a caller can hold it across several calls.
std::unique_lock<std::recursive_mutex> lock_registry(schema_registry& registry) {
    return std::unique_lock<std::recursive_mutex>(registry.mutex_);
}

}  // namespace impl

schema_registry::schema_registry() = default;

schema_registry::~schema_registry() = default;

void schema_registry::bind(const std::string& name, getter_function getter,
                           clearer_function clearer, const plugin::module& module) {
    lock_type lock(mutex_);
    // operator[] creates the entry when the name is new; names that differ only in case share one
    // entry.
    schema_entry& entry = entries_[impl::to_upper_name(name)];
    // Replacing the module of a cached schema must not unload the library
    // that built it: keep the earlier module until clear, unless the new
    // module holds the same loaded image.
    const bool same_image = entry.module.is_dynamic() && module.is_dynamic() &&
                            entry.module.library().native() == module.library().native();
    // For example, when a schema built by plugin A is cached and the name is rebound to plugin B,
    // A's module goes into earlier_modules and stays there until clear.
    if (entry.cached != nullptr && entry.module.is_dynamic() && !same_image) {
        entry.earlier_modules.push_back(entry.module);
    }
    entry.getter = getter;
    entry.clearer = clearer;
    entry.module = module;
}

void schema_registry::bind(const schema_definition& schema) {
    lock_type lock(mutex_);
    // Only the cache is set; the getter, clearer and module of an existing entry stay as they
    // were.
    entries_[impl::to_upper_name(schema.name())].cached = &schema;
}

const schema_definition* schema_registry::get(const std::string& name) {
    lock_type lock(mutex_);
    const std::string key = impl::to_upper_name(name);
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        // Nothing remembers a failed search: the next call looks again.
        std::string search_notice = find_schema_plugin(name);
        found = entries_.find(key);
        if (found == entries_.end()) throw impl::schema_not_found(name, std::move(search_notice));
    }
    schema_entry& entry = found->second;
    if (entry.cached != nullptr) return entry.cached;
    // This is reached by an entry with neither a cache nor a getter, such as one created by
    // bind(schema) whose schema was later forgotten.
    if (entry.getter == nullptr) throw exception("No schema named " + name);
    // The getter runs under the lock. The schema it constructs binds itself through the recursive
    // mutex, and the line below then caches the same address again.
    const schema_definition& built = entry.getter();
    entry.cached = &built;
    return &built;
}

std::vector<std::string> schema_registry::names() {
    lock_type lock(mutex_);
    std::set<std::string> all;
    for (const auto& named : entries_) all.insert(named.first);
    // Every discovered plugin is loaded to read its metadata, but none is registered; modules that
    // name no schema add nothing.
    plugin::manager finder;
    plugin::add_search_paths_or_default(finder, &schema_plugin_directory);
    for (const auto& path : finder.discover(plugin::kind_prefix(plugin::parse_schema))) {
        const plugin::module module = finder.load(path);
        if (module.meta().kind == plugin::parse_schema && !module.meta().schema.empty()) {
            all.insert(impl::to_upper_name(module.meta().schema));
        }
    }
    // The set gives a sorted list that holds each name once, whether the name came from an entry,
    // a plugin or both.
    return {all.begin(), all.end()};
}

void schema_registry::clear() {
    lock_type lock(mutex_);
    for (auto& named : entries_) {
        schema_entry& entry = named.second;
        // The clearer runs before the cache is reset and the earlier modules are dropped.
        if (entry.clearer != nullptr) entry.clearer();
        entry.cached = nullptr;
        entry.earlier_modules.clear();
    }
}

void schema_registry::forget(const schema_definition& schema) {
    lock_type lock(mutex_);
    for (auto& named : entries_) {
        // Only the cache is dropped; the getter stays, so the next get builds the schema again.
        if (named.second.cached == &schema) named.second.cached = nullptr;
    }
}

}  // namespace korvane
