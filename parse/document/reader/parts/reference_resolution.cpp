#include "parse/document/reader/parts/reference_resolution.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/logger.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/document/storage/instance_id_map.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

namespace {

using handle_list = std::vector<express::base>;
using element_list = std::vector<reference_value>;

// The capacity a resolved list of `count` elements is given: as many
// handles as fit the block the unread list of `count` elements took, as
// the heap rounds blocks (8 bytes of header, steps of 16 bytes, 32 at
// least). The unread list is freed just after its resolved one is made, and
// the heap hands a freed block out again only for a request of its own
// size: resolved lists of exactly their length would leave every unread
// list's block unused beside them (a third of a model's lists' memory at
// the peak of a load), while blocks of one size go from each unread list to
// the resolved list after it.
std::size_t room_for_handles(std::size_t count) {
    constexpr std::size_t header = 8;
    constexpr std::size_t step = 16;
    constexpr std::size_t least = 32;
    if (count == 0) return 0;
    const std::size_t unread_block =
        std::max(least, (count * sizeof(reference_value) + header + step - 1) / step * step);
    return std::max(count, (unread_block - header) / sizeof(express::base));
}

// Everything one resolution needs besides the reference.
struct resolution_context {
    const std::vector<unsigned>& bypassed;
    const instance_id_map& by_id;
    korvane::logger& logger;
    std::uint32_t referencing_name;
    int index;
    // Where each resolved reference is recorded as an inverse (the
    // referring entity instance's own attributes only); null: nowhere.
    inverse_index* inverses = nullptr;
    // Or where they are appended, to be added to the index later.
    inverse_records_aside* inverses_aside = nullptr;
    std::uint16_t entity_index = 0;
    // Of a lazily indexed storage: only names indexed when it was opened
    // resolve, as in a full read of the file.
    const lazy_offset_table* indexed = nullptr;

    std::optional<express::base> resolve(const instance_reference& reference) const {
        std::optional<express::base> found =
            resolve_reference(reference, index, referencing_name, bypassed, by_id, logger, indexed);
        if (found && inverses != nullptr) {
            inverses->add(reference.id, referencing_name, entity_index,
                          static_cast<std::int16_t>(index));
        } else if (found && inverses_aside != nullptr) {
            inverses_aside->push_back(
                {reference.id, referencing_name, entity_index, static_cast<std::int16_t>(index)});
        }
        return found;
    }

    // Handles are kept; references resolved; the unresolved left out.
    handle_list resolve_list(const element_list& elements) const {
        handle_list handles;
        handles.reserve(room_for_handles(elements.size()));
        for (const reference_value& element : elements) {
            if (const auto* held = std::get_if<express::base>(&element)) {
                // A typed value written inline: no inverse.
                handles.push_back(*held);
            } else if (auto found = resolve(std::get<instance_reference>(element))) {
                handles.push_back(std::move(*found));
            }
        }
        return handles;
    }

    std::vector<handle_list> resolve_lists(const std::vector<element_list>& lists) const {
        std::vector<handle_list> result;
        result.reserve(lists.size());
        for (const element_list& list : lists) result.push_back(resolve_list(list));
        return result;
    }
};

// Calls `visit` with the name of every reference a record holds unresolved
// in its own slots (alone, in a list or in a list of lists).
template <typename Visit>
void for_each_unresolved_name(const instance_data& record, Visit&& visit) {
    const attribute_array* values = record.attributes();
    if (values == nullptr) return;
    const auto visit_element = [&](const reference_value& element) {
        if (const auto* name = std::get_if<instance_reference>(&element)) visit(name->id);
    };
    for (std::size_t i = 0, n = values->size(); i < n; ++i) {
        const std::uint8_t tag = values->tag(i);
        if (tag == attribute_array::tag_of<instance_reference>()) {
            visit(values->ref<instance_reference>(i).id);
        } else if (tag == attribute_array::tag_of<element_list>()) {
            for (const reference_value& element : values->ref<element_list>(i)) {
                visit_element(element);
            }
        } else if (tag == attribute_array::tag_of<std::vector<element_list>>()) {
            for (const element_list& list : values->ref<std::vector<element_list>>(i)) {
                for (const reference_value& element : list) visit_element(element);
            }
        }
    }
}

// Resolving touches, per reference, the id map and the record it names, at
// random places of a large model: the records that follow in the id map's
// order (the order a load resolves in) have the id map slots of their
// references fetched a few records ahead, and the records those name a
// little later, so that the waits overlap. Hints only: nothing changes.
void prefetch_ahead(const instance_id_map& by_id, const instance_data& record) {
    const auto* own = by_id.find(record.id());
    if (own == nullptr || own->get() != &record) return;
    const auto* map_ahead = by_id.owner_after(own, resolution_map_distance);
    const auto* record_ahead = by_id.owner_after(own, resolution_record_distance);
    prefetch_for_resolution(by_id, map_ahead != nullptr ? map_ahead->get() : nullptr,
                            record_ahead != nullptr ? record_ahead->get() : nullptr);
}

}  // namespace

void prefetch_for_resolution(const instance_id_map& by_id, const instance_data* map_ahead,
                             const instance_data* record_ahead) {
    // Resolution finds a record through the one in the home slot of its
    // name (find_through_record): only that slot's owner is fetched.
    if (map_ahead != nullptr) {
        for_each_unresolved_name(*map_ahead,
                                 [&](std::uint32_t id) { by_id.prefetch_home_owner(id); });
    }
    if (record_ahead != nullptr) {
        for_each_unresolved_name(*record_ahead, [&](std::uint32_t id) {
            // The handle made of it counts on the record's shared-ownership
            // block, which lies just before the record, beside the id that
            // tells it is the one.
            if (const instance_data* target = by_id.home_record(id)) {
                __builtin_prefetch(reinterpret_cast<const char*>(target) - 8, 1);
            }
        });
    }
}

std::optional<express::base> resolve_reference(const instance_reference& reference, int index,
                                               std::uint32_t referencing_name,
                                               const std::vector<unsigned>& bypassed,
                                               const instance_id_map& by_id,
                                               korvane::logger& logger,
                                               const lazy_offset_table* indexed) {
    if (std::binary_search(bypassed.begin(), bypassed.end(), reference.id)) return std::nullopt;
    const auto* owner = by_id.find_through_record(reference.id);
    // A name created after a lazy opening was missing from the file.
    if (owner != nullptr && (indexed == nullptr || indexed->find(reference.id) != nullptr))
        return record_handle(*owner);
    logger.error("Instance reference #" + std::to_string(reference.id) + " used by instance #" +
                 std::to_string(referencing_name) + " at attribute index " + std::to_string(index) +
                 " not found at offset " + std::to_string(reference.offset));
    return std::nullopt;
}

namespace {

template <typename V>
void set_resolved(attribute_array& values, std::size_t i, V&& value, chunk_arena* chunks) {
    if (chunks != nullptr) {
        values.set(i, std::forward<V>(value), *chunks);
    } else {
        values.set(i, std::forward<V>(value));
    }
}

// resolve_instance_references, its messages to `logger` and its inverse
// records to `inverses` or else `inverses_aside`.
// Resolved lists go into `chunks` when given; a storage's chunks serve one
// thread at a time, so ranges resolved on workers put theirs on the heap.
void resolve_references_of(const in_memory_file_storage& storage,
                           const std::shared_ptr<instance_data>& record,
                           const std::vector<unsigned>& bypassed, bool file_inverses,
                           korvane::logger& logger, inverse_index* inverses,
                           inverse_records_aside* inverses_aside, chunk_arena* chunks) {
    const instance_id_map& by_id = storage.by_id;
    const bool lazy = storage.lazy;
    const lazy_offset_table& offsets = storage.offsets;
    attribute_array* values = record->attributes();
    if (values == nullptr) return;
    constexpr auto single = attribute_array::tag_of<instance_reference>();
    constexpr auto list = attribute_array::tag_of<element_list>();
    constexpr auto lists = attribute_array::tag_of<std::vector<element_list>>();
    const entity* referencing = file_inverses ? record->declaration().as_entity() : nullptr;
    // Records ahead may belong to a range another worker resolves: only a
    // resolution on one thread looks ahead.
    if (file_inverses && inverses_aside == nullptr) prefetch_ahead(by_id, *record);
    for (std::size_t i = 0; i < values->size(); ++i) {
        const std::uint8_t tag = values->tag(i);
        if (tag != single && tag != list && tag != lists) continue;
        resolution_context context{bypassed, by_id, logger, record->id(), static_cast<int>(i)};
        if (referencing != nullptr) {
            context.inverses = inverses;
            context.inverses_aside = inverses_aside;
            context.entity_index = static_cast<std::uint16_t>(referencing->index_in_schema());
        }
        if (lazy) context.indexed = &offsets;
        if (tag == single) {
            if (auto found = context.resolve(values->ref<instance_reference>(i))) {
                values->set(i, std::move(*found));
            } else {
                values->set(i, blank());
            }
        } else if (tag == list) {
            set_resolved(*values, i, context.resolve_list(values->ref<element_list>(i)), chunks);
        } else {
            set_resolved(*values, i,
                         context.resolve_lists(values->ref<std::vector<element_list>>(i)), chunks);
        }
    }
}

}  // namespace

void resolve_references_in_place(in_memory_file_storage& storage,
                                 const std::shared_ptr<instance_data>& record,
                                 const std::vector<unsigned>& bypassed, bool file_inverses) {
    resolve_references_of(storage, record, bypassed, file_inverses, storage.logger,
                          &storage.inverses, nullptr, &storage.attribute_chunks);
}

void resolve_instance_references_aside(const in_memory_file_storage& storage,
                                       const std::shared_ptr<instance_data>& record,
                                       const std::vector<unsigned>& bypassed, bool file_inverses,
                                       korvane::logger& log, inverse_records_aside& inverses) {
    resolve_references_of(storage, record, bypassed, file_inverses, log, nullptr, &inverses,
                          nullptr);
}

namespace {

// Where a pending value goes: the attribute itself, or attribute 0 of the
// typed value written inline there.
std::pair<std::shared_ptr<instance_data>, std::size_t> pending_target(
    const std::shared_ptr<instance_data>& record, std::size_t index) {
    if (!record->has_attribute_value<express::base>(index)) return {record, index};
    const express::base held = record->get_attribute_value(index);
    std::shared_ptr<instance_data> inline_value = held.data_weak().lock();
    if (inline_value == nullptr || inline_value->declaration().as_entity() != nullptr) {
        return {record, index};
    }
    return {inline_value, 0};
}

// Whether the value was stored.
template <typename T>
bool store_unless_set(instance_data& target, std::size_t index, T&& value,
                      korvane::logger& logger) {
    if (!target.has_attribute_value<blank>(index)) {
        logger.error("Duplicate definition for instance reference");
        return false;
    }
    target.set_attribute_value(index, value);
    return true;
}

}  // namespace

void resolve_pending_references(in_memory_file_storage& storage,
                                const std::vector<unresolved_reference>& references,
                                const std::vector<unsigned>& bypassed, bool file_inverses) {
    for (const unresolved_reference& entry : references) {
        const mutable_attribute_value& slot = entry.first;
        const auto* owner = storage.by_id.find(slot.name);
        if (owner == nullptr || *owner == nullptr) {
            storage.logger.error("Instance #" + std::to_string(slot.name) +
                                 " referenced at attribute index " + std::to_string(slot.index) +
                                 " not found");
            continue;
        }
        auto [target, index] = pending_target(*owner, slot.index);
        resolution_context context{bypassed, storage.by_id, storage.logger, slot.name,
                                   static_cast<int>(slot.index)};
        if (storage.lazy) context.indexed = &storage.offsets;
        // Only references stored in the instance's own attribute are its
        // inverses, and only once the attribute takes them.
        inverse_index pending_inverses;
        const entity* referencing = (*owner)->declaration().as_entity();
        const bool own_attribute = file_inverses && target == *owner && referencing != nullptr;
        if (own_attribute) {
            context.inverses = &pending_inverses;
            context.entity_index = static_cast<std::uint16_t>(referencing->index_in_schema());
        }
        bool stored = false;
        if (const auto* single = std::get_if<reference_value>(&entry.second)) {
            if (const auto* held = std::get_if<express::base>(single)) {
                target->set_attribute_value(index, *held);
            } else if (auto found = context.resolve(std::get<instance_reference>(*single))) {
                stored = store_unless_set(*target, index, std::move(*found), storage.logger);
            }
        } else if (const auto* list = std::get_if<element_list>(&entry.second)) {
            stored = store_unless_set(*target, index, context.resolve_list(*list), storage.logger);
        } else {
            stored = store_unless_set(
                *target, index,
                context.resolve_lists(std::get<std::vector<element_list>>(entry.second)),
                storage.logger);
        }
        if (stored && own_attribute) {
            for (const inverse_record& record : pending_inverses.records()) {
                storage.inverses.add(record.referenced_id, record.referencing_id,
                                     record.entity_index, record.attribute_index);
            }
        }
    }
}

}  // namespace korvane::impl
