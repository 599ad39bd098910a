/*
 * Gives each collection class its copy, its kind tag and its hash. Each calc_hash starts a chain
 * from the class's own kind and folds in the combined hash of the children, so equal children
 * under different kinds feed different inputs; loop, face, shell and loft then fold in their own
 * members as well.
 */
#include "korvane/geometry/taxonomy/collections.h"

#include "geometry/taxonomy/hash_chain.h"
#include "korvane/geometry/taxonomy/function_items.h"

namespace korvane::geom::taxonomy {

item* collection::clone_() const { return new collection(*this); }
kinds collection::kind() const { return kinds::collection; }
std::size_t collection::calc_hash() const {
    return hash_chain(kinds::collection).fold(hash_elements()).value();
}

item* loop::clone_() const { return new loop(*this); }
kinds loop::kind() const { return kinds::loop; }
std::size_t loop::calc_hash() const {
    // Both flags are folded after the children, so loops with the same children but a different
    // external or closed flag give different inputs to the hash.
    return hash_chain(kinds::loop)
        .fold(hash_elements())
        .fold_flag(external)
        .fold_flag(closed)
        .value();
}

item* face::clone_() const { return new face(*this); }
kinds face::kind() const { return kinds::face; }
std::size_t face::calc_hash() const {
    // The face's basis is folded in after its children.
    return hash_chain(kinds::face).fold(hash_elements()).fold_hash(basis).value();
}

item* shell::clone_() const { return new shell(*this); }
kinds shell::kind() const { return kinds::shell; }
std::size_t shell::calc_hash() const {
    return hash_chain(kinds::shell).fold(hash_elements()).fold_flag(closed).value();
}

item* solid::clone_() const { return new solid(*this); }
kinds solid::kind() const { return kinds::solid; }
std::size_t solid::calc_hash() const {
    return hash_chain(kinds::solid).fold(hash_elements()).value();
}

item* loft::clone_() const { return new loft(*this); }
kinds loft::kind() const { return kinds::loft; }
std::size_t loft::calc_hash() const {
    return hash_chain(kinds::loft).fold(hash_elements()).fold_hash(axis).value();
}

}  // namespace korvane::geom::taxonomy
