/*
 * Implements the item base. Each new item takes the next value of a process-wide atomic counter as
 * its identity. Its hash is computed lazily by calc_hash and cached in an atomic, where 0 means
 * not yet computed. Copies and moves carry identity, cached hash, instance and orientation, so
 * they stand for the same item. The geom_item and implicit_item constructors only forward the
 * instance and the optional placement.
 */
#include "korvane/geometry/taxonomy/item.h"

#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/style.h"

namespace korvane::geom::taxonomy {

// Shared by all threads; fetch_add hands out distinct identities until the unsigned counter wraps
// around.
std::atomic<unsigned int> item::counter_{0};

item::item(const express::base& instance_value)
    : identity_(counter_.fetch_add(1)), hash_(0), instance(instance_value) {}

// Copies and moves are the same item: identity and cached hash go along.
item::item(const item& other)
    : identity_(other.identity_),
      hash_(other.hash_.load(std::memory_order_relaxed)),
      instance(other.instance),
      orientation(other.orientation) {}

// NOLINTNEXTLINE(performance-move-constructor-init): a move is a copy, as said above.
item::item(item&& other) noexcept : item(static_cast<const item&>(other)) {}

item& item::operator=(const item& other) {
    identity_ = other.identity_;
    // Assignment overwrites the identity as well, so the target becomes the same item as other.
    hash_.store(other.hash_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    instance = other.instance;
    orientation = other.orientation;
    return *this;
}

item& item::operator=(item&& other) noexcept { return *this = static_cast<const item&>(other); }

item::~item() = default;

// The base item cannot be reversed; reverse throws topology_error unless a subclass overrides it.
void item::reverse() { throw topology_error(); }

std::size_t item::hash() const {
    std::size_t value = hash_.load(std::memory_order_relaxed);
    if (value != 0) return value;
    // Two threads may both find 0 and compute the hash; each stores its own result with no lock.
    value = calc_hash();
    // 0 marks "not computed yet".
    if (value == 0) value = 1;
    hash_.store(value, std::memory_order_relaxed);
    return value;
}

geom_item::geom_item(const express::base& instance_value) : item(instance_value) {}

geom_item::geom_item(const express::base& instance_value, std::shared_ptr<matrix4> placement)
    : item(instance_value), matrix(std::move(placement)) {}

geom_item::geom_item(std::shared_ptr<matrix4> placement) : matrix(std::move(placement)) {}

geom_item::~geom_item() = default;

implicit_item::implicit_item(const express::base& instance_value) : geom_item(instance_value) {}

implicit_item::implicit_item(const express::base& instance_value,
                             std::shared_ptr<matrix4> placement)
    : geom_item(instance_value, std::move(placement)) {}

implicit_item::implicit_item(std::shared_ptr<matrix4> placement)
    : geom_item(std::move(placement)) {}

implicit_item::~implicit_item() = default;

}  // namespace korvane::geom::taxonomy
