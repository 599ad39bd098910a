// The inverse queries: the in-memory index's answers (inverse_index.h) and
// the typed query over either storage (inverse_queries.h).

#include "parse/document/inverse_queries.h"

#include <memory>
#include <stdexcept>
#include <variant>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/inverse_index.h"

namespace korvane::impl {

namespace {

express::base referring(const korvane::file& document, const inverse_record& record) {
    return document.instance_by_id(static_cast<int>(record.referencing_id));
}

}  // namespace

void inverse_index::instances_by_reference(std::uint32_t referenced_id,
                                           const korvane::file& document,
                                           std::vector<express::base>& result) {
    result.reserve(result.size() + count(referenced_id));
    for_each_reference(referenced_id, [&](const inverse_record& record) {
        result.push_back(referring(document, record));
        return true;
    });
}

void inverse_index::get_inverse(std::uint32_t referenced_id, const korvane::file& document,
                                const std::vector<std::uint8_t>* type_table, int attribute_index,
                                std::vector<express::entity>& result) {
    for_each_reference(referenced_id, [&](const inverse_record& record) {
        if (type_table != nullptr &&
            (record.entity_index >= type_table->size() || (*type_table)[record.entity_index] == 0))
            return true;
        if (attribute_index != -1 && record.attribute_index != attribute_index) return true;
        result.push_back(referring(document, record).as<express::entity>());
        return true;
    });
}

void inverse_index::count_referencing(std::uint32_t referenced_id, std::set<std::uint32_t>& ids) {
    for_each_reference(referenced_id, [&](const inverse_record& record) {
        ids.insert(record.referencing_id);
        return true;
    });
}

bool inverse_index::all_referencing_instances(std::uint32_t referenced_id,
                                              const std::function<bool(std::uint32_t)>& visit) {
    return for_each_reference(referenced_id,
                              [&](const inverse_record& record) { return visit(record.referencing_id); });
}

void mark_subtypes(const entity& type, std::vector<std::uint8_t>& table) {
    const auto index = static_cast<std::size_t>(type.index_in_schema());
    if (index < table.size()) table[index] = 1;
    for (const entity* subtype : type.subtypes()) mark_subtypes(*subtype, table);
}

void get_inverse_visitor::operator()(const storage_variant& storage) const {
    if (storage.valueless_by_exception()) throw std::bad_variant_access();
    const entity* referencing = type != nullptr ? type->as_entity() : nullptr;
    // Only entity instances refer; no instance is of another declaration.
    if (type != nullptr && referencing == nullptr) return;
    switch (storage.index()) {
        case 1: {
            in_memory_file_storage& memory = *std::get<1>(storage);
            if (referencing == nullptr) {
                return memory.inverses.get_inverse(id, *document, nullptr, attribute_index,
                                                   *result);
            }
            std::vector<std::uint8_t> table(document->schema().declarations().size(), 0);
            mark_subtypes(*referencing, table);
            return memory.inverses.get_inverse(id, *document, &table, attribute_index, *result);
        }
        case 2:
            // The database asks its typed inverse lists for the type, then
            // for each subtype in turn, depth first.
            throw_database_unavailable();
        default:
            return;
    }
}

}  // namespace korvane::impl
