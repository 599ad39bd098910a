/*
 * Builds a schema_definition from a flat table of declarations, types, attributes, inverses,
 * strings and reference positions. table_builder works in three passes. First it creates every
 * declaration on demand, so supertypes, select members and named types exist before their users,
 * and it tracks a state per declaration to catch definitions made in terms of themselves. Then it
 * sets entity attributes, supertypes first, and finally subtypes and inverses, which look up
 * attributes of other entities. Every index read from the table is range-checked, and any fault
 * throws std::runtime_error naming the table.
 */
#include "schema_builder.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace korvane::schema_tables {

namespace {

// The table's numbering follows the model's enumerations.
static_assert(t_binary - t_binary == simple_type::binary_type &&
              t_string - t_binary == simple_type::string_type &&
              t_real - t_binary == simple_type::real_type);
// The aggregation kind is the form code minus t_array, as the simple type is the form minus
// t_binary, so these asserts keep the table's codes lined up with the model's enumerations.
static_assert(t_array - t_array == aggregation_type::array_type &&
              t_bag - t_array == aggregation_type::bag_type &&
              t_list - t_array == aggregation_type::list_type &&
              t_set - t_array == aggregation_type::set_type);

// Gives up what `owned` holds to the object that now owns it (a schema, a
// declaration or an entity, given the raw pointer just before).
template <class T>
void hand_over(std::unique_ptr<T>& owned) {
    // Call this only after the new owner has taken get(); called earlier, the object would have no
    // owner if the hand-over then threw.
    static_cast<void>(owned.release());
}

// Turns one table into declarations. Declarations are made on demand, so a
// supertype, a select member or the declaration behind a named type exists
// before anything points to it; until the schema_definition takes them they
// are owned here, so a failure part way leaks nothing.
class table_builder {
  public:
    // state_ is sized from owned_, which is ready because members are initialized in declaration
    // order; checked_count rejects a negative count before either vector is sized.
    explicit table_builder(const schema_table& table)
        : table_(table),
          owned_(checked_count(table.declaration_count)),
          state_(owned_.size(), state::absent) {}

    std::unique_ptr<schema_definition> build(const std::string& name) {
        // Pass one: creating declarations in index order still builds any referenced declaration
        // first, through declaration_at.
        for (std::int32_t i = 0; i < table_.declaration_count; ++i) declaration_at(i);
        for (std::int32_t i = 0; i < table_.declaration_count; ++i) {
            // Pass two needs every declaration, because attribute types may name any of them.
            if (record(i).kind == d_entity) set_attributes(i);
        }
        for (std::int32_t i = 0; i < table_.declaration_count; ++i) {
            // Pass three runs after all attributes are set, because an inverse looks up its
            // target's attribute by index.
            if (record(i).kind == d_entity) set_subtypes_and_inverses(i);
        }
        std::vector<const declaration*> declarations;
        declarations.reserve(owned_.size());
        for (const auto& decl : owned_) declarations.push_back(decl.get());
        auto schema = std::make_unique<schema_definition>(name, declarations);
        // Declarations leave owned_ only once the schema exists; if that construction throws,
        // owned_ still deletes them.
        for (auto& decl : owned_) hand_over(decl);
        return schema;
    }

  private:
    // building marks declarations on the current creation path; attributes_set is reached only by
    // entities, in pass two.
    enum class state { absent, building, built, attributes_set };

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(std::string("Invalid schema table ") + table_.name + ": " + what);
    }

    std::size_t checked_count(std::int32_t count) const {
        if (count < 0) fail("negative declaration count");
        return static_cast<std::size_t>(count);
    }

    static bool valid(std::int32_t index, std::int32_t count) {
        return index >= 0 && index < count;
    }

    void check_range(const table_range& range, std::int32_t count, const char* what) const {
        // Written as first > count - range.count to avoid overflowing first + count: with count
        // 10, {first 8, count 3} fails because 8 > 7.
        if (range.count < 0 || range.first < 0 || range.first > count - range.count) {
            fail(std::string(what) + " range outside its table");
        }
    }

    const table_declaration& record(std::int32_t index) const {
        if (!valid(index, table_.declaration_count)) {
            fail("declaration index " + std::to_string(index));
        }
        return table_.declarations[index];
    }

    std::int32_t reference(std::int32_t position) const {
        if (!valid(position, table_.reference_count)) fail("reference position");
        return table_.references[position];
    }

    const char* string_at(std::int32_t position) const {
        if (!valid(position, table_.string_count)) fail("string position");
        return table_.strings[position];
    }

    declaration* declaration_at(std::int32_t index) {
        const table_declaration& rec = record(index);
        auto slot = static_cast<std::size_t>(index);
        // Reaching a declaration that is still being built means it needs itself, such as an
        // entity that is its own supertype, which would otherwise recurse without end.
        if (state_[slot] == state::building) {
            fail(std::string(table_.declaration_names[index]) + " is defined in terms of itself");
        }
        if (state_[slot] == state::absent) {
            state_[slot] = state::building;
            owned_[slot] = make_declaration(index, rec);
            state_[slot] = state::built;
        }
        return owned_[slot].get();
    }

    entity* entity_at(std::int32_t index) {
        if (record(index).kind != d_entity)
            fail("declaration " + std::to_string(index) + " is not an entity");
        // The kind check above is what allows the downcast, since make_declaration makes each
        // d_entity record an entity.
        return static_cast<entity*>(declaration_at(index));
    }

    std::unique_ptr<declaration> make_declaration(std::int32_t index,
                                                  const table_declaration& rec) {
        const std::string name = table_.declaration_names[index];
        switch (rec.kind) {
            case d_type: {
                std::unique_ptr<parameter_type> type = make_type(rec.declared_type);
                auto decl = std::make_unique<type_declaration>(name, index, type.get());
                // The declaration holds the raw pointer; if its construction throws, type still
                // owns the object and frees it.
                hand_over(type);
                return decl;
            }
            case d_select: {
                check_range(rec.members, table_.reference_count, "select member");
                std::vector<const declaration*> members;
                members.reserve(static_cast<std::size_t>(rec.members.count));
                for (std::int32_t i = 0; i < rec.members.count; ++i) {
                    // Members are created through declaration_at, so a member that leads back to
                    // this select fails as self-definition.
                    members.push_back(declaration_at(reference(rec.members.first + i)));
                }
                return std::make_unique<select_type>(name, index, members);
            }
            case d_enumeration: {
                check_range(rec.members, table_.string_count, "enumeration item");
                std::vector<std::string> items;
                items.reserve(static_cast<std::size_t>(rec.members.count));
                for (std::int32_t i = 0; i < rec.members.count; ++i) {
                    items.emplace_back(string_at(rec.members.first + i));
                }
                return std::make_unique<enumeration_type>(name, index, items);
            }
            case d_entity: {
                // A negative index means no supertype; otherwise the supertype is created before
                // its subtype.
                entity* supertype = rec.supertype < 0 ? nullptr : entity_at(rec.supertype);
                return std::make_unique<entity>(name, rec.is_abstract != 0, index, supertype);
            }
        }
        // Reached for a kind outside the four cases; fail never returns, so no return is needed.
        fail("declaration kind of " + name);
    }

    std::unique_ptr<parameter_type> make_type(std::int32_t position) {
        if (!valid(position, table_.type_count)) fail("type position");
        const table_type& rec = table_.types[position];
        if (rec.form == t_named) {
            return std::make_unique<named_type>(declaration_at(rec.reference));
        }
        if (rec.form >= t_binary && rec.form <= t_string) {
            return std::make_unique<simple_type>(
                static_cast<simple_type::data_type>(rec.form - t_binary));
        }
        if (rec.form >= t_array && rec.form <= t_set) {
            // Element types are written before the aggregations that hold them.
            if (rec.reference >= position) fail("aggregation element order");
            // make_type builds a new object on each call, so two users of the same type position
            // get separate objects.
            std::unique_ptr<parameter_type> element = make_type(rec.reference);
            auto aggregate = std::make_unique<aggregation_type>(
                static_cast<aggregation_type::aggregate_type>(rec.form - t_array), rec.bound1,
                rec.bound2, element.get());
            hand_over(element);
            return aggregate;
        }
        fail("type form");
    }

    // Supertypes first: the derived flags span every inherited attribute.
    void set_attributes(std::int32_t index) {
        auto slot = static_cast<std::size_t>(index);
        // A supertype reached from several subtypes is set only once.
        if (state_[slot] == state::attributes_set) return;
        const table_declaration& rec = record(index);
        entity* ent = entity_at(index);
        std::size_t inherited = 0;
        if (rec.supertype >= 0) {
            // This recursion ends, because pass one already rejected supertype cycles.
            set_attributes(rec.supertype);
            // Derived positions count across inherited and own attributes: with 3 inherited and 2
            // own, positions 0 to 4 are valid.
            inherited = ent->supertype()->attribute_count();
        }
        check_range(rec.attributes, table_.attribute_count, "attribute");
        std::vector<std::unique_ptr<attribute>> own;
        own.reserve(static_cast<std::size_t>(rec.attributes.count));
        for (std::int32_t i = 0; i < rec.attributes.count; ++i) {
            // The range check above keeps this index inside the attributes array.
            const table_attribute& attr = table_.attributes[rec.attributes.first + i];
            std::unique_ptr<parameter_type> type = make_type(attr.type);
            own.push_back(
                std::make_unique<attribute>(string_at(attr.name), type.get(), attr.optional != 0));
            hand_over(type);
        }
        std::vector<bool> derived(inherited + own.size(), false);
        check_range(rec.derived, table_.reference_count, "derived position");
        for (std::int32_t i = 0; i < rec.derived.count; ++i) {
            std::int32_t position = reference(rec.derived.first + i);
            // With 5 flags, position 5 or -1 fails instead of writing outside derived.
            if (position < 0 || static_cast<std::size_t>(position) >= derived.size()) {
                fail("derived position of " + ent->name());
            }
            derived[static_cast<std::size_t>(position)] = true;
        }
        std::vector<const attribute*> attributes;
        attributes.reserve(own.size());
        for (const auto& attr : own) attributes.push_back(attr.get());
        // The entity receives only its own attributes, but gets flags for all of them, inherited
        // ones included.
        ent->set_attributes(attributes, derived);
        for (auto& attr : own) hand_over(attr);
        state_[slot] = state::attributes_set;
    }

    void set_subtypes_and_inverses(std::int32_t index) {
        const table_declaration& rec = record(index);
        entity* ent = entity_at(index);
        check_range(rec.subtypes, table_.reference_count, "subtype");
        std::vector<const entity*> subtypes;
        subtypes.reserve(static_cast<std::size_t>(rec.subtypes.count));
        for (std::int32_t i = 0; i < rec.subtypes.count; ++i) {
            // entity_at fails if a listed subtype is not an entity.
            subtypes.push_back(entity_at(reference(rec.subtypes.first + i)));
        }
        ent->set_subtypes(subtypes);

        check_range(rec.inverses, table_.inverse_count, "inverse");
        std::vector<std::unique_ptr<inverse_attribute>> own;
        own.reserve(static_cast<std::size_t>(rec.inverses.count));
        for (std::int32_t i = 0; i < rec.inverses.count; ++i) {
            const table_inverse& inv = table_.inverses[rec.inverses.first + i];
            const entity* target = entity_at(inv.entity);
            // The target's attribute_count is known here, because pass two set the attributes of
            // every entity.
            if (inv.attribute < 0 ||
                static_cast<std::size_t>(inv.attribute) >= target->attribute_count()) {
                fail("inverse attribute position of " + ent->name());
            }
            const attribute* attr =
                target->attribute_by_index(static_cast<std::size_t>(inv.attribute));
            // Any form other than i_bag gives a set.
            auto form =
                inv.form == i_bag ? inverse_attribute::bag_type : inverse_attribute::set_type;
            own.push_back(std::make_unique<inverse_attribute>(string_at(inv.name), form, inv.bound1,
                                                              inv.bound2, target, attr));
        }
        std::vector<const inverse_attribute*> inverses;
        inverses.reserve(own.size());
        for (const auto& inv : own) inverses.push_back(inv.get());
        ent->set_inverse_attributes(inverses);
        for (auto& inv : own) hand_over(inv);
    }

    const schema_table& table_;
    std::vector<std::unique_ptr<declaration>> owned_;
    std::vector<state> state_;
};

}  // namespace

std::unique_ptr<schema_definition> build_schema(const schema_table& table) {
    // Uses the table's own name as the schema name.
    return build_schema(table, table.name);
}

std::unique_ptr<schema_definition> build_schema(const schema_table& table,
                                                const std::string& name) {
    // The builder only lives for this call, so it refers to the table just while the schema is
    // built.
    return table_builder(table).build(name);
}

}  // namespace korvane::schema_tables
