// The inverse queries: the in-memory index's answers (inverse_index.h) and
// the typed query over the document's storage (inverse_queries.h).

#include "parse/document/inverse_queries.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/file_state.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/document/storage/inverse_index.h"

namespace korvane::impl {

namespace {

// The storage whose index answers for `document`.
in_memory_file_storage& storage_of(const korvane::file& document) {
    return *file_internals::state(document).in_memory();
}

express::base referring(const in_memory_file_storage& storage, const inverse_record& record) {
    // for_each_live_reference hands out records of held referrers only.
    return record_handle(*storage.by_id.find(record.referencing_id));
}

}  // namespace

void inverse_index::instances_by_reference(std::uint32_t referenced_id,
                                           const korvane::file& document,
                                           std::vector<express::base>& result) {
    in_memory_file_storage& storage = storage_of(document);
    result.reserve(result.size() + count(referenced_id));
    storage.for_each_live_reference(referenced_id, [&](const inverse_record& record) {
        result.push_back(referring(storage, record));
        return true;
    });
}

void inverse_index::inverse_positions(std::uint32_t referenced_id, const korvane::file& document,
                                      std::vector<int>& result) {
    result.reserve(result.size() + count(referenced_id));
    storage_of(document).for_each_live_reference(referenced_id, [&](const inverse_record& record) {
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

void inverse_index::get_inverse(std::uint32_t referenced_id, const korvane::file& document,
                                const entity* type, int attribute_index,
                                std::vector<express::entity>& result) {
    std::optional<type_filter> filter;
    if (type != nullptr) filter.emplace(*type, document.schema());
    in_memory_file_storage& storage = storage_of(document);
    storage.for_each_live_reference(referenced_id, [&](const inverse_record& record) {
        if (filter && !filter->passes(record.entity_index)) return true;
        if (attribute_index != -1 && record.attribute_index != attribute_index) return true;
        result.push_back(referring(storage, record).as<express::entity>());
        return true;
    });
}

void inverse_index::count_referencing(std::uint32_t referenced_id, const korvane::file& document,
                                      std::set<std::uint32_t>& ids) {
    storage_of(document).for_each_live_reference(referenced_id, [&](const inverse_record& record) {
        ids.insert(record.referencing_id);
        return true;
    });
}

bool inverse_index::all_referencing_instances(std::uint32_t referenced_id,
                                              const korvane::file& document,
                                              const std::function<bool(std::uint32_t)>& visit) {
    return storage_of(document).for_each_live_reference(
        referenced_id, [&](const inverse_record& record) { return visit(record.referencing_id); });
}

void mark_subtypes(const entity& type, std::vector<std::uint8_t>& table) {
    const auto index = static_cast<std::size_t>(type.index_in_schema());
    if (index < table.size()) table[index] = 1;
    for (const entity* subtype : type.subtypes()) mark_subtypes(*subtype, table);
}

bool get_inverse_visitor::referencing(const entity*& passing) const {
    passing = type != nullptr ? type->as_entity() : nullptr;
    // Only entity instances refer; no instance is of another declaration.
    return type == nullptr || passing != nullptr;
}

void get_inverse_visitor::operator()(instance_storage& storage) const {
    const entity* passing = nullptr;
    if (!referencing(passing)) return;
    storage.inverses_of_type(id, passing, attribute_index, *result);
}

}  // namespace korvane::impl
