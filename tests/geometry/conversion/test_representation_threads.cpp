// Representations are built once and then read; conversion threads read one
// native representation at once (triangulating, serialising, measuring), and
// the test kit's shapes allow it. Run under the thread sanitizer lane.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "korvane/geometry/conversion/default_styles.h"
#include "korvane/geometry/conversion/triangulation.h"
#include "korvane/parse/logger.h"
#include "tests/geometry/support/mesh_shape.h"

namespace {

using korvane::geom::conversion_result;
using korvane::geom::conversion_result_shape;
using korvane::geom::native;
using korvane::geom::serialization;
using korvane::geom::settings;
using korvane::geom::triangulation;
using korvane::geom::taxonomy::matrix4;
using korvane::geom::taxonomy::style;
using korvane::test::mesh_shape;

// Everything a reader can take from one native representation.
struct reading {
    std::vector<double> verts;
    std::vector<int> faces;
    std::vector<int> material_ids;
    std::vector<std::string> material_names;
    std::string brep_data;
    std::vector<double> surface_styles;
    double area = 0, volume = 0, a = 0, b = 0, c = 0;
    std::vector<double> single_shape_verts;

    bool operator==(const reading& o) const {
        return verts == o.verts && faces == o.faces && material_ids == o.material_ids &&
               material_names == o.material_names && brep_data == o.brep_data &&
               surface_styles == o.surface_styles && area == o.area && volume == o.volume &&
               a == o.a && b == o.b && c == o.c && single_shape_verts == o.single_shape_verts;
    }
};

reading read(const native& n, korvane::logger& log) {
    reading r;
    const triangulation t(n);
    r.verts = t.verts();
    r.faces = t.faces();
    r.material_ids = t.material_ids();
    for (const auto& m : t.materials()) r.material_names.push_back(m->name);
    const serialization s(n);
    r.brep_data = s.brep_data();
    r.surface_styles = s.surface_styles();
    n.calculate_surface_area(r.area);
    n.calculate_volume(r.volume);
    n.calculate_projected_surface_area(nullptr, r.a, r.b, r.c);
    for (int i = 0; i < n.size(); ++i) delete n.item(i);
    const std::unique_ptr<triangulation> single(
        n.shapes()[0].shape()->triangulate(n.settings(), log));
    r.single_shape_verts = single->verts();
    return r;
}

TEST(RepresentationThreads, EightThreadsReadOneNativeRepresentationAtOnce) {
    const long live_before = mesh_shape::live_count();
    {
        Eigen::Matrix4d far = Eigen::Matrix4d::Identity();
        far.topRightCorner<3, 1>() = Eigen::Vector3d(5000, 0, 0);
        const auto placement = std::make_shared<matrix4>(far);
        const auto own_style = std::make_shared<style>("own");
        settings s;
        s.rebase_threshold = 100;
        // The default styles are first reached from the threads.
        const native n(
            s, "IfcWindow", "rep",
            {conversion_result(1, placement, mesh_shape::box({0, 0, 0}, {1, 2, 3})),
             conversion_result(2, placement, mesh_shape::box({2, 0, 0}, {3, 1, 1}), own_style),
             conversion_result(3, mesh_shape::single_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}))});

        constexpr int thread_count = 8;
        std::vector<reading> readings(thread_count);
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back([&, t] {
                korvane::logger log;
                for (int round = 0; round < 5; ++round) readings[t] = read(n, log);
            });
        }
        for (std::thread& thread : threads) thread.join();

        korvane::logger log;
        const reading expected = read(n, log);
        EXPECT_EQ(expected.material_names, (std::vector<std::string>{"IfcWindow", "own"}));
        EXPECT_NEAR(expected.volume, 6 + 1, 1e-9);
        for (int t = 0; t < thread_count; ++t) EXPECT_TRUE(readings[t] == expected) << t;
    }
    EXPECT_EQ(mesh_shape::live_count(), live_before);
}

TEST(RepresentationThreads, ThreadsShareOneShape) {
    const std::unique_ptr<mesh_shape> shape(mesh_shape::box({0, 0, 0}, {1, 1, 1}));
    const auto placement =
        std::make_shared<matrix4>(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0, 1, 0));
    std::string expected;
    shape->serialize(*placement, expected);
    const long live_before = mesh_shape::live_count();

    constexpr int thread_count = 8;
    std::vector<std::string> texts(thread_count);
    std::vector<double> areas(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const std::unique_ptr<conversion_result_shape> moved(shape->transformed(placement));
                const std::unique_ptr<conversion_result_shape> both(shape->combine(moved.get()));
                areas[t] = both->area().to_double();
                std::string text;
                shape->serialize(*placement, text);
                texts[t] = text;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mesh_shape::live_count(), live_before);
    for (int t = 0; t < thread_count; ++t) {
        EXPECT_EQ(texts[t], expected) << t;
        EXPECT_DOUBLE_EQ(areas[t], 12) << t;
    }
}

}  // namespace
