/*
 * Holds a Vector3d or a Matrix4d behind a pointer that may be empty. Reads of an empty one give
 * the shared zero vector or identity matrix without allocating, while components() allocates a
 * copy of that fallback before handing out a writable reference. Copies are deep, hashing seeds
 * each type differently, and printing writes the coefficients in storage order. The two explicit
 * instantiations at the end are the only types the template is built for.
 */
#include "korvane/geometry/taxonomy/eigen_base.h"

#include <ostream>

#include "geometry/taxonomy/hashing.h"
#include "geometry/taxonomy/print_layout.h"

namespace korvane::geom::taxonomy {

const Eigen::Matrix4d& identity_matrix4() {
    // One function-local static shared by every empty matrix read; it is built on first use.
    static const Eigen::Matrix4d value = Eigen::Matrix4d::Identity();
    return value;
}

const Eigen::Vector3d& zero_vector3() {
    static const Eigen::Vector3d value = Eigen::Vector3d::Zero();
    return value;
}

namespace {

template <class T>
struct value_traits;

template <>
struct value_traits<Eigen::Vector3d> {
    // Each type has its own seed, so the two types hash apart even before any coefficient is
    // folded.
    static constexpr std::uint64_t hash_seed = 0xc380e764e5d27b97ull;
    static const Eigen::Vector3d& fallback() { return zero_vector3(); }
};

template <>
struct value_traits<Eigen::Matrix4d> {
    static constexpr std::uint64_t hash_seed = 0x549ca299041219a6ull;
    static const Eigen::Matrix4d& fallback() { return identity_matrix4(); }
};

}  // namespace

template <class T>
eigen_base<T>::eigen_base(const T& value) : components_(std::make_unique<T>(value)) {}

template <class T>
eigen_base<T>::eigen_base(const eigen_base& other)
    : components_(other.components_ ? std::make_unique<T>(*other.components_) : nullptr) {}

template <class T>
eigen_base<T>& eigen_base<T>::operator=(const eigen_base& other) {
    // Without this guard, the in-place copy would be harmless, but the else branch could reset the
    // pointer before reading it.
    if (this == &other) return *this;
    // A value held on both sides is copied in place: points are assigned
    // by the million while shapes are converted, and each allocation costs.
    if (components_ && other.components_) {
        *components_ = *other.components_;
    } else {
        // An empty source leaves this side empty as well, rather than holding the fallback.
        components_ = other.components_ ? std::make_unique<T>(*other.components_) : nullptr;
    }
    return *this;
}

template <class T>
eigen_base<T>::~eigen_base() = default;

template <class T>
T& eigen_base<T>::components() {
    // After this, the value is held even if it still equals the fallback, so hashing and printing
    // change: an empty value hashes to the seed alone and prints only its name.
    if (!components_) components_ = std::make_unique<T>(value_traits<T>::fallback());
    return *components_;
}

template <class T>
const T& eigen_base<T>::ccomponents() const {
    // A const read never allocates; it returns the static fallback when nothing is held.
    return components_ ? *components_ : value_traits<T>::fallback();
}

template <class T>
std::uint32_t eigen_base<T>::hash_components() const {
    std::uint64_t seed = value_traits<T>::hash_seed;
    if (components_) {
        const T& value = *components_;
        for (Eigen::Index i = 0; i < value.size(); ++i) {
            // Coefficients are folded in storage order, so a matrix is hashed column by column.
            seed = hashing::hash_combine(seed, hashing::fnv1a_of_double(value.data()[i]));
        }
    }
    // Only the low 32 bits of the 64-bit chain are kept.
    return static_cast<std::uint32_t>(seed);
}

// The name, then every coefficient in storage order (column-major for the
// matrix) after one space; the name alone when no value is held.
template <class T>
void eigen_base<T>::print_impl(std::ostream& out, const std::string& name, int indent) const {
    printing::indented(out, indent) << name;
    if (components_) {
        const T& value = *components_;
        for (Eigen::Index i = 0; i < value.size(); ++i) out << ' ' << value.data()[i];
    }
    out << std::endl;
}

// The template members are defined in this file, so the two value types are instantiated here for
// other files to link against.
template struct eigen_base<Eigen::Vector3d>;
template struct eigen_base<Eigen::Matrix4d>;

}  // namespace korvane::geom::taxonomy
