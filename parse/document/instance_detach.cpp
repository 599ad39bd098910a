// Detaching an instance before it is removed (see instance_detach.h).
//
// In this order: the referrers' attributes that hold the instance are
// rewritten through the attribute setter (which keeps the inverse index in
// step), the GlobalId entry goes when it names the instance, every inverse
// record to and from the instance goes, then its type-list entry and its
// copy-map entry.

#include "parse/document/instance_detach.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "korvane/parse/attribute.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/value_types.h"
#include "parse/document/file_state.h"

namespace korvane::impl {

namespace {

// Removes every element equal to `removed`; true when one was there.
bool erase_all(std::vector<express::base>& list, const express::base& removed) {
    const auto end = std::remove(list.begin(), list.end(), removed);
    if (end == list.end()) return false;
    list.erase(end, list.end());
    return true;
}

bool is_optional(const entity& type, std::size_t index) {
    const attribute* declared = type.attribute_by_index(index);
    return declared != nullptr && declared->optional();
}

// Rewrites the attribute at `index` of `referrer` when it holds `removed`.
void detach_attribute(express::base& referrer, const entity& type, std::size_t index,
                      const express::base& removed) {
    const attribute_value value = referrer.get_attribute_value(index);
    if (value.isNull()) return;
    switch (value.type()) {
        case argument_entity_instance:
            if (static_cast<express::base>(value) == removed)
                referrer.set_attribute_value(index, blank{});
            return;
        case argument_aggregate_of_entity_instance: {
            std::vector<express::base> list = value;
            if (!erase_all(list, removed)) return;
            // An optional list may not be empty in a valid model: it goes.
            if (list.empty() && is_optional(type, index)) {
                referrer.set_attribute_value(index, blank{});
            } else {
                referrer.set_attribute_value(index, list);
            }
            return;
        }
        case argument_aggregate_of_aggregate_of_entity_instance: {
            std::vector<std::vector<express::base>> lists = value;
            for (std::vector<express::base>& inner : lists) erase_all(inner, removed);
            referrer.set_attribute_value(index, lists);
            return;
        }
        default:
            return;
    }
}

void detach_referrer(express::base referrer, const express::base& removed) {
    const entity* type = referrer.declaration().as_entity();
    // Only entity instances are recorded as referrers.
    if (type == nullptr) return;
    const std::size_t count = type->attribute_count();
    for (std::size_t index = 0; index < count; ++index)
        detach_attribute(referrer, *type, index, removed);
}

// Every referrer once, in the order of its first reference: a referrer met
// again would find nothing left to rewrite.
void detach_referrers(file& document, const file_state& state, const express::base& removed) {
    const std::vector<express::base> referrers = document.instances_by_reference(removed.id());
    std::unordered_set<unsigned> seen;
    for (const express::base& referrer : referrers) {
        const unsigned id = referrer.id();
        if (!seen.insert(id).second) continue;
        // Referrers that go in the same batch keep their values.
        if (state.batch_deletion_ids.contains(id)) continue;
        detach_referrer(referrer, removed);
    }
}

// Attribute 0 of a rooted instance as text; false when it is unset or not
// text (then it was never indexed).
bool global_id_of(const express::base& instance, std::string& text) {
    const attribute_value value = instance.get_attribute_value(0);
    if (value.isNull()) return false;
    try {
        text = static_cast<std::string>(value);
    } catch (const exception&) {
        return false;
    }
    return true;
}

void forget_global_id(file_state& state, const express::base& instance) {
    if (state.ifcroot == nullptr || !instance.declaration().is(*state.ifcroot)) return;
    std::string text;
    if (!global_id_of(instance, text)) return;
    const auto found = state.guid_view.find(text);
    if (found == state.guid_view.end()) {
        state.logger->warning("GlobalId on rooted instance not encountered in map");
        return;
    }
    // Another instance that shares the GlobalId keeps its entry.
    if (found->second == instance) state.guid_view.erase(found);
}

void forget_copy(file_state& state, const express::base& instance) {
    if (state.copy_sources.empty()) return;
    const auto source = state.copy_sources.find(instance.identity());
    if (source == state.copy_sources.end()) return;
    const auto entry = state.copy_map.find(source->second);
    if (entry != state.copy_map.end() && entry->second == instance) state.copy_map.erase(entry);
    state.copy_sources.erase(source);
}

}  // namespace

void discard_instance(file& document, const express::base& instance) {
    file_state& state = file_internals::state(document);
    if (instance.declaration().as_entity() != nullptr) {
        detach_instance(document, instance, type_list_entry::remove);
        const std::uint32_t id = instance.id();
        if (state.has_storage()) state.storage->erase_instances({id});
        return;
    }
    // An instance of a defined type: nothing refers to it by id, and only
    // its record (and keys) and copy-map entry hold it.
    forget_copy(state, instance);
    if (state.has_storage()) state.storage->erase_type_instance(instance);
}

void detach_instance(file& document, const express::base& instance, type_list_entry type_entry) {
    file_state& state = file_internals::state(document);
    detach_referrers(document, state, instance);
    forget_global_id(state, instance);
    document.process_deletion_inverse(instance);
    if (type_entry == type_list_entry::remove) document.remove_type_ref(instance);
    forget_copy(state, instance);
}

}  // namespace korvane::impl
