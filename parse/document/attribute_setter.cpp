// Setting attribute values through handles, with the document's GlobalId and
// inverse indexes kept in step (see express::base::set_attribute_value in
// korvane/parse/instance.h). One pipeline serves every storage; what a
// storage does for it is its store (the record's raw store), its checks
// before a store, its GlobalId entries and its inverse records
// (inverse_registrar.h), each reached through the storage contract
// (parse/model/instance_storage.h).
//
// One set runs, in this order:
//   1. the checks that change nothing: finite reals, live handles in lists,
//      a live instance, handles of this document only; then what the
//      storage checks before anything is read (a database: the index, and
//      how deep the type instances of the value nest, see value_nesting.h);
//   2. the read of the old value, whose kind checks the index in memory;
//   3. for a list of references, the choice between the difference of the
//      old and new lists and the whole lists (instance_list_diff.h);
//   4. the GlobalId step before the change;
//   5. the unregistration of the old references, whatever the new value's
//      type (a string over a reference leaves no record behind);
//   6. the raw store of the record (for korvane::blank the unset; a single
//      empty handle unsets, unless the attribute is unset already);
//   7. the registration of the new references;
//   8. the GlobalId step after the change.
// A failure in a later step leaves the earlier steps done. The GlobalId
// steps run for attribute 0 of an instance of IfcRoot (or a subtype); a
// korvane::exception inside one is logged on the document's logger as an
// error and the set goes on, and "Duplicate guid <text>" is logged as a
// warning when the new GlobalId is recorded already, the first instance
// recorded keeping it. A record without document, or of a document without
// storage, is stored without upkeep.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/file_state.h"
#include "parse/document/inverse_registrar.h"
#include "parse/document/storage/instance_list_diff.h"
#include "parse/model/value_nesting.h"

namespace express {

namespace {

namespace impl = korvane::impl;
using korvane::attribute_value;
using korvane::instance_data;

[[noreturn]] void throw_deleted_reference() {
    throw std::runtime_error("Trying to access deleted instance reference");
}

// Finite checks: reals and their lists must be finite; other types pass.
template <typename T>
bool is_finite_value(const T&) {
    return true;
}
bool is_finite_value(double value) { return std::isfinite(value); }
bool is_finite_value(const std::vector<double>& values) {
    for (double value : values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}
bool is_finite_value(const std::vector<std::vector<double>>& lists) {
    for (const std::vector<double>& values : lists) {
        if (!is_finite_value(values)) return false;
    }
    return true;
}

// Lists of handles must refer to live instances only; other types pass.
template <typename T>
bool all_alive(const T&) {
    return true;
}
bool all_alive(const std::vector<base>& handles) {
    for (const base& handle : handles) {
        if (!handle) return false;
    }
    return true;
}
bool all_alive(const std::vector<std::vector<base>>& lists) {
    for (const std::vector<base>& handles : lists) {
        if (!all_alive(handles)) return false;
    }
    return true;
}

// Handles of another document (or of none) are refused: the reference
// would name an instance this document does not hold; add_entity is the
// way across. Other types pass.
[[noreturn]] void throw_foreign_reference() {
    throw std::runtime_error("Instance reference belongs to another document");
}

template <typename T>
void check_same_document(const T&, const korvane::file*) {}
void check_same_document(const base& handle, const korvane::file* document) {
    // An empty or expired single handle unsets: there is nothing to check.
    if (!handle) return;
    const korvane::file* owner = handle.file();
    if (owner == nullptr || owner != document) throw_foreign_reference();
}
void check_same_document(const std::vector<base>& handles, const korvane::file* document) {
    for (const base& handle : handles) check_same_document(handle, document);
}
void check_same_document(const std::vector<std::vector<base>>& lists,
                         const korvane::file* document) {
    for (const std::vector<base>& handles : lists) check_same_document(handles, document);
}

// The value types that hold references.
template <typename T>
constexpr bool holds_handles = std::is_same_v<T, base> || std::is_same_v<T, std::vector<base>> ||
                               std::is_same_v<T, std::vector<std::vector<base>>>;

// What one set needs of the instance and its document.
struct set_context {
    std::shared_ptr<instance_data> record;
    base self;
    // The document of the record; null for a record without one.
    korvane::file* document;
    // Null without document.
    const impl::file_state* state;
    // The entity of the instance, null for an instance of a defined type
    // (which holds no references to keep inverses of).
    const korvane::entity* referencing;

    bool has_storage() const { return state != nullptr && state->has_storage(); }
    bool keeps_inverses() const { return referencing != nullptr && has_storage(); }
    impl::inverse_registrar registrar() const {
        return impl::inverse_registrar(*document, record->id(), *referencing);
    }
};

set_context context_of(const std::weak_ptr<instance_data>& data) {
    std::shared_ptr<instance_data> record = data.lock();
    if (record == nullptr) throw_deleted_reference();
    korvane::file* document = record->file();
    const impl::file_state* state =
        document != nullptr ? &impl::file_internals::state(*document) : nullptr;
    const korvane::entity* referencing = record->declaration().as_entity();
    return {record, base(data), document, state, referencing};
}

// ---- What each storage does for a set ---------------------------------------

// Before anything is read: what the storage refuses to keep
// (instance_storage::check_value_to_set), the nesting of type instances
// included for a value that holds instances.
template <typename T>
void check_before_store(const impl::instance_storage& storage, const base& holder,
                        std::size_t index, const T& value) {
    if constexpr (holds_handles<T>) {
        storage.check_value_to_set(
            holder, index, [&holder, &value] { impl::check_stored_nesting(holder, value); });
    } else {
        storage.check_value_to_set(holder, index, {});
    }
}

// The GlobalId entries: the storage's (in memory of texts of 22 characters
// only; in a database of any text).

// Erases the entry of `text` when it names this instance; an entry naming
// another instance stays.
void drop_guid_entry(impl::instance_storage& storage, const set_context& context,
                     const std::string& text) {
    storage.erase_global_id(text, context.self);
}

// Records this instance under `text` unless an entry holds it already;
// whether one did.
bool add_guid_entry(impl::instance_storage& storage, const set_context& context,
                    const std::string& text) {
    return storage.insert_global_id(text, context.self);
}

// ---- The GlobalId steps -------------------------------------------------------

// Whether the GlobalId steps run: attribute 0 of an instance of IfcRoot (or
// a subtype) of a document with a storage and a schema.
bool touches_guid(const set_context& context, std::size_t index) {
    if (index != 0 || !context.has_storage()) return false;
    const korvane::declaration* root = context.document->ifcroot_type();
    return root != nullptr && context.record->declaration().is(*root);
}

// Runs one GlobalId step on the text of attribute 0; a korvane::exception
// inside it is logged and the set goes on. An empty text (what a database
// reads for a value that is not text) is no GlobalId: nothing is recorded
// for it.
template <typename Step>
void guid_step(const set_context& context, Step step) {
    try {
        const std::string text = context.record->get_attribute_value(0);
        if (text.empty()) return;
        step(context.state->held_storage(), text);
    } catch (const korvane::exception& e) {
        context.document->logger().error(e);
    }
}

void guid_before_change(const set_context& context) {
    guid_step(context, [&](impl::instance_storage& storage, const std::string& text) {
        drop_guid_entry(storage, context, text);
    });
}

void guid_after_change(const set_context& context) {
    guid_step(context, [&](impl::instance_storage& storage, const std::string& text) {
        if (add_guid_entry(storage, context, text))
            context.document->logger().warning("Duplicate guid " + text);
    });
}

// ---- The pipeline -------------------------------------------------------------

// A list of references replacing a list: only the difference is
// unregistered and registered when the lists are of similar length and
// mostly alike; otherwise everything old goes and everything new comes.
struct list_change {
    // The old list, when it was read for the difference.
    std::optional<std::vector<base>> old_list;
    std::unique_ptr<impl::instance_list_diff> difference;
};

list_change compare_lists(const set_context& context, const attribute_value& old_value,
                          korvane::argument_type old_kind, const std::vector<base>& new_list) {
    list_change change;
    if (!context.keeps_inverses() || old_kind != korvane::argument_aggregate_of_entity_instance)
        return change;
    const std::size_t old_size = old_value.size();
    const std::size_t new_size = new_list.size();
    if (std::max(old_size, new_size) > 3 * std::min(old_size, new_size)) return change;
    change.old_list = static_cast<std::vector<base>>(old_value);
    change.difference = std::make_unique<impl::instance_list_diff>(*change.old_list, new_list);
    const std::size_t changed = change.difference->removed.size() + change.difference->added.size();
    if (change.difference->common == 0 || changed > 2 * change.difference->common)
        change.difference.reset();
    return change;
}

template <typename T>
void set_value(const set_context& context, std::size_t index, const T& value) {
    if (context.has_storage())
        check_before_store(*context.state->storage, context.self, index, value);
    const attribute_value old_value = context.record->get_attribute_value(index);
    // Reading the kind checks the index before anything changes.
    const korvane::argument_type old_kind = old_value.type();

    bool unset = std::is_same_v<T, korvane::blank>;
    if constexpr (std::is_same_v<T, base>) unset = !value;

    list_change lists;
    if constexpr (std::is_same_v<T, std::vector<base>>)
        lists = compare_lists(context, old_value, old_kind, value);

    const bool guid = touches_guid(context, index);
    if (guid) guid_before_change(context);

    const bool upkeep = context.keeps_inverses();
    if (upkeep) {
        const impl::inverse_registrar registrar = context.registrar();
        if (lists.difference != nullptr) {
            registrar.unregister_each(lists.difference->removed, index);
        } else if (lists.old_list) {
            registrar.unregister_each(*lists.old_list, index);
        } else if (impl::holds_references(old_kind)) {
            registrar.unregister_value(old_value, old_kind, index);
        }
    }

    if (!unset) {
        context.record->set_attribute_value(index, value);
    } else if (!std::is_same_v<T, base> || old_kind != korvane::argument_null) {
        context.record->unset_attribute_value(index);
    }

    if constexpr (holds_handles<T>) {
        if (upkeep && !unset) {
            const impl::inverse_registrar registrar = context.registrar();
            if (lists.difference != nullptr) {
                registrar.register_each(lists.difference->added, index);
            } else {
                registrar.register_value(value, index);
            }
        }
    }
    // A single reference that unsets records no new GlobalId.
    if (guid && !(std::is_same_v<T, base> && unset)) guid_after_change(context);
}

}  // namespace

template <typename T>
void base::set_value_(std::size_t index, const T& value) {
    if (!is_finite_value(value)) throw korvane::exception("Only finite values are allowed");
    if (!all_alive(value)) throw_deleted_reference();
    const set_context context = context_of(data_);
    check_same_document(value, context.document);
    set_value(context, index, value);
}

void base::set_attribute_value(std::size_t index, const base& value) {
    set_value_<base>(index, value);
}

void base::set_attribute_value(const std::string& name, const base& value) {
    set_attribute_value(index_of_attribute_(name), value);
}

void base::unset_attribute_value(std::size_t index) {
    // Without upkeep, in either storage; the database refuses an index
    // beyond the attributes before it writes.
    const set_context context = context_of(data_);
    context.record->unset_attribute_value(index);
}

std::size_t base::index_of_attribute_(const std::string& name) const {
    const korvane::entity* type = declaration().as_entity();
    const std::int64_t index = type != nullptr ? type->attribute_index(name) : -1;
    // -1 becomes a position no storage holds, so the store reports it.
    return static_cast<std::size_t>(index);
}

#define KORVANE_SETTER(T) \
    template KORVANE_PARSE_API void base::set_value_<T>(std::size_t, const T&);
KORVANE_FOR_EACH_SETTABLE_VALUE_TYPE(KORVANE_SETTER)
#undef KORVANE_SETTER

}  // namespace express
