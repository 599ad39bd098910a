/*
 * Walks a value about to be stored in a holder, counts nesting levels, and throws once the count
 * passes max_nesting_levels or the walk reaches the holder again. Each entry point starts at level
 * 1 and picks instance, list or lists by the shape of the value. list and lists open one level
 * each and descend to instances. A type instance opens a level and follows its attribute 0 through
 * attribute, which dispatches on the stored kind. Null handles and entity instances end the walk.
 */
#include "parse/model/value_nesting.h"

#include <cstdint>

#include "korvane/parse/argument_type.h"
#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "parse/model/nesting_limit.h"

namespace korvane::impl {

namespace {

using handles = std::vector<express::base>;

// Holds only a reference to the holder, so it must not outlive the holder passed in.
class nesting_walk {
  public:
    explicit nesting_walk(const express::base& holder) : holder_(holder) {}

    // A level opened where `levels` are open.
    static void open(std::uint32_t levels) {
        // Called before descending, so the walk throws before it reads anything below the limit.
        if (levels > max_nesting_levels) throw_value_nesting_too_deep();
    }

    // An instance met where `levels` are open.
    void instance(const express::base& value, std::uint32_t levels) const {
        // Only type instances are followed; a null handle or an entity instance adds no level.
        if (!value || value.declaration().as_entity() != nullptr) return;
        // Reaching the holder again through type instances would be a cycle, which is reported
        // with the same error as nesting that is too deep.
        if (value == holder_) throw_value_nesting_too_deep();
        // Written inline: its attribute list, and the one value a type
        // instance holds.
        open(levels + 1);
        // Only attribute 0 is read, the one value a type instance holds.
        attribute(value.get_attribute_value(0), levels + 1);
    }

    void list(const handles& values, std::uint32_t levels) const {
        // Stored straight into the holder (level 1), a list opens level 2, and its instances are
        // checked with 2 levels open.
        open(levels + 1);
        for (const express::base& value : values) instance(value, levels + 1);
    }

    void lists(const std::vector<handles>& values, std::uint32_t levels) const {
        open(levels + 1);
        for (const handles& inner : values) list(inner, levels + 1);
    }

  private:
    void attribute(const attribute_value& value, std::uint32_t levels) const {
        // Each aggregate kind opens as many levels as it nests lists: one for a flat list, two for
        // a list of lists.
        switch (value.type()) {
            case argument_entity_instance:
                instance(static_cast<express::base>(value), levels);
                return;
            case argument_aggregate_of_entity_instance:
                list(static_cast<handles>(value), levels);
                return;
            case argument_aggregate_of_aggregate_of_entity_instance:
                lists(static_cast<std::vector<handles>>(value), levels);
                return;
            case argument_empty_aggregate:
            case argument_aggregate_of_int:
            case argument_aggregate_of_double:
            case argument_aggregate_of_string:
            case argument_aggregate_of_binary:
                open(levels + 1);
                return;
            case argument_aggregate_of_empty_aggregate:
            case argument_aggregate_of_aggregate_of_int:
            case argument_aggregate_of_aggregate_of_double:
                open(levels + 2);
                return;
            // Scalars, strings, enumerations and any other kinds open no level.
            default:
                return;
        }
    }

    const express::base& holder_;
};

// The holder's own attribute list.
constexpr std::uint32_t holder_levels = 1;

}  // namespace

void check_stored_nesting(const express::base& holder, const express::base& value) {
    // Tracing a type instance stored in the holder: instance(value, 1) opens level 2, and if its
    // value is an aggregate of int, level 3 is opened next.
    nesting_walk(holder).instance(value, holder_levels);
}

void check_stored_nesting(const express::base& holder, const std::vector<express::base>& value) {
    nesting_walk(holder).list(value, holder_levels);
}

void check_stored_nesting(const express::base& holder,
                          const std::vector<std::vector<express::base>>& value) {
    nesting_walk(holder).lists(value, holder_levels);
}

}  // namespace korvane::impl
