#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/kinds.h"
#include "korvane/parse/instance.h"

// The base of the geometry vocabulary shared by the library, mapping plugins
// and kernel plugins: `item`, `geom_item` and `implicit_item`.
//
// Items are heap objects held through std::shared_ptr. They are built and
// filled in on one thread and only read once they are shared; the identity
// counter is the one piece of shared state, and the cached hash may be filled
// by several readers at once (both compute the same value).

namespace korvane::geom::taxonomy {

struct matrix4;
struct style;

// Every item has a kind, an identity, a cached structural hash, the model
// instance it was made from and an optional orientation.
//
// Identity: every constructor but copy and move takes the next value of
// `counter_`; copies (by constructor, assignment or clone_) keep the identity
// and the cached hash of their source. Collections are the exception: their
// copies start on a fresh base (collections.h).
//
// Hash: `hash` computes `calc_hash` once and caches it; 0 means "not computed
// yet", so a computed 0 is reported (and cached) as 1. Members changed after
// the first `hash` do not change the cached value.
struct KORVANE_GEOMETRY_API item {
    // The count of items made so far (wraps at 2^32); zero when the library
    // is loaded.
    static std::atomic<unsigned int> counter_;

    std::uint32_t identity_;
    // Relaxed atomic: two readers may fill it at once with the same value.
    mutable std::atomic<std::size_t> hash_;
    // The model instance the item was made from; empty when none.
    express::base instance;
    // False: the item is used reversed. Unset counts as true.
    std::optional<bool> orientation;

    explicit item(const express::base& instance = express::base());
    item(const item& other);
    item(item&& other) noexcept;
    item& operator=(const item& other);
    item& operator=(item&& other) noexcept;

    // A new heap copy of the same class; the caller owns it.
    virtual item* clone_() const = 0;
    virtual kinds kind() const = 0;
    // An indented text dump for diagnostics, one part per line (each ended
    // with std::endl): `indent` spaces and the kind name first, held items
    // further in by 4, absent members left out; numbers in the stream's own
    // format. By default the first line alone.
    virtual void print(std::ostream& out, int indent) const;
    // Reverses the item's direction; items without a direction throw
    // topology_error ("Generic topology error").
    virtual void reverse();
    // The structural hash, computed afresh.
    virtual std::size_t calc_hash() const = 0;
    // The structural hash, computed once and cached. Never overridden.
    virtual std::size_t hash() const;
    virtual ~item();

    std::uint32_t identity() const { return identity_; }
};

// An item that may carry a surface style and a placement. A null placement
// means none (the identity).
struct KORVANE_GEOMETRY_API geom_item : item {
    std::shared_ptr<style> surface_style;
    std::shared_ptr<matrix4> matrix;

    explicit geom_item(const express::base& instance = express::base());
    geom_item(const express::base& instance, std::shared_ptr<matrix4> placement);
    explicit geom_item(std::shared_ptr<matrix4> placement);
    // Copies share the style and the placement.
    geom_item(const geom_item&) = default;
    geom_item(geom_item&&) = default;
    geom_item& operator=(const geom_item&) = default;
    geom_item& operator=(geom_item&&) = default;
    ~geom_item() override;
};

// Marks items defined by functions rather than explicit geometry (the
// function items); adds nothing to `geom_item`.
struct KORVANE_GEOMETRY_API implicit_item : geom_item {
    explicit implicit_item(const express::base& instance = express::base());
    implicit_item(const express::base& instance, std::shared_ptr<matrix4> placement);
    explicit implicit_item(std::shared_ptr<matrix4> placement);
    implicit_item(const implicit_item&) = default;
    implicit_item(implicit_item&&) = default;
    implicit_item& operator=(const implicit_item&) = default;
    implicit_item& operator=(implicit_item&&) = default;
    ~implicit_item() override;
};

}  // namespace korvane::geom::taxonomy
