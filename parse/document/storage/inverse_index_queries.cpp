// The in-memory index's answers to the inverse queries (see inverse_index.h).

#include <optional>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/document/storage/inverse_index.h"

namespace korvane::impl {

namespace {

express::base referring(const in_memory_file_storage& storage, const inverse_record& record) {
    // for_each_live_reference hands out records of held referrers only.
    return record_handle(*storage.by_id.find(record.referencing_id));
}

}  // namespace

void inverse_index::instances_by_reference(std::uint32_t referenced_id,
                                           in_memory_file_storage& storage,
                                           std::vector<express::base>& result) {
    result.reserve(result.size() + count(referenced_id));
    storage.for_each_live_reference(referenced_id, [&](const inverse_record& record) {
        result.push_back(referring(storage, record));
        return true;
    });
}

void inverse_index::inverse_positions(std::uint32_t referenced_id, in_memory_file_storage& storage,
                                      std::vector<int>& result) {
    result.reserve(result.size() + count(referenced_id));
    storage.for_each_live_reference(referenced_id, [&](const inverse_record& record) {
        result.push_back(record.attribute_index);
        return true;
    });
}

namespace {

// Whether the entity at an index of the schema is `type` or one of its
// subtypes. Schemas number their declarations 0 to n-1, so the entity is
// found by position and its supertypes walked: a few steps per reference
// instead of marking the type's whole subtree per query. A schema numbered
// otherwise gets the table of marked subtypes, built on first use.
class type_filter {
  public:
    type_filter(const entity& type, const schema_definition& schema)
        : type_(type), declarations_(schema.declarations()) {}

    bool passes(std::uint16_t index) {
        if (index >= declarations_.size()) return false;
        const entity* candidate = declarations_[index]->as_entity();
        if (candidate == nullptr || candidate->index_in_schema() != index) return marked(index);
        for (; candidate != nullptr; candidate = candidate->supertype())
            if (candidate == &type_) return true;
        return false;
    }

  private:
    bool marked(std::uint16_t index) {
        if (table_.empty()) {
            table_.assign(declarations_.size(), 0);
            mark_subtypes(type_, table_);
        }
        return table_[index] != 0;
    }

    const entity& type_;
    const std::vector<const declaration*>& declarations_;
    std::vector<std::uint8_t> table_;
};

}  // namespace

void inverse_index::get_inverse(std::uint32_t referenced_id, in_memory_file_storage& storage,
                                const entity* type, int attribute_index,
                                std::vector<express::entity>& result) {
    std::optional<type_filter> filter;
    if (type != nullptr) filter.emplace(*type, storage.document_schema());
    storage.for_each_live_reference(referenced_id, [&](const inverse_record& record) {
        if (filter && !filter->passes(record.entity_index)) return true;
        if (attribute_index != -1 && record.attribute_index != attribute_index) return true;
        result.push_back(referring(storage, record).as<express::entity>());
        return true;
    });
}

void inverse_index::count_referencing(std::uint32_t referenced_id, in_memory_file_storage& storage,
                                      std::set<std::uint32_t>& ids) {
    storage.for_each_live_reference(referenced_id, [&](const inverse_record& record) {
        ids.insert(record.referencing_id);
        return true;
    });
}

bool inverse_index::all_referencing_instances(std::uint32_t referenced_id,
                                              in_memory_file_storage& storage,
                                              const std::function<bool(std::uint32_t)>& visit) {
    return storage.for_each_live_reference(
        referenced_id, [&](const inverse_record& record) { return visit(record.referencing_id); });
}

void mark_subtypes(const entity& type, std::vector<std::uint8_t>& table) {
    const auto index = static_cast<std::size_t>(type.index_in_schema());
    if (index < table.size()) table[index] = 1;
    for (const entity* subtype : type.subtypes()) mark_subtypes(*subtype, table);
}

}  // namespace korvane::impl
