/*
 * One function-local process_registry holds the process-wide registry. It publishes the registry's
 * address in an atomic for code that may run after the static is destroyed. The built-in
 * header-section schema is bound once, on first use. The free functions forward to this registry,
 * and the lock helpers return an empty lock once it is gone.
 */
#include <atomic>

#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/schema_registry.h"
#include "parse/model/live_schema_registry.h"

namespace korvane {

namespace {

std::atomic<schema_registry*> live_registry{nullptr};
std::atomic<bool> registry_gone{false};

// The process-wide registry. It stops being live before its entries go, so
// schemas destroyed while plugins unload leave it alone.
struct process_registry {
    schema_registry registry;
    // The address is published only after the registry member has been constructed.
    process_registry() { live_registry = &registry; }
    ~process_registry() {
        // registry_gone is never reset, so lock_process_registry stops reaching
        // schema_registry_instance once the static is being destroyed.
        registry_gone = true;
        live_registry = nullptr;
    }
};

const char* const header_section_schema_name = "HEADER_SECTION_SCHEMA";

}  // namespace

schema_registry& schema_registry_instance() {
    static process_registry process;
    static std::once_flag header_section_bound;
    // call_once binds the header schema exactly once, even when several threads make the first
    // call at the same time.
    std::call_once(header_section_bound, [] {
        process.registry.bind(
            header_section_schema_name, &Header_section_schema::get_schema,
            &Header_section_schema::clear_schema,
            plugin::module::builtin(schema_plugin_metadata(header_section_schema_name)));
    });
    return process.registry;
}

const schema_definition* schema_by_name(const std::string& name) {
    return schema_registry_instance().get(name);
}

std::vector<std::string> schema_names() { return schema_registry_instance().names(); }

void clear_schemas() { schema_registry_instance().clear(); }

void register_schema(const schema_definition& schema) { schema_registry_instance().bind(schema); }

namespace impl {

schema_registry* live_schema_registry() { return live_registry.load(); }

std::unique_lock<std::recursive_mutex> lock_process_registry() {
    // An empty unique_lock owns no mutex: after teardown, callers proceed without locking.
    if (registry_gone) return {};
    return lock_registry(schema_registry_instance());
}

std::unique_lock<std::recursive_mutex> lock_live_registry() {
    schema_registry* live = live_registry.load();
    // This helper reads the published pointer instead of touching the function-local static, so it
    // never constructs the registry.
    if (live == nullptr) return {};
    return lock_registry(*live);
}

}  // namespace impl

}  // namespace korvane
