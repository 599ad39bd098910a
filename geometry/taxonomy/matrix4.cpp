#include <cmath>

#include <Eigen/Geometry>

#include "geometry/taxonomy/hash_chain.h"
#include "geometry/taxonomy/vector_math.h"
#include "korvane/geometry/taxonomy/placement.h"

namespace korvane::geom::taxonomy {

namespace {

// Below this squared length of z x (1, 0, 0) the z axis counts as parallel to
// the default x reference, which then becomes (0, 0, 1).
constexpr double parallel_to_x_tolerance = 1e-7;
// Relative on the diagonal, absolute elsewhere.
constexpr double identity_tolerance = 1e-12;

Eigen::Vector3d default_x_reference(const Eigen::Vector3d& z_axis) {
    Eigen::Vector3d x = Eigen::Vector3d::UnitX();
    if (z_axis.cross(x).squaredNorm() >= parallel_to_x_tolerance) return x;
    // The test reads the axis as given, so any short axis falls below it. A
    // short axis along z keeps (1, 0, 0): (0, 0, 1) would be parallel to it
    // and leave the placement without x and y axes.
    const Eigen::Vector3d z = Eigen::Vector3d::UnitZ();
    return stable_normalized(z_axis).cross(z).squaredNorm() < parallel_to_x_tolerance ? x : z;
}

}  // namespace

matrix4::matrix4() = default;

matrix4::matrix4(const Eigen::Matrix4d& value) : eigen_base(value), form(4) {}

matrix4::matrix4(const Eigen::Vector3d& origin, const Eigen::Vector3d& z_axis,
                 const Eigen::Vector3d& x_reference)
    : form(1) {
    init(origin, z_axis, x_reference);
}

matrix4::matrix4(const Eigen::Vector3d& origin, const Eigen::Vector3d& z_axis)
    : matrix4(origin, z_axis, default_x_reference(z_axis)) {}

matrix4::~matrix4() = default;

void matrix4::init(const Eigen::Vector3d& origin, const Eigen::Vector3d& z_axis,
                   const Eigen::Vector3d& x_reference) {
    const Eigen::Vector3d z = stable_normalized(z_axis);
    const Eigen::Vector3d y = stable_normalized(z.cross(x_reference));
    const Eigen::Vector3d x = y.cross(z);
    Eigen::Matrix4d value;
    value << x, y, z, origin, 0.0, 0.0, 0.0, 1.0;
    components_ = std::make_unique<Eigen::Matrix4d>(value);
    if (is_identity()) {
        components_.reset();
        form = 0;
    }
}

bool matrix4::is_identity() const {
    if (!components_) return true;
    const Eigen::Matrix4d& m = *components_;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const double a = m(row, column);
            const bool close =
                row == column ? std::abs(a - 1.0) <= std::min(std::abs(a), 1.0) * identity_tolerance
                              : std::abs(a) <= identity_tolerance;
            if (!close) return false;
        }
    }
    return true;
}

Eigen::Vector3d matrix4::translation_part() const {
    return components_ ? Eigen::Vector3d(components_->block<3, 1>(0, 3)) : Eigen::Vector3d::Zero();
}

void matrix4::pre_multiply_scale(double s) { components().topRows<3>() *= s; }

void matrix4::post_multiply_scale(double s) { components().leftCols<3>() *= s; }

item* matrix4::clone_() const { return new matrix4(*this); }

kinds matrix4::kind() const { return kinds::matrix4; }

std::size_t matrix4::calc_hash() const {
    return hash_chain(kinds::matrix4).fold(hash_components()).value();
}

}  // namespace korvane::geom::taxonomy
