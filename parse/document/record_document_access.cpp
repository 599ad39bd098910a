// The document's side of the instance model's interface (see
// parse/model/record_storage.h): how a record reaches its document's
// storage, through the document's state.

#include "korvane/parse/file.h"
#include "parse/document/file_state.h"
#include "parse/model/record_storage.h"

namespace korvane {

static_assert(alignof(korvane::file) > 1, "the lowest bit of a document's address is free");

namespace impl {

instance_storage* storage_of(const file* document) {
    return document != nullptr ? file_internals::state(*document).storage.get() : nullptr;
}

}  // namespace impl
}  // namespace korvane
