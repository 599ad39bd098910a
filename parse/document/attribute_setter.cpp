// Setting attribute values through handles, with the document's GlobalId and
// inverse indexes kept in step (see express::base::set_attribute_value in
// korvane/parse/instance.h).
//
// One set runs, in this order: the checks that change nothing (finite
// reals, live handles in lists, handles of this document only), the read
// of the old value, the GlobalId
// step before the change, the unregistration of the old references, the
// raw store of the record, the registration of the new references and the
// GlobalId step after the change. A failure in a later step leaves the
// earlier steps done.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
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
#include "parse/database/database_setter.h"
#include "parse/document/file_state.h"
#include "parse/document/instance_list_diff.h"
#include "parse/document/value_inverses.h"

namespace express {

namespace {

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

// The kinds that hold references.
bool holds_references(korvane::argument_type kind) {
    return kind == korvane::argument_entity_instance ||
           kind == korvane::argument_aggregate_of_entity_instance ||
           kind == korvane::argument_aggregate_of_aggregate_of_entity_instance;
}

// What one set needs of the instance and its document.
struct set_context {
    std::shared_ptr<instance_data> record;
    base self;
    korvane::file* document;
    // The entity of the instance, null for an instance of a defined type
    // (which holds no references to keep inverses of).
    const korvane::entity* referencing;

    korvane::impl::value_inverse_target inverse_target() const {
        return {document, record->id(), referencing};
    }
    bool keeps_inverses() const { return document != nullptr && referencing != nullptr; }
};

set_context context_of(const std::weak_ptr<instance_data>& data) {
    std::shared_ptr<instance_data> record = data.lock();
    if (record == nullptr) throw_deleted_reference();
    korvane::file* document = record->file();
    const korvane::entity* referencing = record->declaration().as_entity();
    return {record, base(data), document, referencing};
}

// The one place where the storage kinds part ways: a database-backed
// instance is set by the database arm, with the upkeep of its key families
// (parse/database/database_setter.cpp); the in-memory attribute array checks
// the index itself and the loaded record is complete.
bool in_database(const set_context& context) {
    return context.document != nullptr &&
           korvane::impl::file_internals::state(*context.document).storage_kind() == 2;
}

// Whether the GlobalId steps run: attribute 0 of an instance of IfcRoot
// (or a subtype) that belongs to a document with a schema.
bool touches_guid(const set_context& context, std::size_t index) {
    if (index != 0 || context.document == nullptr) return false;
    const korvane::declaration* root = context.document->ifcroot_type();
    return root != nullptr && context.record->declaration().is(*root);
}

// Before the change: this instance's entry for its old GlobalId goes; an
// entry naming another instance stays.
void guid_before_change(const set_context& context) {
    try {
        const std::string old_text = context.record->get_attribute_value(0);
        korvane::impl::guid_map_view map = korvane::impl::internal_guid_map(*context.document);
        auto found = map.find(old_text);
        if (found != map.end() && found->second == context.self) map.erase(found);
    } catch (const korvane::exception& e) {
        context.document->logger().error(e);
    }
}

// After the change: the new GlobalId is recorded for this instance unless
// another entry holds it, which is reported.
void guid_after_change(const set_context& context) {
    try {
        const std::string new_text = context.record->get_attribute_value(0);
        korvane::impl::guid_map_view map = korvane::impl::internal_guid_map(*context.document);
        if (map.find(new_text) != map.end()) {
            context.document->logger().warning("Duplicate guid " + new_text);
        }
        map.insert_or_assign(std::make_pair(new_text, context.self));
    } catch (const korvane::exception& e) {
        context.document->logger().error(e);
    }
}

void unregister_old(const set_context& context, const attribute_value& old_value,
                    std::size_t index) {
    if (!context.keeps_inverses()) return;
    korvane::impl::unregister_value_inverses(old_value, index, context.inverse_target());
}

template <typename T>
void register_new(const set_context& context, const T& new_value, std::size_t index) {
    if (!context.keeps_inverses()) return;
    korvane::impl::register_value_inverses(new_value, index, context.inverse_target());
}

// A list of references replacing a list: only the difference is
// unregistered and registered when the lists are of similar length and
// mostly alike; otherwise everything old goes and everything new comes.
void store_instance_list(const set_context& context, std::size_t index,
                         const std::vector<base>& new_list) {
    const attribute_value old_value = context.record->get_attribute_value(index);
    std::vector<base> old_list;
    bool old_list_read = false;
    std::unique_ptr<korvane::impl::instance_list_diff> difference;
    if (context.keeps_inverses() &&
        old_value.type() == korvane::argument_aggregate_of_entity_instance) {
        const std::size_t old_size = old_value.size();
        const std::size_t new_size = new_list.size();
        const std::size_t larger = std::max(old_size, new_size);
        const std::size_t smaller = std::min(old_size, new_size);
        if (larger <= 3 * smaller) {
            old_list = static_cast<std::vector<base>>(old_value);
            old_list_read = true;
            difference = std::make_unique<korvane::impl::instance_list_diff>(old_list, new_list);
            const std::size_t changed = difference->removed.size() + difference->added.size();
            if (difference->common == 0 || changed > 2 * difference->common) difference.reset();
        }
    }

    const bool guid = touches_guid(context, index);
    if (guid) guid_before_change(context);

    const korvane::impl::value_inverse_target target = context.inverse_target();
    if (difference != nullptr) {
        korvane::impl::unregister_each(difference->removed, index, target);
    } else if (old_list_read) {
        korvane::impl::unregister_each(old_list, index, target);
    } else {
        unregister_old(context, old_value, index);
    }

    context.record->set_attribute_value(index, new_list);

    if (difference != nullptr) {
        korvane::impl::register_each(difference->added, index, target);
    } else {
        register_new(context, new_list, index);
    }
    if (guid) guid_after_change(context);
}

// A single reference: an empty or expired handle unsets the attribute.
void store_instance(const set_context& context, std::size_t index, const base& new_instance) {
    const attribute_value old_value = context.record->get_attribute_value(index);
    // Reading the kind checks the index before anything is unregistered.
    const korvane::argument_type old_kind = old_value.type();

    const bool guid = touches_guid(context, index);
    if (guid) guid_before_change(context);
    unregister_old(context, old_value, index);

    if (new_instance) {
        context.record->set_attribute_value(index, new_instance);
        register_new(context, new_instance, index);
        if (guid) guid_after_change(context);
    } else if (old_kind != korvane::argument_null) {
        context.record->unset_attribute_value(index);
    }
}

// Every other type: unregister what the old value held, whatever the new
// value's type (a string over a reference leaves no record behind), store,
// register what the new one holds.
template <typename T>
void store_value(const set_context& context, std::size_t index, const T& value) {
    const bool guid = touches_guid(context, index);
    const attribute_value old_value = context.record->get_attribute_value(index);
    // Reading the kind checks the index before anything is unregistered.
    const korvane::argument_type old_kind = old_value.type();
    if (guid) guid_before_change(context);
    if (holds_references(old_kind)) unregister_old(context, old_value, index);

    if constexpr (std::is_same_v<T, korvane::blank>) {
        context.record->unset_attribute_value(index);
    } else {
        context.record->set_attribute_value(index, value);
    }

    if constexpr (std::is_same_v<T, std::vector<std::vector<base>>>)
        register_new(context, value, index);
    if (guid) guid_after_change(context);
}

}  // namespace

template <typename T>
void base::set_value_(std::size_t index, const T& value) {
    // A single reference has its own steps (an empty handle unsets).
    if constexpr (std::is_same_v<T, base>) return set_attribute_value(index, value);
    if (!is_finite_value(value)) throw korvane::exception("Only finite values are allowed");
    if (!all_alive(value)) throw_deleted_reference();
    const set_context context = context_of(data_);
    check_same_document(value, context.document);
    if (in_database(context))
        return korvane::impl::database_set_attribute_value(base(data_), index, value);
    if constexpr (std::is_same_v<T, std::vector<base>>) {
        store_instance_list(context, index, value);
    } else {
        store_value(context, index, value);
    }
}

void base::set_attribute_value(std::size_t index, const base& value) {
    const set_context context = context_of(data_);
    check_same_document(value, context.document);
    if (in_database(context))
        return korvane::impl::database_set_attribute_value(base(data_), index, value);
    store_instance(context, index, value);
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

#define KORVANE_SETTER(T) template void base::set_value_<T>(std::size_t, const T&);
KORVANE_FOR_EACH_SETTABLE_VALUE_TYPE(KORVANE_SETTER)
#undef KORVANE_SETTER

}  // namespace express
