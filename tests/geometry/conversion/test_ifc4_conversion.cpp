// The real wall model (tests/data/ifc4_wall_with_opening_and_window.ifc)
// converted end to end: the IFC4 schema plugin, the IFC4 test mapping
// plugin and the test kernel plugin "mesh" behind the geometry iterator.
// What the elements carry is checked against the file itself: its
// GlobalIds, its spatial structure, its profiles and depths.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/conversion/converter.h"
#include "korvane/geometry/conversion/default_styles.h"
#include "korvane/geometry/conversion/element.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/conversion/representation.h"
#include "korvane/geometry/conversion/triangulation.h"
#include "korvane/parse/file.h"
#include "tests/geometry/conversion/ifc4_model_fixtures.h"
#include "tests/geometry/conversion/product_unique_id.h"
#include "tests/geometry/support/mesh_kernel.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;
namespace wm = wall_model;

// What the host gets for one element, gathered from the triangulation
// element and the native element beside it.
struct converted {
    int id = 0;
    int parent_id = 0;
    std::string type;
    std::string guid;
    std::string unique_id;
    std::string representation;
    std::size_t vertices = 0;
    std::size_t triangles = 0;
    double volume = 0;
    // The box of the placed vertices (empty: +inf to -inf).
    Eigen::Vector3d lower = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d upper = -lower;
    // "<type> <GlobalId>" of each parent, outermost first.
    std::vector<std::string> parents;
    std::vector<std::shared_ptr<tx::style>> materials;
};

// One line of everything but the styles, numbers to nine digits: equal
// lines for equal conversions.
std::string describe(const converted& c) {
    std::ostringstream out;
    out << std::setprecision(9) << "#" << c.id << " " << c.type << " " << c.guid << " "
        << c.unique_id << " rep " << c.representation << " parent " << c.parent_id << " v "
        << c.vertices << " t " << c.triangles << " volume " << c.volume << " box "
        << c.lower.transpose() << " / " << c.upper.transpose() << " parents";
    for (const std::string& p : c.parents) out << " " << p;
    return out.str();
}

converted gather(geom::iterator& it) {
    converted c;
    const std::unique_ptr<geom::element> e = it.get();
    const auto& mesh = dynamic_cast<const geom::triangulation_element&>(*e);
    c.id = e->id;
    c.parent_id = e->parent_id;
    c.type = e->type;
    c.guid = e->guid;
    c.unique_id = e->unique_id;
    c.representation = mesh.geometry->id();
    c.vertices = mesh.geometry->verts().size() / 3;
    c.triangles = mesh.geometry->faces().size() / 3;
    c.materials = mesh.geometry->materials();
    const auto& t = e->transformation;
    const auto& placement = t.unit_converted_matrix ? t.unit_converted_matrix : t.matrix;
    const Eigen::Matrix4d m =
        placement ? placement->ccomponents() : Eigen::Matrix4d(Eigen::Matrix4d::Identity());
    const std::vector<double>& verts = mesh.geometry->verts();
    for (std::size_t i = 0; i + 2 < verts.size(); i += 3) {
        const Eigen::Vector3d p =
            (m * Eigen::Vector4d(verts[i], verts[i + 1], verts[i + 2], 1.0)).head<3>();
        c.lower = c.lower.cwiseMin(p);
        c.upper = c.upper.cwiseMax(p);
    }
    for (const geom::element* parent : e->parents)
        c.parents.push_back(parent->type + " " + parent->guid);
    it.get_native()->geometry->calculate_volume(c.volume);
    return c;
}

// The profile area of the extruded solid of a body representation times its
// depth, in cubic metres, read from the file: the shoelace sum over the
// profile polyline's points, in millimetres.
double profile_area_times_depth(korvane::file& model, unsigned body) {
    const express::entity representation = model.instance_by_id(body).as<express::entity>();
    const express::entity solid =
        representation.get_value<std::vector<express::base>>("Items").at(0).as<express::entity>();
    const express::entity profile =
        solid.get_value<express::base>("SweptArea").as<express::entity>();
    const express::entity curve =
        profile.get_value<express::base>("OuterCurve").as<express::entity>();
    std::vector<std::vector<double>> points;
    for (const express::base& p : curve.get_value<std::vector<express::base>>("Points"))
        points.push_back(p.as<express::entity>().get_value<std::vector<double>>("Coordinates"));
    double twice_area = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        twice_area += points[i][0] * points[i + 1][1] - points[i + 1][0] * points[i][1];
    const double millimetre = 0.001;
    return std::abs(twice_area) / 2 * solid.get_value<double>("Depth") * std::pow(millimetre, 3);
}

class Ifc4Conversion : public Ifc4ModelTest {
  protected:
    void SetUp() override {
        Ifc4ModelTest::SetUp();
        if (IsSkipped()) return;
        // Notices and above: products made current are not logged.
        log.get().verbosity(logger::severity::notice);
        model = open(wall_model_path());
    }

    std::unique_ptr<geom::iterator> make_iterator(korvane::file& document, const geom::settings& s,
                                                  int threads = 1) {
        return std::make_unique<geom::iterator>(
            geom::kernels::construct(&document, "mesh", s, log.get()), s, &document, threads,
            log.get());
    }

    // Every element of a walk, in the order handed out.
    static std::vector<converted> walk(geom::iterator& it) {
        std::vector<converted> taken;
        if (!it.initialize()) return taken;
        do {
            taken.push_back(gather(it));
        } while (it.next());
        return taken;
    }

    static std::vector<std::string> lines_of(const std::vector<converted>& elements) {
        std::vector<std::string> lines;
        for (const converted& c : elements) lines.push_back(describe(c));
        return lines;
    }

    static geom::settings with_parents() {
        geom::settings s;
        s.element_hierarchy = true;
        return s;
    }

    // The warnings and errors of the log.
    std::vector<std::string> problems() const {
        std::vector<std::string> found;
        for (const std::string& line : log.lines()) {
            if (line.rfind("warning", 0) == 0 || line.rfind("error", 0) == 0) found.push_back(line);
        }
        return found;
    }

    std::unique_ptr<korvane::file> model;
};

TEST_F(Ifc4Conversion, TheModelConvertsToItsProductsRepresentations) {
    auto it = make_iterator(*model, with_parents());
    const std::vector<converted> elements = walk(*it);
    EXPECT_EQ(it->unit_name(), "MILLIMETRE");
    EXPECT_DOUBLE_EQ(it->unit_magnitude(), 0.001);

    const std::vector<std::string> structure = {"IfcSite 1cwlDi_hLEvPsClAelBNnz",
                                                "IfcBuilding 0AqAhXVxvCy9m0OX1nxY1A",
                                                "IfcBuildingStorey 2GNgSHJ5j9BRUjqT$7tE8w"};
    const std::string wall_guid = "3ZYW59sxj8lei475l7EhLU";
    const std::string window_guid = "0tA4DSHd50le6Ov9Yu0I9X";
    const std::string wall_type = "IfcWallStandardCase";
    const double wall_volume = profile_area_times_depth(*model, wm::wall_body);
    const double window_volume = profile_area_times_depth(*model, wm::window_body);
    struct box {
        Eigen::Vector3d lower;
        Eigen::Vector3d upper;
    };
    const box wall_box = {{0, 0, 0}, {3, 0.3, 2}};
    const box window_box = {{1, 0.05, 0.5}, {2, 0.25, 1.5}};
    const struct {
        unsigned product;
        std::string type;
        std::string guid;
        std::string suffix;
        std::string representation;
        std::size_t vertices;
        std::size_t triangles;
        double volume;
        box extent;
    } expected[] = {
        // The axis: a curve, which the test kernel makes no triangles of.
        {wm::wall, wall_type, wall_guid, "-axis", "66-openings-80", 0, 0, 0.0, {}},
        // The test kernel leaves the opening's volume in the wall.
        {wm::wall, wall_type, wall_guid, "-body", "70-openings-80", 8, 12, wall_volume, wall_box},
        {wm::window, "IfcWindow", window_guid, "-body", "124", 8, 12, window_volume, window_box},
    };
    ASSERT_EQ(elements.size(), std::size(expected)) << ::testing::PrintToString(lines_of(elements));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const converted& got = elements[i];
        const auto& want = expected[i];
        SCOPED_TRACE(describe(got));
        EXPECT_EQ(got.id, static_cast<int>(want.product));
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.guid, want.guid);
        EXPECT_EQ(got.unique_id, product_id(want.guid) + want.suffix);
        EXPECT_EQ(got.representation, want.representation);
        EXPECT_EQ(got.parent_id, static_cast<int>(wm::storey));
        EXPECT_EQ(got.parents, structure);
        EXPECT_EQ(got.vertices, want.vertices);
        EXPECT_EQ(got.triangles, want.triangles);
        EXPECT_NEAR(got.volume, want.volume, 1e-12);
        if (want.vertices == 0) continue;
        EXPECT_LT((got.lower - want.extent.lower).norm(), 1e-12);
        EXPECT_LT((got.upper - want.extent.upper).norm(), 1e-12);
    }
    // 1.8 m3 of wall (0.9 m2 by 2 m) and 0.2 m3 of window (0.2 m2 by 1 m).
    EXPECT_NEAR(elements[1].volume, 1.8, 1e-12);
    EXPECT_NEAR(elements[2].volume, 0.2, 1e-12);
    EXPECT_FALSE(it->had_error_processing_elements());
    EXPECT_EQ(it->progress(), 100);
    // Every product found its material, so none is reported without one.
    EXPECT_EQ(problems(), std::vector<std::string>{});
}

TEST_F(Ifc4Conversion, WallAndWindowGetTheDefaultStylesOfTheirTypes) {
    auto it = make_iterator(*model, {});
    const std::vector<converted> elements = walk(*it);
    ASSERT_EQ(elements.size(), 3u);
    const converted& wall = elements[1];
    const converted& window = elements[2];
    ASSERT_EQ(wall.materials.size(), 1u);
    EXPECT_EQ(wall.materials[0], geom::get_default_style("IfcWallStandardCase"));
    // A standard-case wall looks like any wall.
    EXPECT_EQ(wall.materials[0]->diffuse.ccomponents(),
              geom::get_default_style("IfcWall")->diffuse.ccomponents());
    EXPECT_FALSE(wall.materials[0]->has_transparency());
    ASSERT_EQ(window.materials.size(), 1u);
    EXPECT_EQ(window.materials[0], geom::get_default_style("IfcWindow"));
    EXPECT_DOUBLE_EQ(window.materials[0]->transparency, 0.3);
    EXPECT_NE(window.materials[0], wall.materials[0]);
}

TEST_F(Ifc4Conversion, ConvertingBackUnitsGivesMillimetres) {
    geom::settings s;
    s.convert_back_units = true;
    auto it = make_iterator(*model, s);
    ASSERT_TRUE(it->settings().unit_scale);
    EXPECT_DOUBLE_EQ(*it->settings().unit_scale, 0.001);
    const std::vector<converted> elements = walk(*it);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_LT((elements[1].upper - Eigen::Vector3d(3000, 300, 2000)).norm(), 1e-9);
    EXPECT_LT((elements[2].lower - Eigen::Vector3d(1000, 50, 500)).norm(), 1e-9);
    EXPECT_LT((elements[2].upper - Eigen::Vector3d(2000, 250, 1500)).norm(), 1e-9);
}

TEST_F(Ifc4Conversion, TheWallsLayerSetAndOpeningReachTheKernel) {
    geom::settings s;
    s.apply_layersets = true;
    geom::converter c(geom::kernels::construct(model.get(), "mesh", s, log.get()), model.get(), s,
                      log.get());
    const std::unique_ptr<geom::native_element> body(c.create_brep_for_representation_and_product(
        model->instance_by_id(wm::wall_body), model->instance_by_id(wm::wall)));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->geometry->id(), "70-layerset-61-openings-80");
    const auto& kernel = dynamic_cast<mesh_kernel&>(*c.kernel());
    ASSERT_EQ(kernel.layerset_calls(), 1);
    EXPECT_EQ(kernel.last_layersets().layers.values, (std::vector<double>{-0.15, 0.15}));
    // The opening's body, placed where the opening is: 1 m along the wall,
    // 0.5 m up.
    ASSERT_EQ(kernel.openings_calls(), 1);
    const auto& openings = kernel.last_openings().openings;
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].first->instance.id(), wm::opening_body);
    EXPECT_LT((openings[0].second.translation_part() - Eigen::Vector3d(1, 0, 0.5)).norm(), 1e-12);

    // The window has no layer set and no opening.
    const std::unique_ptr<geom::native_element> window(c.create_brep_for_representation_and_product(
        model->instance_by_id(wm::window_body), model->instance_by_id(wm::window)));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry->id(), "124");
    EXPECT_EQ(kernel.layerset_calls(), 1);
    EXPECT_EQ(kernel.openings_calls(), 1);
}

TEST_F(Ifc4Conversion, ALazilyOpenedCopyGivesTheSameElements) {
    const std::vector<std::string> reference =
        lines_of(walk(*make_iterator(*model, with_parents())));
    ASSERT_EQ(reference.size(), 3u);
    const auto copy = scratch / "copy.ifc";
    std::filesystem::copy_file(wall_model_path(), copy);
    auto lazy = open(copy.string(), true);
    ASSERT_TRUE(lazy->lazy_loading());
    EXPECT_EQ(lines_of(walk(*make_iterator(*lazy, with_parents()))), reference);
    EXPECT_EQ(problems(), std::vector<std::string>{});
}

// Each iterator reads the document from a thread of its own (and, with
// several threads, from its workers): readied once by the host before any
// starts, the document gives each the elements it gives alone.
TEST_F(Ifc4Conversion, TwoIteratorsAtOnceOnALazilyOpenedDocumentGiveTheElementsOfOneAlone) {
    std::vector<std::string> reference = lines_of(walk(*make_iterator(*model, with_parents())));
    ASSERT_EQ(reference.size(), 3u);
    std::sort(reference.begin(), reference.end());
    for (const int second_threads : {1, 2}) {
        SCOPED_TRACE(second_threads);
        const auto copy = scratch / ("copy" + std::to_string(second_threads) + ".ifc");
        std::filesystem::copy_file(wall_model_path(), copy);
        auto lazy = open(copy.string(), true);
        ASSERT_TRUE(lazy->lazy_loading());
        lazy->prepare_concurrent_reads();

        struct walker {
            stored_log log;
            std::unique_ptr<geom::iterator> it;
            std::vector<std::string> lines;
            std::string failure;
        };
        walker walkers[2];
        for (int k = 0; k < 2; ++k) {
            walker& w = walkers[k];
            w.log.get().verbosity(logger::severity::notice);
            const geom::settings s = with_parents();
            w.it = std::make_unique<geom::iterator>(
                geom::kernels::construct(lazy.get(), "mesh", s, w.log.get()), s, lazy.get(),
                k == 0 ? 1 : second_threads, w.log.get());
        }
        std::vector<std::thread> threads;
        for (walker& w : walkers) {
            threads.emplace_back([&w] {
                try {
                    w.lines = lines_of(walk(*w.it));
                } catch (const std::exception& e) {
                    w.failure = e.what();
                }
            });
        }
        for (std::thread& t : threads) t.join();
        for (walker& w : walkers) {
            EXPECT_EQ(w.failure, "");
            // Several threads hand elements out as they finish.
            std::sort(w.lines.begin(), w.lines.end());
            EXPECT_EQ(w.lines, reference);
            EXPECT_FALSE(w.it->had_error_processing_elements());
            for (const std::string& line : w.log.lines()) {
                EXPECT_NE(line.rfind("error", 0), 0u) << line;
                EXPECT_NE(line.rfind("warning", 0), 0u) << line;
            }
        }
    }
}

TEST_F(Ifc4Conversion, FourThreadsGiveTheSameElements) {
    std::vector<std::string> reference = lines_of(walk(*make_iterator(*model, with_parents())));
    auto it = make_iterator(*model, with_parents(), 4);
    std::vector<std::string> concurrent;
    try {
        concurrent = lines_of(walk(*it));
    } catch (const std::logic_error& e) {
        // Switches itself on once the iterator converts on several threads.
        GTEST_SKIP() << "the iterator refuses several threads: " << e.what();
    }
    // Several threads hand elements out as they finish.
    std::sort(reference.begin(), reference.end());
    std::sort(concurrent.begin(), concurrent.end());
    EXPECT_EQ(concurrent, reference);
}

}  // namespace
}  // namespace korvane::test
