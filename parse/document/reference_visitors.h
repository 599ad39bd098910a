#pragma once

// The shared pieces behind the document's walks over references: the
// reference visitor (every instance held in an instance's attributes, with
// the attribute position), the traversal visitor with its context (behind
// korvane::traverse), and the collection of the instances of an entity and
// its subtypes (behind file::instances_by_type and the unit look-up).
//
// References are found the same way everywhere: attributes in position
// order (an entity's attribute count with its supertypes', 1 for a type
// instance), an ENTITY INSTANCE value yields its handle, an AGGREGATE OF
// ENTITY INSTANCE its elements in order, an AGGREGATE OF AGGREGATE OF ENTITY
// INSTANCE the elements of each inner list in turn; every other kind yields
// nothing. Handles are yielded as stored, references to type instances
// included.
//
// Thread-safety: as the document's, one thread at a time.

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/instance.h"
#include "plugin/internal_export.h"

namespace korvane {
class entity;
class file;
}  // namespace korvane

namespace korvane::impl {

using reference_callback = std::function<void(const express::base&, int)>;

// Calls the callback with every reference of `value` (when given, alone,
// reported with `attribute_index`) or else of every attribute of
// `instance`. An empty callback throws std::bad_function_call at the first
// reference; an instance that is gone throws the deleted-instance error.
struct KORVANE_INTERNAL_API reference_visitor {
    std::optional<attribute_value> value;
    int attribute_index = 0;
    express::base instance;

    void operator()(const reference_callback& callback) const;
};

// Calls `visit` with every reference held in one value.
KORVANE_INTERNAL_API void for_each_reference_in_value(const attribute_value& value,
                                                      int attribute_index,
                                                      const reference_callback& visit);

// What a traversal has found so far, and how deep it may go.
class KORVANE_INTERNAL_API traversal_context {
  public:
    // `by_level`: keep one list per level (traverse_breadth_first) instead
    // of one flat list (traverse).
    traversal_context(int max_level, bool by_level) : max_level_(max_level), by_level_(by_level) {}

    // The traversal step of an instance found at `level`: false when it was
    // found before; otherwise it is recorded and listed, and true.
    bool record(const express::base& instance, int found_level);
    // Whether the references of an instance at `found_level` are followed.
    bool follows(int found_level) const { return found_level < max_level_ || max_level_ <= 0; }
    // The instances listed, levels in increasing order.
    std::vector<express::base> result() &&;

    // The level of the instances found from the visitor now applied.
    int level = 0;

  private:
    // Ordered by the instance's shared-ownership record, so handles that
    // have expired still compare.
    std::set<express::base> visited_;
    std::vector<std::vector<express::base>> levels_;
    int max_level_;
    bool by_level_;
};

// Runs the traversal step on every reference of `value` (when given) or of
// `instance`, at the context's level, following each new instance's own
// references before the next one is taken while the level allows: a
// depth-first pre-order walk. The walk keeps its own stack, so long chains
// of references do not exhaust the thread's stack.
struct KORVANE_INTERNAL_API traverse_visitor {
    std::optional<attribute_value> value;
    express::base instance;

    void operator()(traversal_context& context) const;
};

// Appends the instances of `type` (exact type, storage order) and then,
// depth first in subtype-list order, those of every subtype. No storage:
// std::runtime_error "Storage not initialized".
KORVANE_INTERNAL_API void collect_instances_by_type(const entity& type,
                                                    const korvane::file& document,
                                                    std::vector<express::base>& result);

}  // namespace korvane::impl
