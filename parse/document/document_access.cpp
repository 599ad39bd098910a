// The document class is not part of this build yet: every document answers
// as one without a schema.

#include "parse/document/document_access.h"

#include "korvane/parse/exception.h"

namespace korvane::impl {

const schema_definition& document_schema(const file&) { throw exception("No schema loaded"); }

}  // namespace korvane::impl
