// The document class is not part of this build yet: every document answers
// as one without a schema, and none has a header to give.

#include "parse/document/document_access.h"

#include "korvane/parse/exception.h"

namespace korvane::impl {

const schema_definition& document_schema(const file&) { throw exception("No schema loaded"); }

spf_header& document_header(file&) { throw exception("No document header"); }

}  // namespace korvane::impl
