// The document's inverse upkeep, answered by its storage (see
// korvane/parse/file.h).

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "parse/document/file_state.h"

namespace korvane {

void file::register_inverse(unsigned referencing_id, const entity& referencing, int referenced_id,
                            int attribute_index) {
    state_->held_storage().register_inverse(referencing_id, referencing, referenced_id,
                                            attribute_index);
}

void file::unregister_inverse(unsigned referencing_id, const entity& referencing,
                              const express::base& referenced, int attribute_index) {
    state_->held_storage().unregister_inverse(referencing_id, referencing, referenced,
                                              attribute_index);
}

void file::process_deletion_inverse(const express::base& instance) {
    state_->held_storage().process_deletion_inverse(instance);
}

void file::build_inverses_(const express::base& instance) {
    // A database keeps its references itself; without storage there is no
    // index to fill.
    if (state_->has_storage()) state_->storage->index_references_of(instance);
}

void file::build_inverses() {
    for (auto it = begin(); it != end(); ++it) build_inverses_(it->second);
}

}  // namespace korvane
