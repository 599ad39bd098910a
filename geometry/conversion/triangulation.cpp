/*
 * Builds mesh data for one element: vertices scaled back to model units, triangles or polygon
 * loops, edges, normals, and per-face item and material ids. With welding on, addVertex gives
 * identical vertices of the same item and material one shared index within a phase. resetWelds
 * starts a new phase without reusing indices.
 */
#include "korvane/geometry/conversion/triangulation.h"

#include <algorithm>
#include <cmath>

#include "geometry/conversion/unit_conversion.h"

namespace korvane::geom {

triangulation::triangulation(const geom::settings& settings_value, const std::string& entity,
                             const std::string& id)
    : representation(settings_value, entity, id), rebase_offset_{0.0, 0.0, 0.0} {}

triangulation::triangulation(const geom::settings& settings_value, const std::string& entity,
                             const std::string& id, const std::vector<double>& verts,
                             const std::vector<int>& faces, const std::vector<int>& edges,
                             const std::vector<double>& normals, const std::vector<double>& uvs,
                             const std::vector<int>& material_ids,
                             const std::vector<std::shared_ptr<taxonomy::style>>& materials,
                             const std::vector<int>& item_ids,
                             const std::vector<int>& edges_item_ids)
    : representation(settings_value, entity, id),
      verts_(verts),
      faces_(faces),
      edges_(edges),
      normals_(normals),
      uvs_(uvs),
      material_ids_(material_ids),
      materials_(materials),
      item_ids_(item_ids),
      edges_item_ids_(edges_item_ids),
      rebase_offset_{0.0, 0.0, 0.0} {}

triangulation::~triangulation() = default;

// The caller owns the returned object.
triangulation* triangulation::empty(const geom::settings& settings_value) {
    return new triangulation(settings_value, std::string(), std::string());
}

// Returns the vertex's index into verts_, which holds three numbers per vertex.
int triangulation::addVertex(int item_id, int material_index, double x, double y, double z) {
    // Dividing by a scale of 1 (no conversion) changes nothing.
    const double scale = back_conversion_unit_scale(settings());
    x /= scale;
    y /= scale;
    z /= scale;
    const auto append = [&] { verts_.insert(verts_.end(), {x, y, z}); };
    if (!settings().weld_vertices.value_or(geom::settings::defaults::weld_vertices)) {
        const int index = static_cast<int>(verts_.size() / 3);
        append();
        return index;
    }
    // Every vertex of the phase so far, welded or not, takes one index.
    const int index = static_cast<int>(weld_map_.size() + unwelded_in_phase_ + weld_total_);
    if (std::isnan(x) || std::isnan(y) || std::isnan(z)) {
        // NaN would break the map's ordering; such a vertex is never welded.
        ++unwelded_in_phase_;
        append();
        return index;
    }
    // The key is built from the item, the material and the position.
    const auto [position, inserted] =
        weld_map_.emplace(weld_key(item_id, material_index, x, y, z), index);
    // A duplicate returns the earlier index and appends nothing; the map does not grow, so the
    // next new vertex takes the index computed here.
    if (!inserted) return position->second;
    append();
    return index;
}

void triangulation::addNormal(double x, double y, double z) {
    normals_.insert(normals_.end(), {x, y, z});
}

// Each face adds one item id and one material id, keeping those lists in step with the faces.
void triangulation::addFace(int item_id, int material_index, int a, int b, int c) {
    faces_.insert(faces_.end(), {a, b, c});
    item_ids_.push_back(item_id);
    material_ids_.push_back(material_index);
}

void triangulation::addFace(int item_id, int material_index, const std::vector<int>& loop) {
    polyhedral_faces_without_holes_.push_back(loop);
    item_ids_.push_back(item_id);
    material_ids_.push_back(material_index);
}

void triangulation::addFace(int item_id, int material_index,
                            const std::vector<std::vector<int>>& loops) {
    polyhedral_faces_with_holes_.push_back(loops);
    item_ids_.push_back(item_id);
    material_ids_.push_back(material_index);
}

// material_ids_ gets one entry for each face and each edge added here, in call order; registerEdge
// adds none.
void triangulation::addEdge(int item_id, int material_index, int a, int b) {
    edges_.insert(edges_.end(), {a, b});
    material_ids_.push_back(material_index);
    edges_item_ids_.push_back(item_id);
}

void triangulation::registerEdge(int item_id, int a, int b) {
    edges_.insert(edges_.end(), {a, b});
    edges_item_ids_.push_back(item_id);
}

// The pair is ordered so both directions count as one edge: (5,2) and (2,5) both raise
// counts[(2,5)].
void triangulation::registerEdgeCount(int a, int b, std::map<std::pair<int, int>, int>& counts) {
    ++counts[std::make_pair(std::min(a, b), std::max(a, b))];
}

// The indices handed out so far are folded into weld_total_, so the next phase continues after
// them and cannot weld to earlier vertices.
void triangulation::resetWelds() {
    weld_total_ += weld_map_.size() + unwelded_in_phase_;
    weld_map_.clear();
    unwelded_in_phase_ = 0;
}

}  // namespace korvane::geom
