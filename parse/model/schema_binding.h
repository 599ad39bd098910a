#pragma once

namespace korvane {
class schema_definition;
}

namespace korvane::impl {

// Records a newly constructed schema as the built schema of its upper-cased
// name in the process-wide schema registry.
void bind_constructed_schema(const schema_definition* schema);

}  // namespace korvane::impl
