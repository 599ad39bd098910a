/*
 * Turns the parenthesised parameter list of one instance into attribute values on a stack of
 * frames: a parameter-list frame fills one slot per declared parameter, an aggregate frame feeds
 * an aggregate_builder, and a skipped frame only counts parentheses. open_parenthesis and
 * take_pending_name push frames, close_frame pops one and hands its value to the frame below, and
 * typed values become storage records. Inverses noted on the way are cut back when the value
 * holding them is dropped and registered once the outermost list closes; take_result closes
 * whatever is still open.
 */
#include "parse/document/reader/values/attribute_builder.h"

#include <memory>
#include <utility>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/parameter_type.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/nesting_limit.h"
#include "parse/model/variant_array_impl.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

attribute_builder::attribute_builder(in_memory_file_storage& storage,
                                     std::optional<std::uint32_t> instance_name,
                                     const declaration* decl, const entity* inverse_entity)
    : storage_(storage),
      logger_(&storage.logger),
      instance_name_(instance_name),
      inverse_entity_(inverse_entity) {
    // The root frame has no parent slot, marked -1, and counts as the first level; it is not a
    // typed value, so typed_values_open_ stays unchanged.
    push_parameter_frame(decl, -1);
    levels_ = 1;
}

// Frames

void attribute_builder::open_level(std::size_t offset) {
    // The count includes the root, so at most max_nesting_levels lists can be open at once; offset
    // places the error in the input.
    if (levels_ >= max_nesting_levels) throw nesting_too_deep(offset);
    ++levels_;
}

void attribute_builder::push_parameter_frame(const korvane::declaration* decl,
                                             std::int32_t index_in_parent) {
    frame& f = frames_.emplace_back();
    // The mark is the number of inverses noted before this frame opened; cutting back to it
    // forgets exactly what was noted inside.
    f.inverse_mark = inverses_.size();
    f.kind = frame_kind::parameter_list;
    f.declaration = decl;
    f.parameters.emplace(decl);
    f.parameter_count = f.parameters->count();
    f.values.emplace(f.parameter_count, storage_.attribute_chunks);
    f.index_in_parent = index_in_parent;
    // Every parameter-list frame above the root is a typed value.
    if (frames_.size() > 1) ++typed_values_open_;
}

void attribute_builder::push_aggregate_frame(const aggregation_type* aggregation,
                                             std::int32_t attribute_index) {
    frame& f = frames_.emplace_back();
    f.inverse_mark = inverses_.size();
    f.kind = frame_kind::aggregate;
    f.aggregation = aggregation;
    // The builder draws its number and reference buffers from the storage's shared scratch.
    f.aggregate.emplace(*logger_, &storage_.list_scratch());
    f.attribute_index = attribute_index;
}

void attribute_builder::push_skipped_frame() {
    frame& f = frames_.emplace_back();
    f.inverse_mark = inverses_.size();
    // Depth 1 stands for the parenthesis that opened the skipped value; nested ones raise it.
    f.depth = 1;
}

std::int32_t attribute_builder::attribute_index_of(const frame& f) {
    switch (f.kind) {
        case frame_kind::aggregate:
            return f.attribute_index;
        case frame_kind::parameter_list:
            // A typed value answers with the slot it fills in its parent, so a reference inside it
            // is filed under the enclosing attribute; the root answers with its current slot.
            return f.index_in_parent != -1 ? f.index_in_parent : static_cast<std::int32_t>(f.index);
        default:
            return -1;
    }
}

// A typed-value name makes the token after it open the value's own list,
// whatever that token is.
bool attribute_builder::take_pending_name(std::size_t offset) {
    if (!pending_name_) return false;
    pending_name_ = false;
    open_level(offset);
    // An unknown name gets a skipped frame so its list is still consumed up to its closing
    // parenthesis.
    if (pending_known_) {
        push_parameter_frame(pending_declaration_, pending_index_);
    } else {
        push_skipped_frame();
    }
    return true;
}

void attribute_builder::open_parenthesis(std::size_t offset) {
    open_level(offset);
    frame& top = frames_.back();
    switch (top.kind) {
        case frame_kind::skipped:
            ++top.depth;
            return;
        case frame_kind::aggregate:
            // An inner aggregate takes the element type of the outer one and writes to the same
            // attribute.
            push_aggregate_frame(element_aggregation_of(top.aggregation), top.attribute_index);
            return;
        case frame_kind::parameter_list:
            ++top.values_seen;
            // A value beyond the declared parameters is read and discarded.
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
    --levels_;
    frame& top = frames_.back();
    switch (top.kind) {
        case frame_kind::skipped:
            // The skipped frame leaves only when its own opening parenthesis is matched.
            if (--top.depth == 0) frames_.pop_back();
            return true;
        case frame_kind::aggregate:
            close_aggregate_frame();
            return true;
        case frame_kind::parameter_list:
            break;
    }
    check_attribute_count(top.declaration, instance_name_, top.parameter_count, top.values_seen,
                          *logger_);
    // Everything needed afterwards is taken out of the frame before pop_back destroys it.
    attribute_array values = std::move(*top.values);
    const korvane::declaration* decl = top.declaration;
    const std::size_t mark = top.inverse_mark;
    frames_.pop_back();
    if (frames_.empty()) {
        result_ = std::move(values);
        finished_ = true;
        // Inverses are registered only when the outermost list really closed, not after the early
        // end that take_result reports.
        if (!input_ended_) register_inverses();
        return false;
    }
    --typed_values_open_;
    close_typed_value(decl, std::move(values), mark);
    return true;
}

// A typed value becomes a record of its own, owned by the storage and
// referred to from the attribute or aggregate it was written in.
void attribute_builder::close_typed_value(const korvane::declaration* decl,
                                          attribute_array&& values, std::size_t inverse_mark) {
    // Only an entity record takes the instance name; any other typed value, or one read without an
    // instance name, gets id 0.
    const unsigned id = decl->as_entity() != nullptr && instance_name_ ? *instance_name_ : 0;
    auto record = storage_.make_read_record(decl, id, std::move(values));
    storage_.keep_typed_value(record);
    express::base handle(record);
    frame& enclosing = frames_.back();
    if (enclosing.kind == frame_kind::parameter_list) {
        // In a parameter list the handle fills the current slot; in an aggregate it is appended as
        // a reference.
        enclosing.values->set(enclosing.index, std::move(handle));
    } else if (!enclosing.aggregate->append(reference_value(std::move(handle)))) {
        // A refused handle takes the inverses noted inside the typed value with it.
        drop_inverses_since(inverse_mark);
    }
}

void attribute_builder::close_aggregate_frame() {
    frame& top = frames_.back();
    const aggregate_builder::shape shape = top.aggregate->close(top.aggregation);
    // The builder is moved out because popping the frame destroys it.
    aggregate_builder aggregate = std::move(*top.aggregate);
    const std::size_t mark = top.inverse_mark;
    frames_.pop_back();
    frame& enclosing = frames_.back();
    const bool kept = enclosing.kind == frame_kind::parameter_list
                          ? store_aggregate(enclosing, aggregate, shape)
                          : nest_aggregate(enclosing, aggregate, shape);
    // A value that was not kept must leave no noted inverses behind.
    if (!kept) drop_inverses_since(mark);
}

bool attribute_builder::store_aggregate(frame& target, aggregate_builder& aggregate,
                                        aggregate_builder::shape shape) {
    attribute_array& values = *target.values;
    switch (shape) {
        case aggregate_builder::shape::nothing:
            return false;
        case aggregate_builder::shape::empty_aggregate:
            values.set(target.index, korvane::empty_aggregate{});
            return true;
        case aggregate_builder::shape::aggregate_of_empty_aggregate:
            values.set(target.index, korvane::empty_aggregate_of_aggregate{});
            return true;
        case aggregate_builder::shape::list:
            break;
    }
    // Lists of numbers and references were built in reused buffers: the
    // attribute keeps an exact-size copy.
    aggregate_scratch& scratch = storage_.list_scratch();
    chunk_arena& chunks = storage_.attribute_chunks;
    auto& list = aggregate.value();
    switch (list.index()) {
        case 1:
            values.set(target.index, scratch.settle(std::get<1>(list)), chunks);
            return true;
        case 2:
            values.set(target.index, scratch.settle(std::get<2>(list)), chunks);
            return true;
        case 3:
            // Strings and binaries never used pooled buffers, so they move over unchanged.
            values.set(target.index, std::move(std::get<3>(list)), chunks);
            return true;
        case 4:
            values.set(target.index, std::move(std::get<4>(list)), chunks);
            return true;
        case 5:
            // Reference lists are not stored directly but as unresolved values of this instance.
            return set_unresolved(target, scratch.settle(std::get<5>(list)));
        case 6:
            values.set(target.index, scratch.settle(std::get<6>(list)), chunks);
            return true;
        case 7:
            values.set(target.index, scratch.settle(std::get<7>(list)), chunks);
            return true;
        case 8:
            return set_unresolved(target, scratch.settle(std::get<8>(list)));
        default:
            return false;
    }
}

// An inner aggregate goes into its enclosing one; storage holds at most two
// levels of lists, and no lists of lists of strings or binaries.
bool attribute_builder::nest_aggregate(frame& target, aggregate_builder& aggregate,
                                       aggregate_builder::shape shape) {
    aggregate_builder& outer = *target.aggregate;
    switch (shape) {
        case aggregate_builder::shape::nothing:
            return false;
        case aggregate_builder::shape::empty_aggregate:
            // An inner "()" of no known kind becomes an empty inner list of the outer aggregate.
            outer.push_empty_nested();
            return true;
        case aggregate_builder::shape::aggregate_of_empty_aggregate:
            // An inner "(())" would be a third level of lists.
            outer.append_unsupported(argument_aggregate_of_empty_aggregate);
            return false;
        case aggregate_builder::shape::list:
            break;
    }
    auto& list = aggregate.value();
    switch (list.index()) {
        case 1:
            return outer.append_nested(std::move(std::get<1>(list)));
        case 2:
            return outer.append_nested(std::move(std::get<2>(list)));
        case 5:
            return outer.append_nested(std::move(std::get<5>(list)));
        // Lists of strings or binaries have no nested form in storage, and a list of lists would
        // add a third level; each is refused with UNS031.
        case 3:
            outer.append_unsupported(argument_aggregate_of_string);
            return false;
        case 4:
            outer.append_unsupported(argument_aggregate_of_binary);
            return false;
        case 6:
            outer.append_unsupported(argument_aggregate_of_aggregate_of_int);
            return false;
        case 7:
            outer.append_unsupported(argument_aggregate_of_aggregate_of_double);
            return false;
        case 8:
            outer.append_unsupported(argument_aggregate_of_aggregate_of_entity_instance);
            return false;
        default:
            return false;
    }
}

attribute_array attribute_builder::take_result() {
    // True only if input ended before the outermost list closed, which keeps close_frame from
    // registering inverses.
    input_ended_ = !finished_;
    while (!finished_) close_frame();
    attribute_array result = std::move(*result_);
    result_.reset();
    return result;
}

// A reference value of an instance is kept in its slot for the caller to
// resolve, or in the storage's reference list. Without an instance name
// (header entities) there is nothing to resolve it for.
template <typename V>
bool attribute_builder::set_unresolved(frame& target, V&& value) {
    // Without an instance name the value is refused, and the caller drops its noted inverses.
    if (!instance_name_) return false;
    if (storage_.in_place_resolution) {
        if constexpr (std::is_same_v<std::decay_t<V>, reference_value>) {
            // A single reference keeps a name as a name; otherwise the reference_value must hold a
            // handle.
            if (const auto* name = std::get_if<instance_reference>(&value)) {
                target.values->set(target.index, *name);
            } else {
                target.values->set(target.index, std::get<express::base>(value));
            }
        } else {
            target.values->set(target.index, std::forward<V>(value), storage_.attribute_chunks);
        }
        return true;
    }
    // With neither in-place resolution nor a reference list, the value cannot be kept; otherwise
    // it is queued under the instance name and attribute index.
    if (storage_.references == nullptr) return false;
    const mutable_attribute_value attribute{*instance_name_,
                                            static_cast<std::uint8_t>(attribute_index_of(target))};
    storage_.references->emplace_back(attribute, std::forward<V>(value));
    return true;
}

template KORVANE_INTERNAL_API bool attribute_builder::set_unresolved(frame&, reference_value&&);

void attribute_builder::note_inverse(std::uint32_t referenced, std::int32_t attribute_index) {
    // Reading for a document, the document files the inverses itself, as the
    // references resolve.
    if (inverse_entity_ == nullptr || !instance_name_ || storage_.file != nullptr) return;
    // Notes stay in reading order, which lets a frame's mark cut off exactly its own.
    inverses_.push_back({referenced, attribute_index});
}

void attribute_builder::drop_inverses_since(std::size_t mark) {
    if (mark < inverses_.size()) inverses_.resize(mark);
}

void attribute_builder::register_inverses() {
    for (const noted_inverse& noted : inverses_) {
        // Each noted inverse is filed under this instance and inverse_entity_, and the list is
        // then emptied so none is filed twice.
        storage_.register_inverse(*instance_name_, *inverse_entity_,
                                  static_cast<std::int32_t>(noted.referenced),
                                  noted.attribute_index);
    }
    inverses_.clear();
}

}  // namespace korvane::impl
