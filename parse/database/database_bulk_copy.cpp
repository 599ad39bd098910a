// Copying a whole model into an empty database storage in one step (the
// storage's copy_model, behind file::copy_model_from).
//
// The walk follows the per-call copy exactly, so that the database ends up
// with the same keys and values: instances in id order; per instance its
// attributes in order; a null value writes nothing (a DERIVED attribute
// keeps the marker its creation wrote); instances of defined types held in
// values are numbered in the order the per-call copy creates them, each
// before the ones its own value holds; inverse lists grow in the order of
// the sets; the first instance to set a GlobalId keeps it and each later
// one logs "Duplicate guid <text>". Every value is read and checked before
// the first table file is added, so a value the database cannot hold
// leaves the document as it was; one that is not finite is named first
// (refused_value.h).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/detail/variant_array.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/logger.h"
#include "parse/database/bulk_model_tables.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/database/stored_value.h"
#include "parse/model/refused_value.h"
#include "parse/model/value_nesting.h"
#include "parse/model/variant_array_impl.h"

namespace korvane {

namespace {

using impl::stored_reference;

std::uint64_t declaration_index(const declaration& type) {
    // Sign-extended, as every declaration index the database stores.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(type.index_in_schema()));
}

// One attribute of a source record, read without a copy from the record's
// attribute array (a loaded model), ...
struct array_slot {
    const attribute_array& array;
    std::size_t index;

    argument_type kind() const { return static_cast<argument_type>(array.tag(index)); }
    template <typename T>
    const T& as() const {
        return array.template ref<T>(index);
    }
};

// ... or through an attribute value (a record of a database, or one not
// read yet), converted.
struct value_slot {
    attribute_value value;

    argument_type kind() const { return value.type(); }
    template <typename T>
    T as() const {
        return static_cast<T>(value);
    }
};

class model_bulk_copy {
  public:
    model_bulk_copy(impl::rocks_db_file_storage& storage, const std::vector<express::base>& sources,
                    const declaration* ifcroot)
        : log_(storage.context().log()), tables_(storage), sources_(sources), ifcroot_(ifcroot) {
        ids_.reserve(sources_.size());
        for (const express::base& instance : sources_) ids_.push_back(instance.id());
    }

    void run() {
        for (const express::base& instance : sources_) copy_entity(instance);
        // The per-call path logs each as its set is made: in id order.
        for (const std::string& text : tables_.settle_guids())
            log_.warning("Duplicate guid " + text);
        tables_.add_to_database();
    }

  private:
    // What one attribute value becomes: its stored bytes, the entity
    // instances it refers to, in order (for the inverse lists), and when
    // asked the text the setter reads back as a GlobalId.
    struct stored_value {
        std::string bytes;
        std::vector<std::uint32_t> referenced;
        bool wants_text = false;
        std::string text;
    };

    static std::shared_ptr<instance_data> record_of(const express::base& instance) {
        std::shared_ptr<instance_data> record = instance.data_weak().lock();
        if (record == nullptr)
            throw std::runtime_error("Trying to access deleted instance reference");
        return record;
    }

    void copy_entity(const express::base& instance) {
        const std::shared_ptr<instance_data> record = record_of(instance);
        const declaration& type = record->declaration();
        const entity& ent = *type.as_entity();
        const std::uint32_t id = record->id();
        const std::vector<bool>& derived_flags = ent.derived();
        const std::size_t slots = ent.attribute_count();
        const bool root = is_root(type);
        for (std::size_t index = 0; index < slots; ++index) {
            const bool derived = index < derived_flags.size() && derived_flags[index];
            value_.wants_text = index == 0 && root;
            bool encoded = false;
            try {
                encoded = encode(instance, *record, index, value_);
            } catch (const exception&) {
                if (refused_non_finite_) impl::log_non_finite_copy(log_, instance, index);
                throw;
            }
            if (!encoded) {
                // Creation wrote the marker; nothing replaces it.
                if (derived) tables_.put_entity_value(id, index, derived_marker());
                continue;
            }
            for (std::uint32_t referenced : value_.referenced)
                tables_.add_inverse(referenced, declaration_index(type), index, id);
            tables_.put_entity_value(id, index, value_.bytes);
            // An empty text (any value but a string or an enumeration) is
            // no GlobalId.
            if (value_.wants_text && !value_.text.empty()) tables_.add_guid(value_.text, id);
        }
        tables_.put_entity(id, declaration_index(type));
    }

    // Refuses an infinity or NaN as the setter does, noting it so that the
    // attribute that holds it is named.
    void check_finite(double value) {
        if (std::isfinite(value)) return;
        refused_non_finite_ = true;
        throw exception("Only finite values are allowed");
    }

    static const std::string& derived_marker() {
        static const std::string marker(1, impl::type_letter(argument_derived));
        return marker;
    }

    bool is_root(const declaration& type) const {
        return ifcroot_ != nullptr && type.is(*ifcroot_);
    }

    // The stored form of attribute `index` of `holder` (an instance of the
    // source, whose record is `record`) into `out`; false for a null value,
    // which writes nothing.
    bool encode(const express::base& holder, const instance_data& record, std::size_t index,
                stored_value& out) {
        out.referenced.clear();
        out.text.clear();
        const attribute_array* array = record.attributes();
        if (array != nullptr && index < array->size())
            return encode_slot(holder, index, array_slot{*array, index}, out);
        return encode_slot(holder, index, value_slot{record.get_attribute_value(index)}, out);
    }

    template <typename Slot>
    bool encode_slot(const express::base& holder, std::size_t index, const Slot& slot,
                     stored_value& out) {
        const argument_type kind = slot.kind();
        switch (kind) {
            case argument_null:
                return false;
            case argument_derived:
                return store(out, derived());
            case argument_int:
                return store(out, slot.template as<std::int64_t>());
            case argument_bool:
                return store(out, slot.template as<bool>());
            case argument_logical:
                return store(out, slot.template as<boost::logic::tribool>());
            case argument_double:
                check_finite(slot.template as<double>());
                return store(out, slot.template as<double>());
            case argument_string:
                if (out.wants_text) out.text = slot.template as<std::string>();
                return store(out, slot.template as<std::string>());
            case argument_binary:
                return store(out, slot.template as<boost::dynamic_bitset<>>());
            case argument_enumeration: {
                const enumeration_reference item = slot.template as<enumeration_reference>();
                if (out.wants_text) out.text = item.value();
                return store(out, item);
            }
            case argument_empty_aggregate:
                return store(out, empty_aggregate());
            case argument_aggregate_of_int:
                return store(out, slot.template as<std::vector<std::int64_t>>());
            case argument_aggregate_of_double: {
                const auto& numbers = slot.template as<std::vector<double>>();
                for (double number : numbers) check_finite(number);
                return store(out, numbers);
            }
            case argument_aggregate_of_string:
                return store(out, slot.template as<std::vector<std::string>>());
            case argument_aggregate_of_binary:
                return store(out, slot.template as<std::vector<boost::dynamic_bitset<>>>());
            case argument_aggregate_of_empty_aggregate:
                return store(out, empty_aggregate_of_aggregate());
            case argument_aggregate_of_aggregate_of_int:
                return store(out, slot.template as<std::vector<std::vector<std::int64_t>>>());
            case argument_aggregate_of_aggregate_of_double: {
                const auto& lists = slot.template as<std::vector<std::vector<double>>>();
                for (const auto& numbers : lists) {
                    for (double number : numbers) check_finite(number);
                }
                return store(out, lists);
            }
            case argument_entity_instance: {
                const auto& held = slot.template as<express::base>();
                impl::check_stored_nesting(holder, held);
                impl::encode_stored_reference(out.bytes, map(held, out));
                return true;
            }
            case argument_aggregate_of_entity_instance: {
                const auto& held = slot.template as<std::vector<express::base>>();
                impl::check_stored_nesting(holder, held);
                impl::encode_stored_references(out.bytes, map(held, out));
                return true;
            }
            case argument_aggregate_of_aggregate_of_entity_instance: {
                const auto& held = slot.template as<std::vector<std::vector<express::base>>>();
                impl::check_stored_nesting(holder, held);
                std::vector<std::vector<stored_reference>> lists;
                lists.reserve(held.size());
                for (const auto& inner : held) lists.push_back(map(inner, out));
                impl::encode_stored_reference_lists(out.bytes, lists);
                return true;
            }
            default:
                // References that were never resolved: the database has no
                // form for them.
                throw exception("Bulk copy cannot store attribute " + std::to_string(index) +
                                " of " + holder.declaration().name() + " #" +
                                std::to_string(holder.id()) + " (" + argument_type_to_string(kind) +
                                ")");
        }
    }

    template <typename T>
    static bool store(stored_value& out, const T& value) {
        impl::encode_stored_value(out.bytes, value);
        return true;
    }

    // The stored reference of a held instance: an entity instance under its
    // own id (it must be one of the source's), a type instance as a new one
    // with its value.
    stored_reference map(const express::base& held, stored_value& holder_value) {
        const std::shared_ptr<instance_data> record = record_of(held);
        if (record->declaration().as_entity() != nullptr) {
            const std::uint32_t id = record->id();
            if (!std::binary_search(ids_.begin(), ids_.end(), id))
                throw exception("Instance #" + std::to_string(id) + " not found");
            holder_value.referenced.push_back(id);
            return {true, id};
        }
        // Numbered before the type instances its own value holds.
        const std::uint32_t number = ++last_type_number_;
        stored_value inner;
        const bool has_value = encode(held, *record, 0, inner);
        tables_.put_type_instance(number, declaration_index(record->declaration()),
                                  has_value ? &inner.bytes : nullptr);
        return {false, number};
    }

    std::vector<stored_reference> map(const std::vector<express::base>& held,
                                      stored_value& holder_value) {
        std::vector<stored_reference> references;
        references.reserve(held.size());
        for (const express::base& h : held) references.push_back(map(h, holder_value));
        return references;
    }

    korvane::logger& log_;
    impl::bulk_model_tables tables_;
    const std::vector<express::base>& sources_;
    // The ids of sources_, ascending.
    std::vector<std::uint32_t> ids_;
    const declaration* ifcroot_;
    std::uint32_t last_type_number_ = 0;
    stored_value value_;
    bool refused_non_finite_ = false;
};

}  // namespace

namespace impl {

bool rocks_db_file_storage::accepts_model_copy() const {
    return database_ != nullptr && !read_only_ && !holds_instances();
}

void rocks_db_file_storage::copy_model(const std::vector<express::base>& sources,
                                       const declaration* global_id_root) {
    // What was written before (the header) is made durable before the
    // files are added.
    rocksdb::FlushOptions flush;
    flush.wait = true;
    const rocksdb::Status flushed = database_->Flush(flush);
    if (!flushed.ok()) throw exception(flushed.ToString());
    model_bulk_copy(*this, sources, global_id_root).run();
}

}  // namespace impl
}  // namespace korvane
