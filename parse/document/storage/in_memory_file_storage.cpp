// Lookup, creation, type lists and GlobalId keys of the in-memory storage
// (see in_memory_file_storage.h).

#include "parse/document/storage/in_memory_file_storage.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/schema_definition.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

guid_map::iterator view_traits<guid_map>::find(guid_map& map, const std::string& text) {
    guid_array key;
    if (!in_memory_file_storage::guid_key(text, key)) return map.end();
    return map.find(key);
}

std::size_t view_traits<guid_map>::erase(guid_map& map, const std::string& text) {
    guid_array key;
    if (!in_memory_file_storage::guid_key(text, key)) return 0;
    return map.erase(key);
}

std::pair<guid_map::iterator, bool> view_traits<guid_map>::insert_or_assign(
    guid_map& map, const std::string& text, const express::base& handle) {
    guid_array key;
    if (!in_memory_file_storage::guid_key(text, key)) return {map.end(), false};
    return map.try_emplace(key, handle);
}

express::base record_handle(const std::shared_ptr<instance_data>& record) {
    return express::base(std::weak_ptr<instance_data>(record));
}

in_memory_file_storage::in_memory_file_storage(korvane::file* document, korvane::logger& log,
                                               instance_id_allocator counter,
                                               const schema_definition* const* schema_slot)
    : logger(log),
      file(document),
      id_counter(counter),
      document_schema_slot(schema_slot),
      id_view(&by_id, &record_handle) {}

bool in_memory_file_storage::guid_key(const std::string& text, guid_array& key) {
    if (text.size() != key.size()) return false;
    std::copy(text.begin(), text.end(), key.begin());
    return true;
}

bool in_memory_file_storage::id_before(const express::base& handle, unsigned id) {
    return handle.id() < id;
}

bool in_memory_file_storage::id_after(unsigned id, const express::base& handle) {
    return id < handle.id();
}

namespace {

// A list filled by appending carries up to half its size spare. In the heap
// that spare is memory held, so the list is copied to fit; in a region of
// its own (mapped_allocator.h) spare room never written costs address space
// only, and a copy would hold the list twice for a moment: the pages past
// its end, in the huge page it ends in included, go back instead.
void give_back_spare(in_memory_file_storage::type_list& list) {
    if (list.capacity() * sizeof(express::base) < mapped_allocator_threshold) {
        list.shrink_to_fit();
    } else {
        release_pages(list.data() + list.size(), list.data() + list.capacity());
    }
}

}  // namespace

void in_memory_file_storage::sort_type_list(type_list& list) {
    // Ids are read once each: reading one goes through the handle's lock.
    std::vector<std::pair<unsigned, std::size_t>> keys;
    keys.reserve(list.size());
    bool ordered = true;
    for (std::size_t i = 0; i < list.size(); ++i) {
        keys.emplace_back(list[i].id(), i);
        if (i != 0 && keys[i].first < keys[i - 1].first) ordered = false;
    }
    if (ordered) {
        give_back_spare(list);
        return;
    }
    std::sort(keys.begin(), keys.end());
    type_list sorted;
    sorted.reserve(list.size());
    for (const auto& key : keys) sorted.push_back(std::move(list[key.second]));
    list = std::move(sorted);
}

void in_memory_file_storage::sort_type_lists() {
    sort_type_lists([](std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t i = 0; i < count; ++i) task(i);
    });
}

void in_memory_file_storage::sort_type_lists(const task_runner& run_tasks) {
    if (std::exchange(type_lists_hold_replaced_, false)) drop_replaced_type_refs();
    std::vector<std::pair<type_list*, bool>> lists;
    lists.reserve(by_type.size());
    for (auto& entry : by_type) lists.emplace_back(&entry.second, known_in_order(entry.first));
    // The longest first, so that no thread is left with one at the end.
    std::sort(lists.begin(), lists.end(),
              [](const auto& a, const auto& b) { return a.first->size() > b.first->size(); });
    run_tasks(lists.size(), [&lists](std::size_t i) {
        auto [list, in_order] = lists[i];
        if (in_order) {
            give_back_spare(*list);
        } else {
            sort_type_list(*list);
        }
    });
    appended_.clear();
}

bool in_memory_file_storage::known_in_order(const entity* type) const {
    const int index = type->index_in_schema();
    if (index < 0 || static_cast<std::size_t>(index) >= appended_.size()) return false;
    const appended_ids& appended = appended_[static_cast<std::size_t>(index)];
    return appended.type == type && appended.in_order;
}

void in_memory_file_storage::drop_replaced_type_refs() {
    // A handle stays when its record is the one the id map holds for its id.
    const auto replaced = [this](const express::base& handle) {
        const std::shared_ptr<instance_data> record = handle.data_weak().lock();
        if (record == nullptr) return true;
        const std::shared_ptr<instance_data>* held = by_id.find(record->id());
        return held == nullptr || held->get() != record.get();
    };
    for (auto entry = by_type.begin(); entry != by_type.end();) {
        auto& list = entry->second;
        list.erase(std::remove_if(list.begin(), list.end(), replaced), list.end());
        entry = list.empty() ? by_type.erase(entry) : std::next(entry);
    }
}

void in_memory_file_storage::add_type_ref(const express::base& handle) {
    const entity* type = handle.declaration().as_entity();
    if (type == nullptr) return;
    type_list& list = by_type[type];
    const unsigned id = handle.id();
    if (list.empty() || list.back().id() < id) {
        list.push_back(handle);
        return;
    }
    list.insert(std::upper_bound(list.begin(), list.end(), id, id_after), handle);
}

void in_memory_file_storage::remove_type_ref(const express::base& handle) {
    const entity* type = handle.declaration().as_entity();
    if (type == nullptr) return;
    auto entry = by_type.find(type);
    if (entry == by_type.end()) return;
    type_list& list = entry->second;
    const unsigned id = handle.id();
    for (auto it = std::lower_bound(list.begin(), list.end(), id, id_before);
         it != list.end() && it->id() == id; ++it) {
        if (*it == handle) {
            list.erase(it);
            break;
        }
    }
    if (list.empty()) by_type.erase(entry);
}

void in_memory_file_storage::remove_type_refs(const std::vector<express::base>& handles) {
    // Below this many removals from one list, erasing one by one is cheaper
    // than a pass over the list.
    constexpr std::size_t few = 8;
    std::unordered_map<const entity*, std::vector<express::base>> by_entity;
    for (const express::base& handle : handles) {
        if (const entity* type = handle.declaration().as_entity())
            by_entity[type].push_back(handle);
    }
    // Each type's list is changed alone, so the order of the types is free.
    // NOLINTNEXTLINE(bugprone-nondeterministic-pointer-iteration-order)
    for (const auto& [type, removed] : by_entity) {
        if (removed.size() < few) {
            for (const express::base& handle : removed) remove_type_ref(handle);
            continue;
        }
        auto entry = by_type.find(type);
        if (entry == by_type.end()) continue;
        const std::unordered_set<express::base, instance_identity_hash> gone(removed.begin(),
                                                                             removed.end());
        type_list& list = entry->second;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const express::base& handle) { return gone.count(handle); }),
                   list.end());
        if (list.empty()) by_type.erase(entry);
    }
}

express::base in_memory_file_storage::instance_by_id(int id) const {
    const auto* owner = by_id.find(static_cast<std::uint32_t>(id));
    if (owner == nullptr) throw exception("Instance #" + std::to_string(id) + " not found");
    return *owner != nullptr ? record_handle(*owner) : express::base();
}

namespace {

constexpr unsigned largest_instance_id = std::numeric_limits<std::int32_t>::max();

// The id a new entity instance gets: the next one for -1, else the given one.
unsigned entity_instance_id(const in_memory_file_storage& storage, int id) {
    if (id != -1) return static_cast<unsigned>(id);
    if (!storage.id_counter.available()) {
        throw std::runtime_error("Storage without document cannot assign instance ids");
    }
    const unsigned max_id = storage.id_counter.largest();
    if (max_id >= largest_instance_id) {
        throw exception("Invalid instance id " + std::to_string(std::uint64_t{max_id} + 1));
    }
    return max_id + 1;
}

}  // namespace

express::base in_memory_file_storage::create(const declaration* type, int id) {
    const entity* as_entity = type != nullptr ? type->as_entity() : nullptr;
    unsigned new_id = 0;
    if (as_entity != nullptr) {
        new_id = entity_instance_id(*this, id);
    } else if (type == nullptr || type->as_type_declaration() == nullptr) {
        throw std::runtime_error("Requires and entity or type declaration");
    }
    if (new_id != 0 && by_id.contains(new_id)) {
        throw exception("An instance with id " + std::to_string(new_id) +
                        " is already part of this file");
    }

    const std::size_t slots = as_entity != nullptr ? as_entity->attribute_count() : 1;
    auto record = std::make_shared<instance_data>(file, type, new_id, attribute_array(slots));
    express::base handle = record_handle(record);
    if (new_id != 0) {
        by_id.try_emplace(new_id, std::move(record));
    } else {
        const unsigned identity = record->identity();
        by_identity.emplace(identity, std::move(record));
    }
    add_type_ref(handle);
    // The document's largest id follows: new_id is one above it.
    if (as_entity != nullptr && id == -1) id_counter.fresh();
    return handle;
}

std::vector<express::base> in_memory_file_storage::instances_by_type_excl_subtypes(
    const declaration* type) const {
    const entity* exact = type != nullptr ? type->as_entity() : nullptr;
    if (exact == nullptr) return {};
    const auto found = by_type.find(exact);
    if (found == by_type.end()) return {};
    return {found->second.begin(), found->second.end()};
}

void in_memory_file_storage::erase_instances(const std::vector<std::uint32_t>& ids) {
    for (std::uint32_t id : ids) {
        by_id.erase(id);
        unreadable.erase(id);
    }
}

void in_memory_file_storage::prepare_concurrent_reads() {
    if (lazy) materialize_all();
    // Sorting only: a merge would fold the pending records in and change
    // the order in which queries list them.
    inverses.finalize();
}

void in_memory_file_storage::erase_type_instance(const express::base& instance) {
    by_identity.erase(instance.identity());
}

std::vector<std::shared_ptr<instance_data>> in_memory_file_storage::steal_instances() {
    return std::exchange(instances, {});
}

void in_memory_file_storage::sort_bypassed_ids() {
    std::sort(bypassed_ids.begin(), bypassed_ids.end());
}

void in_memory_file_storage::take_typed_values(
    std::vector<std::shared_ptr<instance_data>>&& records) {
    if (instances.empty()) {
        instances = std::move(records);
        return;
    }
    for (auto& record : records) instances.push_back(std::move(record));
}

void in_memory_file_storage::index_guid(const std::string& text, const express::base& handle) {
    index_guid(text, handle, logger);
}

void in_memory_file_storage::index_guid(const std::string& text, const express::base& handle,
                                        korvane::logger& log) {
    guid_array key;
    if (!guid_key(text, key)) return;
    auto [entry, inserted] = by_guid.try_emplace(key, handle);
    if (inserted) return;
    log.warning("Instance encountered with non-unique GlobalId " + text);
    entry->second = handle;
}

namespace {

// Attribute 0 as text: the stored string itself when it is one, without a
// copy; other kinds go through the ordinary conversion into `converted` (an
// enumeration reads as its item, anything else throws korvane::exception).
const std::string& global_id_text(const instance_data& record, std::string& converted) {
    if (const attribute_array* values = record.attributes()) {
        if (values->size() != 0 && values->tag(0) == attribute_array::tag_of<std::string>()) {
            return values->ref<std::string>(0);
        }
    }
    std::string text = record.get_attribute_value(0);
    converted = std::move(text);
    return converted;
}

}  // namespace

void in_memory_file_storage::report_unreadable_global_id(const instance_data& record) {
    if (global_id_root == nullptr || !record.declaration().is(*global_id_root)) return;
    try {
        std::string converted;
        global_id_text(record, converted);
    } catch (const exception& e) {
        logger.error(e);
    }
}

in_memory_file_storage::prepared_instance in_memory_file_storage::prepare_read_instance(
    std::uint32_t name, std::shared_ptr<instance_data>&& record, bool has_global_id) {
    prepared_instance prepared;
    prepared.name = name;
    if (has_global_id) {
        const attribute_array* values = record->attributes();
        if (values != nullptr && values->size() != 0 &&
            values->tag(0) == attribute_array::tag_of<std::string>()) {
            if (guid_key(values->ref<std::string>(0), prepared.guid)) {
                prepared.key = prepared_instance::global_id::keyed;
                prepared.handle = record_handle(record);
            }
        } else {
            // Converting may fail, which is said in file order when filed.
            prepared.key = prepared_instance::global_id::converted;
            prepared.handle = record_handle(record);
        }
    }
    prepared.record = std::move(record);
    return prepared;
}

void in_memory_file_storage::append_type_list(const entity& type, type_list_part&& part) {
    if (part.handles.empty()) return;
    type_list& list = by_type[&type];
    // Whether the names still rise from the last part of the type to this
    // one and within it.
    const int index = type.index_in_schema();
    if (index >= 0) {
        const auto position = static_cast<std::size_t>(index);
        if (position >= appended_.size()) appended_.resize(position + 1);
        appended_ids& appended = appended_[position];
        if (appended.type == nullptr) {
            // A list held before is sorted again rather than asked for its
            // last id: its records may be being replaced meanwhile.
            appended.type = &type;
            appended.in_order = list.empty();
        } else if (appended.type != &type || part.first < appended.last) {
            appended.in_order = false;
        }
        if (!part.ascending) appended.in_order = false;
        appended.last = part.last;
    }
    if (list.empty()) {
        list = std::move(part.handles);
    } else {
        list.insert(list.end(), std::make_move_iterator(part.handles.begin()),
                    std::make_move_iterator(part.handles.end()));
    }
}

void in_memory_file_storage::file_prepared_instance(prepared_instance&& instance,
                                                    unsigned& max_id) {
    file_prepared_global_id(instance);
    file_prepared_identity(instance, max_id, true);
}

void in_memory_file_storage::file_prepared_global_id(prepared_instance& instance) {
    using global_id = prepared_instance::global_id;
    // The handle was made where the record was read: filing moves it,
    // without a count update on the record's control block.
    if (instance.key == global_id::keyed) {
        auto [entry, inserted] = by_guid.try_emplace(instance.guid, std::move(instance.handle));
        if (!inserted) {
            logger.warning("Instance encountered with non-unique GlobalId " +
                           std::string(instance.guid.data(), instance.guid.size()));
            entry->second = std::move(instance.handle);
        }
    } else if (instance.key == global_id::converted) {
        try {
            std::string converted;
            index_guid(global_id_text(*instance.record, converted), instance.handle);
        } catch (const exception& e) {
            logger.error(e);
        }
    }
}

bool in_memory_file_storage::file_prepared_identity(prepared_instance& instance, unsigned& max_id,
                                                    bool replace) {
    using global_id = prepared_instance::global_id;
    const std::uint32_t name = instance.name;
    // A GlobalId read by conversion is read from the record when filed.
    std::shared_ptr<instance_data> record =
        instance.key == global_id::converted ? instance.record : std::move(instance.record);
    auto [slot, inserted] = by_id.try_emplace(name, std::move(record));
    if (!inserted) {
        if (!replace) {
            if (instance.record == nullptr) instance.record = std::move(record);
            return false;
        }
        logger.warning("Overwriting instance with name #" + std::to_string(name));
        replace_record(*slot, std::move(record));
    }
    if (name > max_id) max_id = name;
    return true;
}

void in_memory_file_storage::replace_record(std::shared_ptr<instance_data>& slot,
                                            std::shared_ptr<instance_data>&& record) {
    std::shared_ptr<instance_data> earlier = std::exchange(slot, std::move(record));
    forget_replaced(earlier);
}

void in_memory_file_storage::forget_replaced(const std::shared_ptr<instance_data>& earlier) {
    if (earlier == nullptr) return;
    const express::base handle = record_handle(earlier);
    // Its handle stays in its type list until sort_type_lists drops it: a
    // search per repeated name would make a file full of them quadratic.
    if (earlier->declaration().as_entity() != nullptr) type_lists_hold_replaced_ = true;
    // The entry of its GlobalId, when it is still this record's. A record
    // without attributes (lazily indexed) is looked for among the entries.
    if (earlier->attributes() != nullptr) {
        guid_array key;
        std::string converted;
        try {
            if (!guid_key(global_id_text(*earlier, converted), key)) return;
        } catch (const exception&) {
            return;  // never indexed
        }
        auto entry = by_guid.find(key);
        if (entry != by_guid.end() && entry->second == handle) by_guid.erase(entry);
        return;
    }
    // Only an instance of IfcRoot or below can have an entry.
    const entity* type = earlier->declaration().as_entity();
    if (type == nullptr) return;
    if (schema != nullptr) {
        try {
            if (!type->is(*schema->declaration_by_name("IfcRoot"))) return;
        } catch (const exception&) {
            return;  // no IfcRoot: nothing was indexed
        }
    }
    for (auto entry = by_guid.begin(); entry != by_guid.end(); ++entry) {
        if (entry->second == handle) {
            by_guid.erase(entry);
            return;
        }
    }
}

}  // namespace korvane::impl
