// Setting an attribute value of a database-backed instance with its upkeep
// (see database_setter.h).

#include "parse/database/database_setter.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/value_types.h"
#include "parse/database/key_prefix_views.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/document/file_state.h"
#include "parse/document/value_nesting.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

namespace {

[[noreturn]] void throw_deleted() {
    throw std::runtime_error("Trying to access deleted instance reference");
}

// Finite checks of the real kinds; nothing for the others.
template <typename T>
void check_finite(const T&) {}
void check_finite(double value) {
    if (!std::isfinite(value)) throw exception("Only finite values are allowed");
}
void check_finite(const std::vector<double>& values) {
    for (double v : values) check_finite(v);
}
void check_finite(const std::vector<std::vector<double>>& lists) {
    for (const auto& list : lists) check_finite(list);
}

// Every handle inside a list must be alive before anything is changed.
template <typename T>
void check_alive(const T&) {}
void check_alive(const std::vector<express::base>& handles) {
    for (const express::base& h : handles) {
        if (!h) throw_deleted();
    }
}
void check_alive(const std::vector<std::vector<express::base>>& lists) {
    for (const auto& list : lists) check_alive(list);
}

// Type instances nested deeper than a text can hold are refused before
// anything is stored; other values nest no deeper than their kind.
template <typename T>
void check_nesting(const express::base&, const T&) {}
void check_nesting(const express::base& holder, const express::base& value) {
    check_stored_nesting(holder, value);
}
void check_nesting(const express::base& holder, const std::vector<express::base>& value) {
    check_stored_nesting(holder, value);
}
void check_nesting(const express::base& holder,
                   const std::vector<std::vector<express::base>>& value) {
    check_stored_nesting(holder, value);
}

std::size_t attribute_slots(const declaration& type) {
    const entity* ent = type.as_entity();
    return ent != nullptr ? ent->attribute_count() : 1;
}

// The context of one set.
struct set_context {
    std::shared_ptr<instance_data> record;
    express::base instance;
    korvane::file* document;
    rocks_db_file_storage* storage;
    const entity* referencing;  // null for a type instance: it has no inverses
    std::size_t index;

    // Calls `action` with every entity instance the value refers to.
    template <typename Action>
    void for_each_reference(const attribute_value& value, Action action) const {
        auto visit = [&](const express::base& held) {
            if (held && held.declaration().as_entity() != nullptr) action(held);
        };
        switch (value.type()) {
            case argument_entity_instance:
                visit(static_cast<express::base>(value));
                break;
            case argument_aggregate_of_entity_instance:
                for (const express::base& held : static_cast<std::vector<express::base>>(value)) {
                    visit(held);
                }
                break;
            case argument_aggregate_of_aggregate_of_entity_instance:
                for (const auto& list :
                     static_cast<std::vector<std::vector<express::base>>>(value)) {
                    for (const express::base& held : list) visit(held);
                }
                break;
            default:
                break;
        }
    }

    void unregister_references(const attribute_value& value) const {
        if (referencing == nullptr) return;
        for_each_reference(value, [&](const express::base& held) {
            storage->unregister_inverse(record->id(), referencing, held, static_cast<int>(index));
        });
    }

    void register_references(const attribute_value& value) const {
        if (referencing == nullptr) return;
        for_each_reference(value, [&](const express::base& held) {
            storage->register_inverse(record->id(), referencing, static_cast<int>(held.id()),
                                      static_cast<int>(index));
        });
    }

    bool keeps_guid() const {
        const declaration* root = document->ifcroot_type();
        return index == 0 && root != nullptr && record->declaration().is(*root);
    }

    // Runs a GlobalId step; its korvane::exception is logged and the set
    // goes on.
    template <typename Step>
    void guarded(Step step) const {
        try {
            step();
        } catch (const exception& e) {
            document->logger().error(e);
        }
    }

    // The text of attribute 0: a value that is not text reads as empty,
    // and an empty text is no GlobalId, so nothing is recorded for it.
    std::string guid_text() const {
        return static_cast<std::string>(record->get_attribute_value(0));
    }

    // The GlobalId entries are read and written under their "g|" keys
    // directly: one Get or Put each, where the document's GlobalId view
    // would open a cursor per look-up. The entries are the same.
    void erase_old_guid() const {
        guarded([&] {
            const std::string text = guid_text();
            if (text.empty()) return;
            std::string stored;
            if (!storage->get(guid_key(text), stored)) return;
            // An entry naming another instance is left alone.
            if (DefaultCodec<std::uint64_t>::decode(stored) == record->id())
                storage->remove(guid_key(text));
        });
    }

    void record_new_guid() const {
        guarded([&] {
            const std::string text = guid_text();
            if (text.empty()) return;
            std::string stored;
            if (storage->get(guid_key(text), stored)) {
                // The first instance recorded keeps its GlobalId.
                document->logger().warning("Duplicate guid " + text);
                return;
            }
            storage->put(guid_key(text), DefaultCodec<std::uint64_t>::encode(record->id()));
        });
    }

    static std::string guid_key(const std::string& text) { return "g|" + text; }
};

set_context context_of(const express::base& instance, std::size_t index) {
    set_context context;
    context.record = instance.data_weak().lock();
    if (!context.record) throw_deleted();
    context.instance = instance;
    context.document = context.record->file();
    context.storage =
        context.document != nullptr ? file_internals::state(*context.document).database() : nullptr;
    if (context.storage == nullptr) throw std::runtime_error("Storage not initialized");
    context.referencing = context.record->declaration().as_entity();
    context.index = index;
    // Checked here, before anything is read: a name the entity lacks gives
    // an index of -1, far beyond every attribute.
    const std::size_t slots = attribute_slots(context.record->declaration());
    if (index >= slots) throw std::out_of_range(storage_index_message(index, slots));
    return context;
}

template <typename T>
constexpr bool has_inverse_upkeep = std::is_same_v<T, blank> || std::is_same_v<T, express::base> ||
                                    std::is_same_v<T, std::vector<express::base>> ||
                                    std::is_same_v<T, std::vector<std::vector<express::base>>>;

}  // namespace

template <typename T>
void database_set_attribute_value(const express::base& instance, std::size_t index,
                                  const T& value) {
    check_finite(value);
    check_alive(value);
    const set_context context = context_of(instance, index);
    check_nesting(instance, value);
    // Read lazily: the database is read when the value is.
    const attribute_value old_value = context.record->get_attribute_value(index);
    const bool guid = context.keeps_guid();

    // An empty or expired handle unsets, and an unset attribute stays as it
    // is.
    bool store_blank = std::is_same_v<T, blank>;
    if constexpr (std::is_same_v<T, express::base>) {
        if (!value) {
            if (old_value.isNull()) return;
            store_blank = true;
        }
    }

    if (guid) context.erase_old_guid();
    // Whatever the new value's type: a string over a reference leaves no
    // record behind.
    context.unregister_references(old_value);

    if (store_blank) {
        context.record->set_attribute_value(index, blank());
    } else {
        context.record->set_attribute_value(index, value);
    }

    if constexpr (has_inverse_upkeep<T>) {
        if (!store_blank) context.register_references(context.record->get_attribute_value(index));
    }
    if (guid && !(std::is_same_v<T, express::base> && store_blank)) context.record_new_guid();
}

#define KORVANE_DATABASE_SETTER(T) \
    template void database_set_attribute_value<T>(const express::base&, std::size_t, const T&);
KORVANE_FOR_EACH_SETTABLE_VALUE_TYPE(KORVANE_DATABASE_SETTER)
#undef KORVANE_DATABASE_SETTER

}  // namespace korvane::impl
