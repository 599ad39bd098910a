#pragma once

#include <mutex>

namespace korvane {
class schema_registry;
}

namespace korvane::impl {

// The process-wide registry while it exists, null before its first use and
// from the start of its destruction on, so that a schema destroyed at
// unload leaves it alone. Never creates it.
schema_registry* live_schema_registry();

// The process-wide registry's lock, the registry made first when it was
// never used; no lock once the registry is gone (at unload).
std::unique_lock<std::recursive_mutex> lock_process_registry();

// The process-wide registry's lock while the registry exists; none before
// its first use or once it is gone. Never creates it.
std::unique_lock<std::recursive_mutex> lock_live_registry();

}  // namespace korvane::impl
