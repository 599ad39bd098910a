// Readying a document for reads from several threads (see
// korvane/parse/file.h).

#include "korvane/parse/file.h"
#include "parse/document/file_state.h"

namespace korvane {

void file::prepare_concurrent_reads() {
    // Only the in-memory storage changes as it is read. A database storage
    // guards its instance caches with their mutex, and a document without
    // storage has nothing to read.
    if (state_->has_storage()) state_->storage->prepare_concurrent_reads();
}

}  // namespace korvane
