/*
 * These tests cover the triangulation mesh buffer. addVertex welds equal coordinates only within
 * one item, material and welding phase, where resetWelds starts a new phase, and it converts to
 * model units before comparing. The face, edge and normal builders fill parallel buffers: item ids
 * and material ids line up with faces and edges. Other tests cover box-projected UVs and the
 * re-centring of far meshes by rebase_threshold. Building from a native set of conversion results
 * gives each result its own welding phase and maps style objects to material indices. Helpers
 * create empty meshes from settings and replay scripted addVertex calls, with a sentinel that
 * stands for resetWelds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/default_styles.h"
#include "korvane/geometry/conversion/triangulation.h"
#include "korvane/parse/logger.h"
#include "tests/geometry/conversion/unit_settings.h"
#include "tests/geometry/support/mesh_shape.h"
#include "tests/support/error_text.h"

namespace {

using korvane::geom::conversion_result;
using korvane::geom::native;
using korvane::geom::settings;
using korvane::geom::triangulation;
using korvane::geom::taxonomy::matrix4;
using korvane::geom::taxonomy::style;
using korvane::test::back_to_millimetres;
using korvane::test::error_of;
using korvane::test::mesh_shape;

// NaN compares unequal to itself, so welding cannot merge a NaN vertex with anything. Stored NaNs
// are therefore checked with std::isnan instead of EXPECT_EQ.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// triangulation::empty returns a raw pointer, which this helper wraps so that each test owns the
// mesh.
std::unique_ptr<triangulation> empty_mesh(const settings& s = settings()) {
    return std::unique_ptr<triangulation>(triangulation::empty(s));
}

settings with_welding(bool weld) {
    settings s;
    s.weld_vertices = weld;
    return s;
}

mesh_shape* triangle_at(double z) {
    return mesh_shape::single_triangle({0, 0, z}, {1, 0, z}, {0, 1, z});
}

// One addVertex call and the index it must return.
struct vertex_call {
    // item and material are two of the three parts of the weld key; the welding phase is the
    // third.
    int item;
    int material;
    double x, y, z;
    // This is the vertex index addVertex is expected to return for the call.
    int expected;
};

// A resetWelds between calls.
constexpr vertex_call reset_welds{-99, -99, 0, 0, 0, -99};

void run_calls(triangulation& t, const std::vector<vertex_call>& calls, const char* name) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const vertex_call& c = calls[i];
        // run_calls recognises the sentinel by its item of -99 alone. The sentinel's coordinates
        // never reach addVertex.
        if (c.item == reset_welds.item) {
            t.resetWelds();
            continue;
        }
        // The call number in the failure message locates the failing step within a case.
        EXPECT_EQ(t.addVertex(c.item, c.material, c.x, c.y, c.z), c.expected)
            << name << ", call " << i;
    }
}

TEST(TriangulationWelding, VerticesWeldWithinOneItemMaterialAndPhaseOnly) {
    const struct {
        const char* name;
        settings given;
        // Example for "after resetWelds indices run on": (1,2,3) gets index 0 and (4,5,6) gets 1.
        // After the reset, (1,2,3) is new again and gets 2, and its repeat welds to 2. After two
        // more resets, (4,5,6) gets 3. That makes four stored vertices.
        std::vector<vertex_call> calls;
        // Example for "welding by default": the first two calls share a key and return 0. Material
        // 1 gives 1 and item 1 gives 2. z = 3.0000001 gives 3. The final material-1 call welds
        // back to 1, so four vertices are stored.
        std::size_t vertex_count;
    } cases[] = {
        {"welding by default",
         settings(),
         {{0, 0, 1, 2, 3, 0},
          {0, 0, 1, 2, 3, 0},
          {0, 1, 1, 2, 3, 1},          // another material
          {1, 0, 1, 2, 3, 2},          // another item
          {0, 0, 1, 2, 3.0000001, 3},  // exact comparison, no tolerance
          {0, 1, 1, 2, 3, 1}},
         4},
        {"welding asked for", with_welding(true), {{0, 0, 1, 2, 3, 0}, {0, 0, 1, 2, 3, 0}}, 1},
        {"welding off",
         with_welding(false),
         {{0, 0, 1, 2, 3, 0}, {0, 0, 1, 2, 3, 1}, {0, 0, 1, 2, 3, 2}},
         3},
        {"after resetWelds indices run on",
         settings(),
         {{0, 0, 1, 2, 3, 0},
          {0, 0, 4, 5, 6, 1},
          reset_welds,
          {0, 0, 1, 2, 3, 2},
          {0, 0, 1, 2, 3, 2},
          reset_welds,
          reset_welds,
          {0, 0, 4, 5, 6, 3}},
         4},
        {"zero and negative zero are one coordinate",
         settings(),
         {{0, 0, 0, 0, 0, 0}, {0, 0, -0.0, 0, -0.0, 0}},
         1},
        // A NaN vertex is never welded but takes its index like any other.
        {"NaN coordinates",
         settings(),
         {{0, 0, nan, 0, 0, 0},
          {0, 0, nan, 0, 0, 1},
          {0, 0, 1, 1, 1, 2},
          {0, 0, 1, 1, 1, 2},
          {0, 0, 0, nan, 5, 3},
          {0, 0, 2, 2, 2, 4},
          reset_welds,
          {0, 0, 1, 1, 1, 5},
          {0, 0, 1, 1, nan, 6},
          {0, 0, 1, 1, 1, 5}},
         7},
    };
    for (const auto& c : cases) {
        // A fresh mesh per case makes indices start at 0 and clears the weld state.
        const auto t = empty_mesh(c.given);
        run_calls(*t, c.calls, c.name);
        // verts holds three doubles per stored vertex. The NaN case, for example, stores 7
        // vertices, which is 21 doubles.
        EXPECT_EQ(t->verts().size(), 3 * c.vertex_count) << c.name;
    }
}

TEST(TriangulationWelding, EachVertexIsStoredOnceWhereItsIndexSays) {
    const auto t = empty_mesh();
    const std::vector<std::vector<double>> points = {{1, 2, 3}, {nan, 0, 0}, {4, 5, 6}, {1, 2, 3}};
    std::vector<int> indices;
    for (const auto& p : points) indices.push_back(t->addVertex(0, 0, p[0], p[1], p[2]));
    // The fourth point repeats the first and welds to 0. The NaN point takes index 1 without
    // welding.
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 0}));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto index = static_cast<std::size_t>(indices[i]);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // Vertex i's coordinates sit at 3*index to 3*index+2. The fourth point therefore reads
            // back verts[0..2].
            const double stored = t->verts()[3 * index + axis];
            if (std::isnan(points[i][axis]))
                EXPECT_TRUE(std::isnan(stored));
            else
                EXPECT_EQ(stored, points[i][axis]) << i << " " << axis;
        }
    }
}

TEST(TriangulationWelding, VerticesAreConvertedBackToModelUnitsBeforeWelding) {
    const auto t = empty_mesh(back_to_millimetres());
    EXPECT_EQ(t->addVertex(0, 0, 1, 2, 3), 0);
    // back_to_millimetres scales kernel metres by 1000 as vertices are stored.
    EXPECT_EQ(t->verts(), (std::vector<double>{1000, 2000, 3000}));
    // The repeat welds to 0, because the comparison uses the stored millimetre values.
    EXPECT_EQ(t->addVertex(0, 0, 1, 2, 3), 0);
    // Normals are stored as given.
    t->addNormal(0, 0, 2);
    EXPECT_EQ(t->normals(), (std::vector<double>{0, 0, 2}));

    settings no_scale;
    // Converting units back with no unit scale set leaves the coordinates unchanged.
    no_scale.convert_back_units = true;
    const auto unscaled = empty_mesh(no_scale);
    unscaled->addVertex(0, 0, 1, 2, 3);
    EXPECT_EQ(unscaled->verts(), (std::vector<double>{1, 2, 3}));
}

TEST(TriangulationBuilders, FacesEdgesAndNormalsFillTheirBuffers) {
    const auto t = empty_mesh();
    // The overload chosen picks the buffer: three indices go to faces, a flat list to faces
    // without holes, and nested lists to faces with holes.
    t->addFace(10, 0, 0, 1, 2);
    t->addFace(11, -1, std::vector<int>{0, 1, 2, 3});
    t->addFace(12, 2, std::vector<std::vector<int>>{{0, 1, 2, 3}, {4, 5, 6}});
    t->addEdge(13, 1, 4, 5);
    t->registerEdge(14, 6, 7);
    t->addNormal(0.5, 0.25, 0);
    t->addNormal(1, 0, 0);

    EXPECT_EQ(t->faces(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t->polyhedral_faces_without_holes(), (std::vector<std::vector<int>>{{0, 1, 2, 3}}));
    EXPECT_EQ(t->polyhedral_faces_with_holes(),
              (std::vector<std::vector<std::vector<int>>>{{{0, 1, 2, 3}, {4, 5, 6}}}));
    EXPECT_EQ(t->item_ids(), (std::vector<int>{10, 11, 12}));
    // Faces of every kind and addEdge share one list of materials;
    // registerEdge adds none.
    EXPECT_EQ(t->material_ids(), (std::vector<int>{0, -1, 2, 1}));
    EXPECT_EQ(t->edges(), (std::vector<int>{4, 5, 6, 7}));
    // Both addEdge and registerEdge append to edges and edges_item_ids.
    EXPECT_EQ(t->edges_item_ids(), (std::vector<int>{13, 14}));
    EXPECT_EQ(t->normals(), (std::vector<double>{0.5, 0.25, 0, 1, 0, 0}));
    EXPECT_TRUE(t->verts().empty());
    EXPECT_TRUE(t->uvs().empty());
    // A mesh that was never re-centred reports a zero offset.
    EXPECT_EQ(t->rebase_offset(), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(t->entity(), "");
    EXPECT_EQ(t->id(), "");

    // uvs_ref gives writable access to the UV buffer.
    t->uvs_ref() = {0.5, 0.5};
    EXPECT_EQ(t->uvs(), (std::vector<double>{0.5, 0.5}));
}

TEST(TriangulationBuilders, EdgeCountsAreUndirected) {
    std::map<std::pair<int, int>, int> counts;
    // The pair is stored in ascending order, so (5,2) and (2,5) count as one edge with a count of
    // 2. A self-loop (3,3) is counted once.
    triangulation::registerEdgeCount(5, 2, counts);
    triangulation::registerEdgeCount(2, 5, counts);
    triangulation::registerEdgeCount(3, 3, counts);
    EXPECT_EQ(counts, (std::map<std::pair<int, int>, int>{{{2, 5}, 2}, {{3, 3}, 1}}));
}

TEST(TriangulationBuilders, FullConstructorCopiesTheBuffersAndNeverRebases) {
    settings s;
    // A threshold of 1 lies far below the coordinates of 100, so any re-centring would show in
    // verts.
    s.rebase_threshold = 1;
    const auto material = std::make_shared<style>("m");
    // The arguments, in the order the expectations read them, are: settings, entity, id, verts,
    // faces, edges, normals, uvs, material_ids, materials, item_ids and edges_item_ids.
    const triangulation t(s, "IfcSlab", "rep", {100, 0, 0, 0, 100, 0, 0, 0, 100}, {0, 1, 2}, {0, 1},
                          {0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 0}, {material}, {7}, {8});
    EXPECT_EQ(t.verts(), (std::vector<double>{100, 0, 0, 0, 100, 0, 0, 0, 100}));
    EXPECT_EQ(t.faces(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.edges(), (std::vector<int>{0, 1}));
    EXPECT_EQ(t.normals(), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(t.uvs(), (std::vector<double>{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(t.material_ids(), (std::vector<int>{0, 0}));
    ASSERT_EQ(t.materials().size(), 1u);
    EXPECT_EQ(t.materials()[0], material);
    EXPECT_EQ(t.item_ids(), (std::vector<int>{7}));
    EXPECT_EQ(t.edges_item_ids(), (std::vector<int>{8}));
    EXPECT_TRUE(t.polyhedral_faces_without_holes().empty());
    EXPECT_TRUE(t.polyhedral_faces_with_holes().empty());
    EXPECT_EQ(t.rebase_offset(), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(t.entity(), "IfcSlab");
    EXPECT_EQ(t.id(), "rep");
}

TEST(TriangulationLayout, BoxProjectionTakesTheTwoAxesAcrossTheLargestNormalComponent) {
    const struct {
        const char* name;
        std::vector<double> normal;
        std::vector<double> expected;
    } cases[] = {
        {"along -z", {0, 0, -1}, {1, 2}},          {"along z", {0.1, 0.2, 0.9}, {1, 2}},
        {"along x", {-1, 0.5, 0.5}, {3, 2}},       {"along y", {0, 1, 0}, {1, 3}},
        {"tie of x and y", {0.6, 0.6, 0}, {0, 0}}, {"tie of all", {1, -1, 1}, {0, 0}},
        {"zero normal", {0, 0, 0}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(triangulation::box_project_uvs({1, 2, 3}, c.normal), c.expected) << c.name;
}

TEST(TriangulationLayout, BoxProjectionLeavesVerticesWithoutANormalAtZero) {
    // Three vertices, so the output has two values for each: six values.
    const std::vector<double> verts = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Fewer normals than vertices, and a normal cut short.
    EXPECT_EQ(triangulation::box_project_uvs(verts, {0, 0, 1}),
              (std::vector<double>{1, 2, 0, 0, 0, 0}));
    // The second normal has only two components, so vertex 1 gets zeros like vertex 2, which has
    // no normal.
    EXPECT_EQ(triangulation::box_project_uvs(verts, {0, 0, 1, 1, 0}),
              (std::vector<double>{1, 2, 0, 0, 0, 0}));
    // A vertex cut short gets no coordinates.
    EXPECT_EQ(triangulation::box_project_uvs({1, 2, 3, 4}, {0, 0, 1, 0, 0, 1}),
              (std::vector<double>{1, 2}));
    // No vertices means no UVs, whatever normals are given.
    EXPECT_TRUE(triangulation::box_project_uvs({}, {0, 0, 1}).empty());
}

// Two points far from the origin, triangulated with the given settings.
std::unique_ptr<triangulation> far_points(const settings& s) {
    // The bounding box runs from (1000,0,0) to (1002,2,2), so its centre is (1001,1,1).
    const native n(s, "IfcWall", "rep",
                   {conversion_result(1, new mesh_shape({{1000, 0, 0}, {1002, 2, 2}}, {}, false))});
    return std::make_unique<triangulation>(n);
}

TEST(TriangulationLayout, FarMeshesAreRecentredOnTheirBoundingBox) {
    const auto threshold = [](double value, bool millimetres = false) {
        settings s = millimetres ? back_to_millimetres() : settings();
        // The threshold is set on the given settings; passing true starts from millimetre output.
        s.rebase_threshold = value;
        return s;
    };
    const struct {
        const char* name;
        settings given;
        std::vector<double> verts;
        std::vector<double> offset;
    } cases[] = {
        {"beyond the threshold", threshold(100), {-1, -1, -1, 1, 1, 1}, {1001, 1, 1}},
        {"within the threshold", threshold(2000), {1000, 0, 0, 1002, 2, 2}, {0, 0, 0}},
        {"at the threshold", threshold(1002), {1000, 0, 0, 1002, 2, 2}, {0, 0, 0}},
        {"no threshold", settings(), {1000, 0, 0, 1002, 2, 2}, {0, 0, 0}},
        {"threshold zero", threshold(0), {1000, 0, 0, 1002, 2, 2}, {0, 0, 0}},
        {"negative threshold", threshold(-5), {1000, 0, 0, 1002, 2, 2}, {0, 0, 0}},
        // Vertices in millimetres; the threshold compares kernel units.
        {"model units beyond",
         threshold(100, true),
         {-1000, -1000, -1000, 1000, 1000, 1000},
         {1001000, 1000, 1000}},
        {"model units within",
         threshold(2000, true),
         {1000000, 0, 0, 1002000, 2000, 2000},
         {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto t = far_points(c.given);
        EXPECT_EQ(t->verts(), c.verts) << c.name;
        EXPECT_EQ(t->rebase_offset(), c.offset) << c.name;
    }
}

TEST(TriangulationLayout, RecentringPassesOverNaNCoordinates) {
    settings s;
    s.rebase_threshold = 100;
    const native n(s, "", "",
                   {conversion_result(
                       1, new mesh_shape({{nan, 0, 0}, {1000, 0, 0}, {1002, 2, 2}}, {}, false))});
    const triangulation t(n);
    // The NaN vertex is left out of the bounding box, so the offset is the same as without it, and
    // that vertex stays NaN.
    EXPECT_EQ(t.rebase_offset(), (std::vector<double>{1001, 1, 1}));
    EXPECT_TRUE(std::isnan(t.verts()[0]));
    EXPECT_EQ(std::vector<double>(t.verts().begin() + 3, t.verts().end()),
              (std::vector<double>{-1, -1, -1, 1, 1, 1}));
}

TEST(TriangulationFromNative, EachResultIsTriangulatedInItsOwnWeldingPhase) {
    Eigen::Matrix4d up = Eigen::Matrix4d::Identity();
    // This translates the second result by 5 along z, which shows up as z = 5 in its three
    // vertices.
    up(2, 3) = 5;
    const native n(settings(), "IfcWall", "rep-7",
                   {conversion_result(21, triangle_at(0)),
                    conversion_result(22, std::make_shared<matrix4>(up), triangle_at(0)),
                    conversion_result(21, triangle_at(0))});
    const triangulation t(n);
    EXPECT_EQ(t.entity(), "IfcWall");
    EXPECT_EQ(t.id(), "rep-7");
    // The third result repeats the first, but in a phase of its own.
    EXPECT_EQ(t.verts(), (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0,  //
                                              0, 0, 5, 1, 0, 5, 0, 1, 5,  //
                                              0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(t.faces(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(t.item_ids(), (std::vector<int>{21, 22, 21}));
}

TEST(TriangulationFromNative, MaterialsAreTheDistinctStyleObjectsInOrderOfFirstUse) {
    const auto shared = std::make_shared<style>("shared");
    // twin has the same name but is a separate object. Materials are told apart by pointer
    // identity, not by content.
    const auto twin = std::make_shared<style>("shared");
    const struct {
        const char* name;
        std::vector<std::shared_ptr<style>> styles;
        std::vector<std::shared_ptr<style>> materials;
        std::vector<int> material_ids;
    } cases[] = {
        {"one style object", {shared, shared, shared}, {shared}, {0, 0, 0}},
        {"equal but distinct objects", {shared, twin}, {shared, twin}, {0, 1}},
        {"order of first use", {twin, shared, twin}, {twin, shared}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        std::vector<conversion_result> results;
        // The style is passed as the third argument; each result gets one triangle.
        for (const auto& s : c.styles) results.emplace_back(1, triangle_at(0), s);
        const triangulation t(native(settings(), "IfcWall", "", results));
        EXPECT_EQ(t.materials(), c.materials) << c.name;
        EXPECT_EQ(t.material_ids(), c.material_ids) << c.name;
    }
}

TEST(TriangulationFromNative, ResultsWithoutStyleTakeTheEntitysDefaultStyleUnlessTurnedOff) {
    const auto own = std::make_shared<style>("own");
    const std::vector<conversion_result> results = {conversion_result(1, triangle_at(0)),
                                                    conversion_result(2, triangle_at(1), own),
                                                    conversion_result(3, triangle_at(2))};
    // Results 1 and 3 carry no style, so they are the ones expected to take this IfcWall default.
    const auto& wall_default = korvane::geom::get_default_style("IfcWall");
    settings off;
    off.use_default_styles = false;
    settings on;
    on.use_default_styles = true;
    const struct {
        const char* name;
        settings given;
        std::vector<std::shared_ptr<style>> materials;
        std::vector<int> material_ids;
    } cases[] = {
        {"by default", settings(), {wall_default, own}, {0, 1, 0}},
        {"asked for", on, {wall_default, own}, {0, 1, 0}},
        {"turned off", off, {own}, {-1, 0, -1}},
    };
    for (const auto& c : cases) {
        const triangulation t(native(c.given, "IfcWall", "", results));
        EXPECT_EQ(t.materials(), c.materials) << c.name;
        // With defaults turned off, unstyled results get the material id -1 and only the own style
        // is listed.
        EXPECT_EQ(t.material_ids(), c.material_ids) << c.name;
    }
    EXPECT_EQ(wall_default->name, "IfcWall");
}

TEST(TriangulationFromNative, ASingleShapeIsTriangulatedWithoutItemMaterialOrPlacement) {
    settings s;
    // A threshold of 1 against coordinates of 100 shows that triangulating a single shape does not
    // re-centre.
    s.rebase_threshold = 1;
    korvane::logger log;
    const std::unique_ptr<mesh_shape> shape(mesh_shape::box({100, 100, 100}, {101, 101, 101}));
    const std::unique_ptr<triangulation> t(shape->triangulate(s, log));
    // 24 doubles are 8 box corners. 36 face indices are 12 triangles, each with item -1 and
    // material -1.
    EXPECT_EQ(t->verts().size(), 24u);
    EXPECT_EQ(t->verts()[0], 100);  // not re-centred
    EXPECT_EQ(t->faces().size(), 36u);
    EXPECT_EQ(t->item_ids(), std::vector<int>(12, -1));
    EXPECT_EQ(t->material_ids(), std::vector<int>(12, -1));
    EXPECT_TRUE(t->materials().empty());
    EXPECT_EQ(t->entity(), "");
    // The mesh keeps the settings it was made with.
    EXPECT_EQ(t->settings().rebase_threshold.value_or(0), 1);
}

// Fails after adding its first vertex.
struct failing_mesh : mesh_shape {
    // It holds one vertex at the origin and no faces, so the base call below adds only that
    // vertex.
    failing_mesh() : mesh_shape({{0, 0, 0}}, {}, false) {}
    void triangulate_into(settings s, const matrix4& placement, triangulation* target, int item,
                          int material, korvane::logger& log) const override {
        // The base triangulation runs first, so the exception is thrown after the mesh has been
        // partly filled.
        mesh_shape::triangulate_into(s, placement, target, item, material, log);
        throw std::runtime_error("kernel failed");
    }
};

TEST(TriangulationFromNative, KernelErrorsReachTheCaller) {
    // The count taken before the block shows that every mesh_shape created inside is released,
    // even though exceptions were thrown.
    const long live_before = mesh_shape::live_count();
    {
        const native n(
            settings(), "", "",
            {conversion_result(1, triangle_at(0)), conversion_result(2, new failing_mesh)});
        // The second result throws while the temporary triangulation is being built, and the error
        // escapes its constructor.
        EXPECT_EQ(error_of<std::runtime_error>([&] { triangulation{n}; }), "kernel failed");
        korvane::logger log;
        // triangulate throws before returning, so delete gets no mesh to release.
        EXPECT_EQ(error_of<std::runtime_error>(
                      [&] { delete failing_mesh().triangulate(settings(), log); }),
                  "kernel failed");
    }
    // Equal counts mean that the shapes owned by n and the temporary failing_mesh were all
    // destroyed.
    EXPECT_EQ(mesh_shape::live_count(), live_before);
}

}  // namespace
