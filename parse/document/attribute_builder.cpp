/*
 * Builds the attribute values of one instance from a parenthesised token stream, using a stack of
 * frames. The constructor opens a parameter-list frame for the declaration. Each open parenthesis
 * pushes one of three frames: an aggregate frame, a nested parameter list after a typed-value
 * name, or a skipped frame for a value with no slot. Each close pops the top frame and hands its
 * finished value to the frame below. Closing the bottom parameter list stores the result and sets
 * the finished flag; take_result closes any frames still open and then takes that result.
 * Reference values go through set_unresolved, which keeps them in their slot or queues them in the
 * storage's reference list, keyed by instance name and attribute index.
 */
#include "parse/document/attribute_builder.h"

#include <memory>
#include <utility>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/parameter_type.h"
#include "parse/document/in_memory_file_storage.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

// instance_name is absent for entities without a name, such as header entities; inverse_entity may
// be null, and then no inverse is registered.
attribute_builder::attribute_builder(in_memory_file_storage& storage,
                                     std::optional<std::uint32_t> instance_name,
                                     const declaration* decl, const entity* inverse_entity)
    : storage_(storage),
      logger_(&storage.logger),
      instance_name_(instance_name),
      inverse_entity_(inverse_entity) {
    // The bottom frame gets parent index -1, so attribute_index_of falls back to its own current
    // slot, and close_frame knows to finish the builder when it is popped.
    push_parameter_frame(decl, -1);
}

// Frames

void attribute_builder::push_parameter_frame(const korvane::declaration* decl,
                                             std::int32_t index_in_parent) {
    frame& f = frames_.emplace_back();
    f.kind = frame_kind::parameter_list;
    f.declaration = decl;
    // The slots are sized by the declaration's parameter count, so a value past that count has no
    // slot and is skipped, not stored.
    f.parameters.emplace(decl);
    f.parameter_count = f.parameters->count();
    f.values.emplace(f.parameter_count);
    f.index_in_parent = index_in_parent;
}

void attribute_builder::push_aggregate_frame(const aggregation_type* aggregation,
                                             std::int32_t attribute_index) {
    frame& f = frames_.emplace_back();
    f.kind = frame_kind::aggregate;
    f.aggregation = aggregation;
    // Each aggregate frame owns its own builder, which logs on the storage's logger;
    // close_aggregate_frame moves it out before popping.
    f.aggregate.emplace(*logger_);
    f.attribute_index = attribute_index;
}

void attribute_builder::push_skipped_frame() {
    frame& f = frames_.emplace_back();
    // The depth counts parentheses still open inside a skipped value, starting at one for the
    // parenthesis that opened it; the frame pops when the depth returns to zero.
    f.depth = 1;
}

std::int32_t attribute_builder::attribute_index_of(const frame& f) {
    switch (f.kind) {
        case frame_kind::aggregate:
            return f.attribute_index;
        case frame_kind::parameter_list:
            // A nested typed value reports the slot it fills in its parent, not its own inner
            // slot. For example, a typed value opened at parent slot 2 yields 2 whatever inner
            // index it is at, while the bottom frame at slot 3 yields 3.
            return f.index_in_parent != -1 ? f.index_in_parent : static_cast<std::int32_t>(f.index);
        default:
            return -1;
    }
}

// A typed-value name makes the token after it open the value's own list,
// whatever that token is.
bool attribute_builder::take_pending_name() {
    if (!pending_name_) return false;
    pending_name_ = false;
    // An unknown typed-value name still consumes its list, in a skipped frame, so the parentheses
    // stay balanced.
    if (pending_known_) {
        push_parameter_frame(pending_declaration_, pending_index_);
    } else {
        push_skipped_frame();
    }
    return true;
}

void attribute_builder::open_parenthesis() {
    frame& top = frames_.back();
    switch (top.kind) {
        case frame_kind::skipped:
            // Nested parentheses inside a skipped value are only counted, never parsed.
            ++top.depth;
            return;
        case frame_kind::aggregate:
            // A list inside a list takes the element aggregation of the enclosing one and keeps
            // the same attribute index.
            push_aggregate_frame(element_aggregation_of(top.aggregation), top.attribute_index);
            return;
        case frame_kind::parameter_list:
            // values_seen counts the value even when it is skipped, so check_attribute_count sees
            // every value that was written.
            ++top.values_seen;
            if (top.index >= top.parameter_count) {
                push_skipped_frame();
            } else {
                push_aggregate_frame(
                    aggregation_of(value_parameter_type(*top.parameters, top.index)),
                    attribute_index_of(top));
            }
            return;
    }
}

bool attribute_builder::close_frame() {
    frame& top = frames_.back();
    switch (top.kind) {
        case frame_kind::skipped:
            // This returns true, like the aggregate case, because only closing the bottom
            // parameter list ends the builder.
            if (--top.depth == 0) frames_.pop_back();
            return true;
        case frame_kind::aggregate:
            close_aggregate_frame();
            return true;
        case frame_kind::parameter_list:
            break;
    }
    // The count is checked before the frame is popped, because top refers to it.
    check_attribute_count(top.declaration, instance_name_, top.parameter_count, top.values_seen,
                          *logger_);
    attribute_array values = std::move(*top.values);
    const korvane::declaration* decl = top.declaration;
    frames_.pop_back();
    // Returning false tells the caller that the instance's own list has closed and no frame is
    // left.
    if (frames_.empty()) {
        result_ = std::move(values);
        finished_ = true;
        return false;
    }
    // Any other parameter list was a typed value inside another frame, so it becomes a record of
    // its own.
    close_typed_value(decl, std::move(values));
    return true;
}

// A typed value becomes a record of its own, owned by the storage and
// referred to from the attribute or aggregate it was written in.
void attribute_builder::close_typed_value(const korvane::declaration* decl,
                                          attribute_array&& values) {
    // The record takes the instance name as its id only for an entity declaration with a name;
    // otherwise the id is 0.
    const unsigned id = decl->as_entity() != nullptr && instance_name_ ? *instance_name_ : 0;
    auto record = std::make_shared<instance_data>(storage_.file, decl, id, std::move(values));
    // The storage keeps the record alive; only a handle to it goes into the enclosing slot or
    // aggregate.
    storage_.instances.push_back(record);
    express::base handle(record);
    frame& enclosing = frames_.back();
    if (enclosing.kind == frame_kind::parameter_list) {
        enclosing.values->set(enclosing.index, std::move(handle));
    } else {
        enclosing.aggregate->append(reference_value(std::move(handle)));
    }
}

void attribute_builder::close_aggregate_frame() {
    frame& top = frames_.back();
    // The shape is taken before the builder is moved out and the frame is popped, since top is
    // invalid afterwards.
    const aggregate_builder::shape shape = top.aggregate->close(top.aggregation);
    aggregate_builder aggregate = std::move(*top.aggregate);
    frames_.pop_back();
    frame& enclosing = frames_.back();
    if (enclosing.kind == frame_kind::parameter_list) {
        // A parameter list receives the finished list in its current slot, and an aggregate
        // receives it as an inner list.
        store_aggregate(enclosing, aggregate, shape);
    } else {
        nest_aggregate(enclosing, aggregate, shape);
    }
}

void attribute_builder::store_aggregate(frame& target, aggregate_builder& aggregate,
                                        aggregate_builder::shape shape) {
    attribute_array& values = *target.values;
    switch (shape) {
        // shape::nothing leaves the slot untouched.
        case aggregate_builder::shape::nothing:
            return;
        case aggregate_builder::shape::empty_aggregate:
            values.set(target.index, korvane::empty_aggregate{});
            return;
        case aggregate_builder::shape::aggregate_of_empty_aggregate:
            values.set(target.index, korvane::empty_aggregate_of_aggregate{});
            return;
        case aggregate_builder::shape::list:
            break;
    }
    auto& list = aggregate.value();
    // The variant alternatives are stored as they stand, except 5 and 8, which go to
    // set_unresolved like single references so their handling follows the storage's mode.
    switch (list.index()) {
        case 1:
            values.set(target.index, std::move(std::get<1>(list)));
            return;
        case 2:
            values.set(target.index, std::move(std::get<2>(list)));
            return;
        case 3:
            values.set(target.index, std::move(std::get<3>(list)));
            return;
        case 4:
            values.set(target.index, std::move(std::get<4>(list)));
            return;
        case 5:
            set_unresolved(target, std::move(std::get<5>(list)));
            return;
        case 6:
            values.set(target.index, std::move(std::get<6>(list)));
            return;
        case 7:
            values.set(target.index, std::move(std::get<7>(list)));
            return;
        case 8:
            set_unresolved(target, std::move(std::get<8>(list)));
            return;
        default:
            return;
    }
}

// An inner aggregate goes into its enclosing one; storage holds at most two
// levels of lists, and no lists of lists of strings or binaries.
void attribute_builder::nest_aggregate(frame& target, aggregate_builder& aggregate,
                                       aggregate_builder::shape shape) {
    aggregate_builder& outer = *target.aggregate;
    switch (shape) {
        case aggregate_builder::shape::nothing:
            return;
        case aggregate_builder::shape::empty_aggregate:
            // An empty inner list is pushed as an empty nested list, while an inner list of empty
            // lists would be three levels deep and is marked unsupported.
            outer.push_empty_nested();
            return;
        case aggregate_builder::shape::aggregate_of_empty_aggregate:
            outer.append_unsupported(argument_aggregate_of_empty_aggregate);
            return;
        case aggregate_builder::shape::list:
            break;
    }
    auto& list = aggregate.value();
    // Only alternatives 1, 2 and 5 nest. Deeper lists, and lists of strings or binaries, are
    // recorded as unsupported with their argument kind.
    switch (list.index()) {
        case 1:
            outer.append_nested(std::move(std::get<1>(list)));
            return;
        case 2:
            outer.append_nested(std::move(std::get<2>(list)));
            return;
        case 5:
            outer.append_nested(std::move(std::get<5>(list)));
            return;
        case 3:
            outer.append_unsupported(argument_aggregate_of_string);
            return;
        case 4:
            outer.append_unsupported(argument_aggregate_of_binary);
            return;
        case 6:
            outer.append_unsupported(argument_aggregate_of_aggregate_of_int);
            return;
        case 7:
            outer.append_unsupported(argument_aggregate_of_aggregate_of_double);
            return;
        case 8:
            outer.append_unsupported(argument_aggregate_of_aggregate_of_entity_instance);
            return;
        default:
            return;
    }
}

// This can be called with frames still open: each is closed in turn as if its closing parenthesis
// had been read, until the bottom frame sets the result.
attribute_array attribute_builder::take_result() {
    while (!finished_) close_frame();
    attribute_array result = std::move(*result_);
    result_.reset();
    return result;
}

// A reference value of an instance is kept in its slot for the caller to
// resolve, or in the storage's reference list. Without an instance name
// (header entities) there is nothing to resolve it for.
template <typename V>
void attribute_builder::set_unresolved(frame& target, V&& value) {
    // Without an instance name, the value is dropped.
    if (!instance_name_) return;
    if (storage_.in_place_resolution) {
        // A reference_value holds either an instance name, still to be resolved, or a handle; the
        // slot takes whichever it is.
        if constexpr (std::is_same_v<std::decay_t<V>, reference_value>) {
            if (const auto* name = std::get_if<instance_reference>(&value)) {
                target.values->set(target.index, *name);
            } else {
                target.values->set(target.index, std::get<express::base>(value));
            }
        } else {
            target.values->set(target.index, std::forward<V>(value));
        }
        return;
    }
    // When not resolving in place and with no reference list, the value is dropped.
    if (storage_.references == nullptr) return;
    // The key pairs the instance name with the attribute index from attribute_index_of, so a
    // reference inside a typed value is keyed by the outer slot.
    const mutable_attribute_value attribute{*instance_name_,
                                            static_cast<std::uint8_t>(attribute_index_of(target))};
    storage_.references->emplace_back(attribute, std::forward<V>(value));
}

// This does nothing without an inverse entity or an instance name; the referenced name is passed
// on as a signed integer.
void attribute_builder::register_reference(std::uint32_t referenced, std::int32_t attribute_index) {
    if (inverse_entity_ == nullptr || !instance_name_) return;
    storage_.register_inverse(*instance_name_, *inverse_entity_,
                              static_cast<std::int32_t>(referenced), attribute_index);
}

// A single reference follows the same path as lists of references.
void attribute_builder::store_reference(frame& target, reference_value&& reference) {
    set_unresolved(target, std::move(reference));
}

}  // namespace korvane::impl
