/*
 * Colours and styles as items: each clones by copying itself, reports its kind and hashes through
 * a chain seeded by that kind. A colour hashes only its three components. A style keeps
 * specularity and transparency as NaN while unset, answers which colour to draw with, and hashes
 * its name, its three colours and both numbers in a fixed order.
 */
#include "korvane/geometry/taxonomy/style.h"

#include <cmath>
#include <limits>

#include "geometry/taxonomy/hash_chain.h"

namespace korvane::geom::taxonomy {

colour::colour() = default;

colour::colour(double r, double g, double b) : eigen_base(Eigen::Vector3d(r, g, b)) {}

colour::~colour() = default;

item* colour::clone_() const { return new colour(*this); }

kinds colour::kind() const { return kinds::colour; }

std::size_t colour::calc_hash() const {
    return hash_chain(kinds::colour).fold(hash_components()).value();
}

style::style() : style(std::string()) {}

style::style(const std::string& name_value)
    : name(name_value),
      specularity(std::numeric_limits<double>::quiet_NaN()),
      transparency(std::numeric_limits<double>::quiet_NaN()) {}

style::~style() = default;

// The surface colour wins only when the flag is set and the surface colour itself tests true;
// otherwise the diffuse colour is returned.
const colour& style::get_color() const {
    return use_surface_colour && surface_colour ? surface_colour : diffuse;
}

bool style::has_specularity() const { return !std::isnan(specularity); }

bool style::has_transparency() const { return !std::isnan(transparency); }

// Equality looks at `instance` alone, so two styles with the same name and colours but different
// instances compare unequal.
bool style::operator==(const style& other) const { return instance == other.instance; }

item* style::clone_() const { return new style(*this); }

kinds style::kind() const { return kinds::style; }

std::size_t style::calc_hash() const {
    return hash_chain(kinds::style)
        .fold(hashing::fnv1a(name))
        .fold(diffuse.hash())
        .fold(surface_colour.hash())
        .fold(specular.hash())
        .fold_double(specularity)
        .fold_double(transparency)
        .value();
}

}  // namespace korvane::geom::taxonomy
