// Lazy indexing of a file: this version always declines, and the document
// then reads the file in full (its lazy-loading flag is cleared).

#include "parse/document/in_memory_file_storage.h"

namespace korvane::impl {

bool in_memory_file_storage::index_lazily(const std::string&, const schema_definition*&, unsigned&,
                                          const std::set<std::string>&) {
    return false;
}

}  // namespace korvane::impl
