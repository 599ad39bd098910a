#include "parse/model/schema_binding.h"

namespace korvane::impl {

// The process-wide registry does not exist yet; schemas are only built and
// read until it does.
void bind_constructed_schema(const schema_definition*) {}

}  // namespace korvane::impl
