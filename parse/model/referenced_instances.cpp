/*
 * Walks the entity-instance handles held in one instance's attributes and hands each, with the
 * position of the attribute that holds it, to a callback. for_each_referenced_instance locks the
 * weak record, parses it if it was lazily indexed, and then takes one of two paths.
 * visit_in_memory reads the record's own attribute array slot by slot by tag, without copying
 * lists. visit_stored reads through the record's typed reads when a storage keeps the values. Both
 * paths share visit_list and visit_lists to flatten one or two levels of aggregates, and both pass
 * every other kind of value over.
 */
#include "parse/model/referenced_instances.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/instance_data.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

namespace {

using handle_list = std::vector<express::base>;
using handle_lists = std::vector<handle_list>;

// The number of positions to walk: the entity's attribute count, or 1 for the single value of a
// type instance.
std::size_t attribute_count_of(const instance_data& record) {
    if (const entity* type = record.declaration().as_entity()) return type->attribute_count();
    return 1;
}

void visit_list(const handle_list& list, int index,
                const std::function<void(const express::base&, int)>& visit) {
    // Every element gets the same index: the position of the attribute that holds the list, not
    // the element's place within it.
    for (const express::base& held : list) visit(held, index);
}

void visit_lists(const handle_lists& lists, int index,
                 const std::function<void(const express::base&, int)>& visit) {
    for (const handle_list& list : lists) visit_list(list, index, visit);
}

// Straight from the attribute array, without copying lists.
void visit_in_memory(const attribute_array& values, std::size_t count,
                     const std::function<void(const express::base&, int)>& visit) {
    // Clamping to the array's size stops the walk at the array's end when it is shorter than the
    // declared count; for example, a count of 5 and a size of 3 visits positions 0 to 2 only.
    const std::size_t n = std::min(count, values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int index = static_cast<int>(i);
        // One tag comparison per slot picks the kind held; slots with any other tag, such as
        // numbers, strings or unset values, fall through all three branches and are skipped.
        const std::uint8_t tag = values.tag(i);
        if (tag == attribute_array::tag_of<express::base>()) {
            visit(values.ref<express::base>(i), index);
        } else if (tag == attribute_array::tag_of<handle_list>()) {
            visit_list(values.ref<handle_list>(i), index, visit);
        } else if (tag == attribute_array::tag_of<handle_lists>()) {
            visit_lists(values.ref<handle_lists>(i), index, visit);
        }
    }
}

// Through the typed reads, for records whose values a database holds.
void visit_stored(const instance_data& record, std::size_t count,
                  const std::function<void(const express::base&, int)>& visit) {
    // There is no clamp on this path: every position below the count is read through the record.
    for (std::size_t i = 0; i < count; ++i) {
        const int index = static_cast<int>(i);
        const attribute_value value = record.get_attribute_value(i);
        switch (value.type()) {
            case argument_entity_instance:
                visit(static_cast<express::base>(value), index);
                break;
            case argument_aggregate_of_entity_instance:
                // The conversion to handle_list yields a list object of its own, which is then
                // walked; the in-memory path instead walks the stored list through a reference.
                visit_list(static_cast<handle_list>(value), index, visit);
                break;
            case argument_aggregate_of_aggregate_of_entity_instance:
                visit_lists(static_cast<handle_lists>(value), index, visit);
                break;
            default:
                break;
        }
    }
}

}  // namespace

void for_each_referenced_instance(const express::base& instance,
                                  const std::function<void(const express::base&, int)>& visit) {
    // Holding the locked pointer keeps the record alive for the whole walk, including while the
    // callbacks run.
    const std::shared_ptr<instance_data> record = instance.data_weak().lock();
    if (record == nullptr) throw std::runtime_error("Trying to access deleted instance reference");
    // Parsing comes first so that the attribute count and the array read below are those of the
    // parsed record.
    record->ensure_loaded();
    const std::size_t count = attribute_count_of(*record);
    // A record with its own array takes the in-memory path; a null array means a storage keeps the
    // values.
    if (const attribute_array* values = record->attributes()) {
        visit_in_memory(*values, count, visit);
    } else {
        visit_stored(*record, count, visit);
    }
}

}  // namespace korvane::impl
