#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include <Eigen/Core>

#include "korvane/geometry/export.h"

namespace korvane::geom::taxonomy {

// The values that stand for "no value": the identity placement and the zero
// vector. Built once on first use (thread-safe), read-only afterwards.
KORVANE_GEOMETRY_API const Eigen::Matrix4d& identity_matrix4();
KORVANE_GEOMETRY_API const Eigen::Vector3d& zero_vector3();

// Holds one Eigen value on the heap, or none. An empty holder reads as the
// zero vector (T = Vector3d) or the identity matrix (T = Matrix4d) and costs
// one null pointer. Instantiated for those two types only, inside the
// library.
template <class T>
struct KORVANE_GEOMETRY_API eigen_base {
    std::unique_ptr<T> components_;

    eigen_base() = default;
    explicit eigen_base(const T& value);
    // Copies take their own heap copy of the value, or none; moves take the
    // value over and leave the source without one.
    eigen_base(const eigen_base& other);
    eigen_base& operator=(const eigen_base& other);
    eigen_base(eigen_base&& other) noexcept = default;
    eigen_base& operator=(eigen_base&& other) noexcept = default;
    virtual ~eigen_base();

    // The value, first made from the default when none is held.
    T& components();
    // The value, or the default when none is held; never allocates.
    const T& ccomponents() const;
    explicit operator bool() const { return static_cast<bool>(components_); }

    // A 32-bit hash of the value: the FNV-1a of each coefficient (storage
    // order) folded into a seed fixed per type; the seed alone without value.
    std::uint32_t hash_components() const;

    // One line: `indent` spaces, `name`, then each coefficient in storage
    // order after a space; the name alone when no value is held.
    void print_impl(std::ostream& out, const std::string& name, int indent) const;
};

// The attribute must sit on these declarations: the Eigen types are hidden
// in the library's own build, which would otherwise hide the instantiations.
extern template struct KORVANE_GEOMETRY_API eigen_base<Eigen::Vector3d>;
extern template struct KORVANE_GEOMETRY_API eigen_base<Eigen::Matrix4d>;

}  // namespace korvane::geom::taxonomy
