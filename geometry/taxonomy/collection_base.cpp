#include <algorithm>
#include <ostream>

#include "geometry/taxonomy/hashing.h"
#include "geometry/taxonomy/print_layout.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/placement.h"

namespace korvane::geom::taxonomy {

template <class T>
collection_base<T>::collection_base() = default;

// A fresh item base: the copy is a new item that holds the same children.
template <class T>
collection_base<T>::collection_base(const collection_base& other)
    : geom_item(), children(other.children) {}

// A move is a copy too, so it allocates and may throw.
template <class T>
collection_base<T>::collection_base(collection_base&& other)  // NOLINT(performance-noexcept-*)
    : collection_base(static_cast<const collection_base&>(other)) {}  // NOLINT(performance-move-*)

template <class T>
collection_base<T>& collection_base<T>::operator=(const collection_base& other) {
    geom_item::operator=(other);
    children = other.children;
    return *this;
}

template <class T>
collection_base<T>& collection_base<T>::operator=(  // NOLINT(performance-noexcept-*)
    collection_base&& other) {
    return *this = static_cast<const collection_base&>(other);
}

template <class T>
collection_base<T>::~collection_base() = default;

// The kind name, the placement unless it is the identity, the children and
// the class's own part, each further in.
template <class T>
void collection_base<T>::print(std::ostream& out, int indent) const {
    using printing::nested_indent;
    printing::indented(out, indent) << kind_to_string(kind()) << std::endl;
    if (matrix && !matrix->is_identity()) matrix->print(out, indent + nested_indent);
    for (const auto& child : children) printing::print_member(out, child, indent + nested_indent);
    print_impl(out, indent + nested_indent);
}

template <class T>
void collection_base<T>::reverse() {
    std::reverse(children.begin(), children.end());
    for (const auto& child : children) {
        if (!child) throw topology_error();
        child->reverse();
    }
}

template <class T>
void collection_base<T>::print_impl(std::ostream&, int) const {}

template <class T>
std::uint32_t collection_base<T>::hash_elements() const {
    std::uint64_t seed = 0;
    for (const auto& child : children) {
        seed = hashing::hash_combine(seed, child ? child->hash() : 0);
    }
    return static_cast<std::uint32_t>(seed);
}

template struct collection_base<geom_item>;
template struct collection_base<edge>;
template struct collection_base<loop>;
template struct collection_base<face>;
template struct collection_base<shell>;

}  // namespace korvane::geom::taxonomy
