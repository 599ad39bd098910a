// The parts of the storage contract every storage shares (see
// instance_storage.h).

#include "parse/model/instance_storage.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"

namespace korvane::impl {

instance_storage::~instance_storage() = default;

korvane::logger& storage_context::log() const {
    // A storage made without a logger logs through the root logger.
    return logger != nullptr ? *logger : korvane::logger::root();
}

const schema_definition& storage_context::require_schema() const {
    // The two failures differ: a null pointer means no document was handed over, while a null
    // schema behind it means the document has not loaded one yet.
    if (schema == nullptr) throw_storage_not_initialized();
    if (*schema == nullptr) throw exception("No schema loaded");
    return **schema;
}

void entity_records::order_by(const std::vector<unsigned>& ids) {
    // Already ascending ids leave in_order untouched and skip building the pairs.
    if (std::is_sorted(ids.begin(), ids.end())) return;
    std::vector<std::pair<unsigned, const std::shared_ptr<instance_data>*>> pairs;
    pairs.reserve(ids.size());
    // Pairs each id with its owner so the owners move with their ids, e.g. ids {3,1,2} with owners
    // {a,b,c} become {b,c,a}.
    for (std::size_t i = 0; i < ids.size(); ++i) pairs.emplace_back(ids[i], in_order[i]);
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < pairs.size(); ++i) in_order[i] = pairs[i].second;
}

void throw_storage_not_initialized() { throw std::runtime_error("Storage not initialized"); }

}  // namespace korvane::impl
