#pragma once

// The mesh form of one converted representation: flat buffers of vertices,
// triangles, polygonal faces, edges, normals, texture coordinates and per
// primitive item and material indices. Kernel plugins fill it through the
// builders (addVertex, addFace, addEdge, ...) from their shapes'
// `triangulate_into`; the library never triangulates itself.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/representation.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/style.h"

namespace korvane::geom {

// Buffers (the host-facing output):
//   verts            x, y, z per vertex; vertex i at 3i .. 3i + 2
//   faces            three vertex indices per triangle
//   polyhedral_faces_without_holes   one index loop per polygonal face
//   polyhedral_faces_with_holes      the loops of each polygonal face
//   edges            two vertex indices per edge
//   normals          x, y, z per normal, as the kernel adds them
//   uvs              u, v per vertex
//   material_ids     per face (any kind) and per `addEdge` edge, in the order
//                    added: an index into materials, or -1
//   materials        the styles material indices refer to
//   item_ids         per face (any kind), in the order added
//   edges_item_ids   per edge
//   rebase_offset    what rebasing subtracted from every vertex (0, 0, 0
//                    until then)
//
// Welding: while welding is on (`weld-vertices` absent or true), a vertex
// with the same item id, material index and exact coordinates as one added
// earlier in the same welding phase is reused. `resetWelds` ends a phase;
// indices run on across phases. A vertex with a NaN coordinate is never
// welded (NaN equals nothing): it is a new vertex that counts as one entry
// of its phase.
//
// Lifecycle and thread safety: filled once by one thread (the builders take
// no locks), then only read.
class KORVANE_GEOMETRY_API triangulation : public representation {
  public:
    // All buffers given (materials shared); no polygonal faces, no welding
    // state, no rebasing.
    triangulation(const geom::settings& settings_value, const std::string& entity,
                  const std::string& id, const std::vector<double>& verts,
                  const std::vector<int>& faces, const std::vector<int>& edges,
                  const std::vector<double>& normals, const std::vector<double>& uvs,
                  const std::vector<int>& material_ids,
                  const std::vector<std::shared_ptr<taxonomy::style>>& materials,
                  const std::vector<int>& item_ids, const std::vector<int>& edges_item_ids);
    // Every result of `source` triangulated by its kernel, each result in a
    // welding phase of its own, with a material per distinct style object
    // (and the entity's default style for results without one, unless
    // `use-default-styles` is false); far-away meshes are then re-centred
    // when `rebase-threshold` asks for it. A kernel's error propagates.
    explicit triangulation(const native& source);
    ~triangulation() override;

    // A new triangulation without entity or id (the caller owns it).
    static triangulation* empty(const geom::settings& settings_value);

    const std::vector<double>& verts() const { return verts_; }
    const std::vector<int>& faces() const { return faces_; }
    const std::vector<std::vector<int>>& polyhedral_faces_without_holes() const {
        return polyhedral_faces_without_holes_;
    }
    const std::vector<std::vector<std::vector<int>>>& polyhedral_faces_with_holes() const {
        return polyhedral_faces_with_holes_;
    }
    const std::vector<int>& edges() const { return edges_; }
    const std::vector<double>& normals() const { return normals_; }
    const std::vector<double>& uvs() const { return uvs_; }
    std::vector<double>& uvs_ref() { return uvs_; }
    const std::vector<int>& material_ids() const { return material_ids_; }
    const std::vector<std::shared_ptr<taxonomy::style>>& materials() const { return materials_; }
    const std::vector<int>& item_ids() const { return item_ids_; }
    const std::vector<int>& edges_item_ids() const { return edges_item_ids_; }
    const std::vector<double>& rebase_offset() const { return rebase_offset_; }

    // Builders. Indices are stored as given; they are not checked against
    // verts.

    // Adds (or, welding, finds) a vertex and returns its index. With
    // `convert-back-units` true the coordinates are divided by `unit-scale`
    // first.
    int addVertex(int item_id, int material_index, double x, double y, double z);
    // Appended unchanged.
    void addNormal(double x, double y, double z);
    void addFace(int item_id, int material_index, int a, int b, int c);
    void addFace(int item_id, int material_index, const std::vector<int>& loop);
    void addFace(int item_id, int material_index, const std::vector<std::vector<int>>& loops);
    // An edge with a material (material_ids is shared with the faces).
    void addEdge(int item_id, int material_index, int a, int b);
    // An edge without a material.
    void registerEdge(int item_id, int a, int b);
    // Counts the undirected edge (min(a, b), max(a, b)) in `counts`.
    static void registerEdgeCount(int a, int b, std::map<std::pair<int, int>, int>& counts);
    // Ends the current welding phase.
    void resetWelds();

    // Texture coordinates by box projection: per vertex, the two coordinates
    // across the normal's largest component ((z, y) for x, (x, z) for y,
    // (x, y) for z); (0, 0) on a tie or where normals run out.
    static std::vector<double> box_project_uvs(const std::vector<double>& verts,
                                               const std::vector<double>& normals);

  private:
    triangulation(const geom::settings& settings_value, const std::string& entity,
                  const std::string& id);

    // The position of `style` (by object identity) in materials, appended
    // when absent.
    int material_index(const std::shared_ptr<taxonomy::style>& style);
    // Re-centres the mesh on its bounding box when its largest coordinate
    // (in model units) exceeds `rebase-threshold`.
    void rebase_vertices_();

    using weld_key = std::tuple<int, int, double, double, double>;

    std::vector<double> verts_;
    std::vector<int> faces_;
    std::vector<std::vector<int>> polyhedral_faces_without_holes_;
    std::vector<std::vector<std::vector<int>>> polyhedral_faces_with_holes_;
    std::vector<int> edges_;
    std::vector<double> normals_;
    std::vector<double> uvs_;
    std::vector<int> material_ids_;
    std::vector<std::shared_ptr<taxonomy::style>> materials_;
    std::vector<int> item_ids_;
    std::vector<int> edges_item_ids_;
    std::vector<double> rebase_offset_;
    // Vertices made in welding phases that have ended.
    std::size_t weld_total_ = 0;
    // The welded vertices of the current phase.
    std::map<weld_key, int> weld_map_;
    // Vertices of the current phase that could not be welded (NaN).
    std::size_t unwelded_in_phase_ = 0;
};

}  // namespace korvane::geom
