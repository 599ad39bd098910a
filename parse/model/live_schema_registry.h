#pragma once

namespace korvane {
class schema_registry;
}

namespace korvane::impl {

// The process-wide registry while it exists, null before its first use and
// from the start of its destruction on, so that a schema destroyed at
// unload leaves it alone. Never creates it.
schema_registry* live_schema_registry();

}  // namespace korvane::impl
