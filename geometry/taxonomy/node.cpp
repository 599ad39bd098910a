/*
 * The node kind's item operations: copying clone, its kind tag, printing nothing, and a hash from
 * the kind alone.
 */
#include "korvane/geometry/taxonomy/node.h"

#include "geometry/taxonomy/hash_chain.h"

namespace korvane::geom::taxonomy {

item* node::clone_() const { return new node(*this); }
kinds node::kind() const { return kinds::node; }
void node::print(std::ostream&, int) const {}
std::size_t node::calc_hash() const { return hash_chain(kinds::node).value(); }

}  // namespace korvane::geom::taxonomy
