// Copying a whole model into an empty database document in one step
// (file::copy_model_from, see korvane/parse/file.h). The copy itself is the
// storage's (copy_model, parse/database/database_bulk_copy.cpp); the
// document checks, hands it the source's entity instances in id order, and
// puts its own header back when the copy fails.

#include <algorithm>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/spf_header.h"
#include "parse/document/file_state.h"

namespace korvane {

namespace {

// The entity instances of a document, by id.
std::vector<express::base> entity_instances_by_id(const file& document) {
    std::vector<express::base> all;
    for (auto it = document.begin(); it != document.end(); ++it) all.push_back(it->second);
    auto by_id = [](const express::base& a, const express::base& b) { return a.id() < b.id(); };
    if (!std::is_sorted(all.begin(), all.end(), by_id)) std::sort(all.begin(), all.end(), by_id);
    return all;
}

}  // namespace

void file::copy_model_from(const file& source) {
    impl::instance_storage* storage = state_->storage.get();
    if (storage == nullptr || !storage->accepts_model_copy())
        throw exception("Bulk copy needs an empty database document");
    if (&source.schema() != &schema()) throw exception("Bulk copy needs documents of one schema");

    // The header goes the per-call way and is made durable before the
    // model is added; it is put back when the model cannot be.
    spf_header previous(nullptr, &logger());
    previous.assign(header());
    try {
        header().assign(source.header());
        storage->copy_model(entity_instances_by_id(source), ifcroot_type());
    } catch (...) {
        try {
            header().assign(previous);
        } catch (const std::exception&) {
            // The first failure is the one the caller hears of.
        }
        throw;
    }
}

}  // namespace korvane
