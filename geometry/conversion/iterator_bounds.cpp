// compute_bounds: the axis-aligned box of the model, exactly from the
// elements' meshes or roughly from the placements of the products.

#include <limits>
#include <stdexcept>
#include <vector>

#include "geometry/conversion/element_coordinates.h"
#include "korvane/geometry/conversion/converter.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/geometry/taxonomy/upgrades.h"

namespace korvane::geom {

namespace {

// Widens a box by points; a point with a coordinate that is not finite is
// passed over.
class box {
  public:
    box() {
        const double infinity = std::numeric_limits<double>::infinity();
        lower_.setConstant(infinity);
        upper_.setConstant(-infinity);
    }

    void widen(const Eigen::Vector3d& p) {
        if (!p.allFinite()) return;
        for (int axis = 0; axis < 3; ++axis) {
            if (p[axis] < lower_[axis]) lower_[axis] = p[axis];
            if (p[axis] > upper_[axis]) upper_[axis] = p[axis];
        }
    }

    void store(taxonomy::point3& lower, taxonomy::point3& upper) const {
        lower.components() = lower_;
        upper.components() = upper_;
    }

  private:
    Eigen::Vector3d lower_;
    Eigen::Vector3d upper_;
};

void widen_by_mesh(box& bounds, const element& e) {
    const auto* mesh = dynamic_cast<const triangulation_element*>(&e);
    if (!mesh || !mesh->geometry) return;
    const Eigen::Matrix4d& m = impl::mesh_placement(e);
    const std::vector<double>& verts = mesh->geometry->verts();
    for (std::size_t i = 0; i + 2 < verts.size(); i += 3) {
        bounds.widen((m * Eigen::Vector4d(verts[i], verts[i + 1], verts[i + 2], 1.0)).head<3>());
    }
}

}  // namespace

void iterator::compute_bounds(bool with_geometry) {
    box bounds;
    bounds.store(bounds_lower_, bounds_upper_);
    if (with_geometry) {
        // The state first, as for any walk; then the meshes, which are what
        // is measured: any other output has none.
        validate_iterator_state();
        const auto output = iterator_settings_.iterator_output;
        if (output && *output != settings_detail::TRIANGULATED) {
            throw std::logic_error("Exact bounds need triangulated elements");
        }
        while (true) {
            widen_by_mesh(bounds, *get());
            bounds.store(bounds_lower_, bounds_upper_);
            next();
            if (exhausted_) break;
        }
        return;
    }
    abstract_mapping& mapping = *main_converter_->mapping();
    std::vector<geometry_conversion_task> listed;
    mapping.get_representation_tasks(filter_list_, listed);
    for (const geometry_conversion_task& task : listed) {
        for (const express::base& product : task.products) {
            const auto placed =
                taxonomy::upgrade_or_throw<taxonomy::geom_item>(mapping.map_instance(product));
            bounds.widen(placed->matrix ? placed->matrix->translation_part()
                                        : Eigen::Vector3d::Zero());
        }
    }
    bounds.store(bounds_lower_, bounds_upper_);
}

}  // namespace korvane::geom
