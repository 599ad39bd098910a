#pragma once

#include <Eigen/Core>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/eigen_base.h"
#include "korvane/geometry/taxonomy/item.h"

namespace korvane::geom::taxonomy {

// A placement: a 4x4 homogeneous matrix (column-major; columns x axis, y axis,
// z axis, origin), or no value, which stands for the identity and is the
// cheap normal case. A null placement pointer on a `geom_item` means the
// same.
struct KORVANE_GEOMETRY_API matrix4 : item, eigen_base<Eigen::Matrix4d> {
    // How the value came about: 0 no value (identity), 1 built from axes,
    // 4 given as a whole matrix.
    int form = 0;

    matrix4();
    // Keeps the value as given, an identity included (form 4).
    explicit matrix4(const Eigen::Matrix4d& value);
    // From an origin, a z axis and an x reference direction (form 1): the z
    // axis normalised, the x axis the reference made perpendicular to it.
    // An identity result keeps no value (form 0).
    matrix4(const Eigen::Vector3d& origin, const Eigen::Vector3d& z_axis,
            const Eigen::Vector3d& x_reference);
    // The same with the x reference (1, 0, 0), or (0, 0, 1) when z is
    // (nearly) parallel to it.
    matrix4(const Eigen::Vector3d& origin, const Eigen::Vector3d& z_axis);
    matrix4(const matrix4&) = default;
    matrix4(matrix4&&) = default;
    matrix4& operator=(const matrix4&) = default;
    matrix4& operator=(matrix4&&) = default;
    ~matrix4() override;

    // No value, or a value within 1e-12 of the identity (diagonal relative,
    // elsewhere absolute).
    bool is_identity() const;
    // The origin: the top of column 3, or (0, 0, 0) without value.
    Eigen::Vector3d translation_part() const;
    // diag(s, s, s, 1) * value: scales rotation and translation.
    void pre_multiply_scale(double s);
    // value * diag(s, s, s, 1): scales the axes only.
    void post_multiply_scale(double s);

    item* clone_() const override;
    kinds kind() const override;
    void print(std::ostream& out, int indent) const override;
    std::size_t calc_hash() const override;

  private:
    void init(const Eigen::Vector3d& origin, const Eigen::Vector3d& z_axis,
              const Eigen::Vector3d& x_reference);
};

}  // namespace korvane::geom::taxonomy
