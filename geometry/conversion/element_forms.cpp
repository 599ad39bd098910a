/*
 * Defines the constructors of the element subclasses. native_element and serialized_element pass
 * everything on to element. triangulation_element copies a native element and holds its mesh. When
 * the mesh was re-centred by a non-zero rebase offset, it rebuilds the transformation with a
 * placement that adds the offset back, so the vertices land where they were before the shift.
 */
#include <Eigen/Core>

#include "geometry/conversion/unit_conversion.h"
#include "korvane/geometry/conversion/element.h"

namespace korvane::geom {

namespace {

bool is_rebased(const triangulation& mesh) {
    for (double value : mesh.rebase_offset()) {
        // Any non-zero component counts; an all-zero or empty offset means the mesh was not moved.
        if (value != 0.0) return true;
    }
    return false;
}

// The placement that puts a re-centred mesh back where it was: `placement`
// (identity when null) with the offset, in kernel units and turned by the
// placement's rotation, added to its translation.
std::shared_ptr<taxonomy::matrix4> rebase_compensated(
    const std::shared_ptr<taxonomy::matrix4>& placement, const triangulation& mesh) {
    const Eigen::Matrix4d m = placement ? placement->ccomponents() : taxonomy::identity_matrix4();
    const std::vector<double>& offset = mesh.rebase_offset();
    // at() throws when the offset has fewer than three components. With offset (1,2,3) and scale
    // 2, kernel_offset is (2,4,6).
    const Eigen::Vector3d kernel_offset = back_conversion_unit_scale(mesh.settings()) *
                                          Eigen::Vector3d(offset.at(0), offset.at(1), offset.at(2));
    Eigen::Matrix4d compensated = m;
    // The offset is turned by the placement's 3x3 part so it applies in the placement's frame. An
    // identity placement with kernel offset (2,4,6) gets translation (2,4,6).
    compensated.topRightCorner<3, 1>() += m.topLeftCorner<3, 3>() * kernel_offset;
    return std::make_shared<taxonomy::matrix4>(compensated);
}

}  // namespace

native_element::native_element(const geom::settings& settings_value, int id_value,
                               int parent_id_value, const std::string& name_value,
                               const std::string& type_value, const std::string& guid_value,
                               const std::string& context_value,
                               const std::shared_ptr<taxonomy::matrix4>& placement,
                               const express::entity& product_value)
    : element(settings_value, id_value, parent_id_value, name_value, type_value, guid_value,
              context_value, placement, product_value) {}

native_element::native_element(const element& source) : element(source) {}

native_element::~native_element() = default;

serialized_element::serialized_element(const geom::settings& settings_value, int id_value,
                                       int parent_id_value, const std::string& name_value,
                                       const std::string& type_value, const std::string& guid_value,
                                       const std::string& context_value,
                                       const std::shared_ptr<taxonomy::matrix4>& placement,
                                       const express::entity& product_value)
    : element(settings_value, id_value, parent_id_value, name_value, type_value, guid_value,
              context_value, placement, product_value) {}

serialized_element::serialized_element(const element& source) : element(source) {}

serialized_element::~serialized_element() = default;

triangulation_element::triangulation_element(const native_element& source,
                                             std::shared_ptr<triangulation> mesh)
    : element(source), geometry(std::move(mesh)) {
    // Without a mesh there is nothing that could have been moved.
    if (geometry && is_rebased(*geometry)) {
        // Going through the transformation constructor also remakes unit_converted_matrix from the
        // compensated placement, so both placements include the offset.
        transformation = geom::transformation(transformation.settings,
                                              rebase_compensated(transformation.matrix, *geometry));
    }
}

triangulation_element::~triangulation_element() = default;

}  // namespace korvane::geom
