/*
 * Checks that an element's placements stay finite and, for meshes, that its placed vertices do
 * too. For a triangulated element, each mesh is measured once per distinct pointer. Its finiteness
 * and largest magnitude are cached, so consecutive elements sharing one mesh skip the rescan.
 * Placed coordinates are then bounded from that magnitude, and the vertices are walked only when
 * the bound overflows. For a native element, each conversion result's placement is checked, along
 * with its product with the element's placement.
 */
#include "geometry/conversion/element_coordinates.h"

#include <memory>
#include <vector>

#include "korvane/geometry/conversion/representation.h"
#include "korvane/geometry/conversion/triangulation.h"
#include "korvane/geometry/taxonomy/eigen_base.h"

namespace korvane::geom::impl {

namespace {

bool finite_placement(const std::shared_ptr<taxonomy::matrix4>& placement) {
    // A missing placement counts as finite.
    return !placement || placement->ccomponents().allFinite();
}

bool finite_placements(const geom::transformation& t) {
    return finite_placement(t.matrix) && finite_placement(t.unit_converted_matrix);
}

Eigen::Vector3d placed(const Eigen::Matrix4d& m, const double* vertex) {
    return (m * Eigen::Vector4d(vertex[0], vertex[1], vertex[2], 1.0)).head<3>();
}

// Whether every vertex stays finite once placed by `m` (finite itself),
// when no coordinate is larger than `largest` in magnitude.
bool finite_when_placed(const Eigen::Matrix4d& m, double largest,
                        const std::vector<double>& verts) {
    // A bound of every placed coordinate: finite, so are they all, which
    // spares a pass over the vertices.
    const Eigen::Vector3d bound =
        m.topLeftCorner<3, 3>().cwiseAbs() * Eigen::Vector3d::Constant(largest) +
        m.topRightCorner<3, 1>().cwiseAbs();
    // With largest 1e308 and a rotation entry of 2, the bound overflows to infinity. The placed
    // vertices may still be finite, so the exact pass below decides.
    if (bound.allFinite()) return true;
    // The test i + 2 < size never reads a trailing partial triple.
    for (std::size_t i = 0; i + 2 < verts.size(); i += 3) {
        if (!placed(m, &verts[i]).allFinite()) return false;
    }
    return true;
}

}  // namespace

const Eigen::Matrix4d& mesh_placement(const element& e) {
    const geom::transformation& t = e.transformation;
    // The unit-converted copy exists only when the scale differs from 1, so it is used whenever
    // present.
    if (t.unit_converted_matrix) return t.unit_converted_matrix->ccomponents();
    if (t.matrix) return t.matrix->ccomponents();
    return taxonomy::identity_matrix4();
}

bool element_coordinates::finite(const element& e) {
    if (!finite_placements(e.transformation)) return false;
    if (const auto* mesh = dynamic_cast<const triangulation_element*>(&e))
        return finite_mesh(*mesh);
    if (const auto* native = dynamic_cast<const native_element*>(&e)) return finite_shapes(*native);
    return true;
}

bool element_coordinates::finite_mesh(const triangulation_element& e) {
    if (!e.geometry) return true;
    const std::vector<double>& verts = e.geometry->verts();
    // Only a mesh at a different address from the last one is measured; elements sharing a mesh
    // reuse the cached results.
    if (e.geometry.get() != measured_) {
        measured_ = e.geometry.get();
        const Eigen::Map<const Eigen::ArrayXd> coordinates(verts.data(),
                                                           static_cast<Eigen::Index>(verts.size()));
        measured_finite_ = coordinates.allFinite();
        // An empty mesh gets largest magnitude 0, because maxCoeff needs at least one coefficient.
        largest_ = coordinates.size() == 0 ? 0.0 : coordinates.abs().maxCoeff();
    }
    return measured_finite_ && finite_when_placed(mesh_placement(e), largest_, verts);
}

bool element_coordinates::finite_shapes(const native_element& e) const {
    if (!e.geometry) return true;
    // Uses the placement as made, not the unit-converted copy.
    const Eigen::Matrix4d& m = e.transformation.matrix ? e.transformation.matrix->ccomponents()
                                                       : taxonomy::identity_matrix4();
    for (const conversion_result& result : e.geometry->shapes()) {
        const std::shared_ptr<taxonomy::matrix4> placement = result.placement();
        if (!placement) continue;
        const Eigen::Matrix4d& p = placement->ccomponents();
        // The result's own placement and its product with the element's placement are both
        // checked, because finite factors can multiply into infinity.
        if (!p.allFinite() || !(m * p).allFinite()) return false;
    }
    return true;
}

}  // namespace korvane::geom::impl
