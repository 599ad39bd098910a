// What the reader needs of its document (see document_access.h).

#include "parse/document/reader/streamer/document_access.h"

#include "korvane/parse/file.h"

namespace korvane::impl {

const schema_definition& document_schema(const file& document) { return document.schema(); }

spf_header& document_header(file& document) { return document.header(); }

}  // namespace korvane::impl
