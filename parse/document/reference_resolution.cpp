/*
 * Turns references read as instance ids into handles to the stored records, both inside a record's
 * own attributes and for pending entries kept apart from the records. Every look-up goes through
 * resolve_reference: an id in the bypassed list yields nothing and logs nothing, an id in the
 * storage's id map yields that record's handle, and any other id is logged as an error.
 * resolution_context carries the look-up inputs for one attribute, so single references, lists and
 * lists of lists are resolved the same way. Pending values are written only into a slot that is
 * still blank.
 */
#include "parse/document/reference_resolution.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "korvane/parse/declaration.h"
#include "korvane/parse/logger.h"
#include "parse/document/in_memory_file_storage.h"
#include "parse/document/instance_id_map.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

namespace {

using handle_list = std::vector<express::base>;
using element_list = std::vector<reference_value>;

// Everything one resolution needs besides the reference.
struct resolution_context {
    const std::vector<unsigned>& bypassed;
    const instance_id_map& by_id;
    korvane::logger& logger;
    // The referencing instance's id and the attribute position; they are used only in the error
    // message.
    std::uint32_t referencing_name;
    int index;

    std::optional<express::base> resolve(const instance_reference& reference) const {
        return resolve_reference(reference, index, referencing_name, bypassed, by_id, logger);
    }

    // Handles are kept; references resolved; the unresolved left out.
    handle_list resolve_list(const element_list& elements) const {
        handle_list handles;
        handles.reserve(elements.size());
        // Elements that already hold a handle pass through unchanged; an unresolved reference is
        // dropped, so (#1,#99,#2) with #99 unknown gives two handles.
        for (const reference_value& element : elements) {
            if (const auto* held = std::get_if<express::base>(&element)) {
                handles.push_back(*held);
            } else if (auto found = resolve(std::get<instance_reference>(element))) {
                handles.push_back(std::move(*found));
            }
        }
        return handles;
    }

    // Each inner list is resolved on its own; an inner list whose references all fail stays as an
    // empty list, so the outer count never shrinks.
    std::vector<handle_list> resolve_lists(const std::vector<element_list>& lists) const {
        std::vector<handle_list> result;
        result.reserve(lists.size());
        for (const element_list& list : lists) result.push_back(resolve_list(list));
        return result;
    }
};

}  // namespace

std::optional<express::base> resolve_reference(const instance_reference& reference, int index,
                                               std::uint32_t referencing_name,
                                               const std::vector<unsigned>& bypassed,
                                               const instance_id_map& by_id,
                                               korvane::logger& logger) {
    // binary_search requires `bypassed` sorted ascending; a bypassed id gives no handle and no
    // error.
    if (std::binary_search(bypassed.begin(), bypassed.end(), reference.id)) return std::nullopt;
    if (const auto* owner = by_id.find(reference.id)) return record_handle(*owner);
    // The error names the missing id, the referencing instance, the attribute index and the offset
    // of the reference in the input.
    logger.error("Instance reference #" + std::to_string(reference.id) + " used by instance #" +
                 std::to_string(referencing_name) + " at attribute index " + std::to_string(index) +
                 " not found at offset " + std::to_string(reference.offset));
    return std::nullopt;
}

void in_memory_file_storage::resolve_instance_references(
    const std::shared_ptr<instance_data>& record, const std::vector<unsigned>& bypassed) {
    attribute_array* values = record->attributes();
    // A record without an attribute array has nothing to resolve.
    if (values == nullptr) return;
    constexpr auto single = attribute_array::tag_of<instance_reference>();
    constexpr auto list = attribute_array::tag_of<element_list>();
    constexpr auto lists = attribute_array::tag_of<std::vector<element_list>>();
    for (std::size_t i = 0; i < values->size(); ++i) {
        const std::uint8_t tag = values->tag(i);
        // Only the three kinds that hold references are rewritten; every other value stays as
        // parsed.
        if (tag != single && tag != list && tag != lists) continue;
        const resolution_context context{bypassed, by_id, logger, record->id(),
                                         static_cast<int>(i)};
        if (tag == single) {
            if (auto found = context.resolve(values->ref<instance_reference>(i))) {
                values->set(i, std::move(*found));
            } else {
                values->set(i, blank());
            }
        } else if (tag == list) {
            // A list is replaced by its handles, and unresolved elements are left out.
            values->set(i, context.resolve_list(values->ref<element_list>(i)));
        } else {
            values->set(i, context.resolve_lists(values->ref<std::vector<element_list>>(i)));
        }
    }
}

namespace {

// Where a pending value goes: the attribute itself, or attribute 0 of the
// typed value written inline there.
std::pair<std::shared_ptr<instance_data>, std::size_t> pending_target(
    const std::shared_ptr<instance_data>& record, std::size_t index) {
    // An attribute that holds no handle is the target itself.
    if (!record->has_attribute_value<express::base>(index)) return {record, index};
    const express::base held = record->get_attribute_value(index);
    std::shared_ptr<instance_data> inline_value = held.data_weak().lock();
    // A handle to an entity instance, or to a record no longer alive, is an ordinary reference, so
    // the value goes to the attribute; only a typed value written inline is entered, at its
    // attribute 0.
    if (inline_value == nullptr || inline_value->declaration().as_entity() != nullptr) {
        return {record, index};
    }
    return {inline_value, 0};
}

template <typename T>
void store_unless_set(instance_data& target, std::size_t index, T&& value,
                      korvane::logger& logger) {
    // Only a blank slot takes the value; a slot already set keeps its value, and the clash is
    // logged.
    if (!target.has_attribute_value<blank>(index)) {
        logger.error("Duplicate definition for instance reference");
        return;
    }
    target.set_attribute_value(index, value);
}

}  // namespace

void resolve_pending_references(in_memory_file_storage& storage,
                                const std::vector<unresolved_reference>& references,
                                const std::vector<unsigned>& bypassed) {
    for (const unresolved_reference& entry : references) {
        const mutable_attribute_value& slot = entry.first;
        const auto* owner = storage.by_id.find(slot.name);
        // The id may be missing from the map or mapped to a null record; either way the entry is
        // skipped with an error.
        if (owner == nullptr || *owner == nullptr) {
            storage.logger.error("Instance #" + std::to_string(slot.name) +
                                 " referenced at attribute index " + std::to_string(slot.index) +
                                 " not found");
            continue;
        }
        auto [target, index] = pending_target(*owner, slot.index);
        const resolution_context context{bypassed, storage.by_id, storage.logger, slot.name,
                                         static_cast<int>(slot.index)};
        if (const auto* single = std::get_if<reference_value>(&entry.second)) {
            if (const auto* held = std::get_if<express::base>(single)) {
                // A handle given directly is written without the blank check, unlike the resolved
                // cases; a single reference that fails to resolve writes nothing.
                target->set_attribute_value(index, *held);
            } else if (auto found = context.resolve(std::get<instance_reference>(*single))) {
                store_unless_set(*target, index, std::move(*found), storage.logger);
            }
        } else if (const auto* list = std::get_if<element_list>(&entry.second)) {
            store_unless_set(*target, index, context.resolve_list(*list), storage.logger);
        } else {
            store_unless_set(
                *target, index,
                context.resolve_lists(std::get<std::vector<element_list>>(entry.second)),
                storage.logger);
        }
    }
}

}  // namespace korvane::impl
