#pragma once

// What the reader needs of its document (korvane::file) beyond a pointer.
// Defined in document_access.cpp, apart from the reader, so that the reader
// never depends on the document's definition.

namespace korvane {
class file;
class schema_definition;
class spf_header;
}  // namespace korvane

namespace korvane::impl {

// The schema of the document; korvane::exception "No schema loaded" when it
// has none.
const schema_definition& document_schema(const file& document);

// The document's header, which a reader of the document fills.
spf_header& document_header(file& document);

}  // namespace korvane::impl
