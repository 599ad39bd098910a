// Coordinates, directions, depths and unit factors that are no finite
// numbers, in variants of the real wall model (tests/data/
// ifc4_wall_with_opening_and_window.ifc) converted by the IFC4 test mapping
// and the test kernel "mesh". An element whose geometry holds a coordinate
// that is not finite is still handed over, with the warning GEO062 naming
// its product, and the iterator reports an error; the box of
// compute_bounds never takes such a coordinate. On one thread and on
// several.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/element.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/parse/file.h"
#include "tests/geometry/conversion/ifc4_model_fixtures.h"

namespace korvane::test {
namespace {

namespace wm = wall_model;

const std::string non_finite_warning = "Element geometry has non-finite coordinates.";

struct edit {
    std::string from;
    std::string to;
};

// Where the number that is not finite ends up: in the kernel's shape
// alone, or in a placement (the element's or a conversion result's), which
// native and serialised elements show as well.
enum class lands_in { shape, placement };

struct non_finite_case {
    const char* what;
    std::vector<edit> edits;
    lands_in lands;
    // The product of each element warned about.
    std::multiset<unsigned> warned;
    // No vertex of the model is left finite: the exact box stays empty.
    bool nothing_finite = false;
};

// The unit lines of the model, and a length unit of a conversion factor
// (new instances #900 and #901).
const std::string millimetre = wall_model_length_unit;
const std::string metre = "#8 = IFCSIUNIT(*, .LENGTHUNIT., $, .METRE.);";
const std::string kilometre = "#8 = IFCSIUNIT(*, .LENGTHUNIT., .KILO., .METRE.);";
edit unit_of_factor(const std::string& factor) {
    return {millimetre,
            "#8 = IFCCONVERSIONBASEDUNIT(#12, .LENGTHUNIT., 'ODD', #900);\n"
            "#900 = IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(" +
                factor +
                "), #901);\n"
                "#901 = IFCSIUNIT(*, .LENGTHUNIT., $, .METRE.);"};
}

// The wall's body: its extrusion, the extrusion's position and a corner of
// its profile.
const std::string wall_solid = "#71 = IFCEXTRUDEDAREASOLID(#72, #79, #27, 2000.);";
const std::string wall_solid_position = "#79 = IFCAXIS2PLACEMENT3D(#24, $, $);";
const std::string wall_corner = "#76 = IFCCARTESIANPOINT((3000., 300.));";
// The wall's, the opening's and the window's own placements.
const std::string wall_position = "#47 = IFCAXIS2PLACEMENT3D(#24, $, $);";
const std::string opening_location = "#83 = IFCCARTESIANPOINT((1000., 0., 500.));";
const std::string window_location = "#105 = IFCCARTESIANPOINT((0., 50., 0.));";

// The wall extruded along a direction of its own.
edit wall_direction(const std::string& ratios) {
    return {wall_solid,
            "#71 = IFCEXTRUDEDAREASOLID(#72, #79, #900, 2000.);\n"
            "#900 = IFCDIRECTION((" +
                ratios + "));"};
}

edit wall_depth(const std::string& depth) {
    return {wall_solid, "#71 = IFCEXTRUDEDAREASOLID(#72, #79, #27, " + depth + ");"};
}

edit wall_corner_at(const std::string& coordinates) {
    return {wall_corner, "#76 = IFCCARTESIANPOINT((" + coordinates + "));"};
}

// A placement that was at the origin moved to a point of its own, #900
// (the wall's) or #901 (its solid's).
edit placed_at(const std::string& placement, const std::string& point,
               const std::string& coordinates) {
    std::string moved = placement;
    moved.replace(moved.find("#24"), 3, point);
    return {placement, moved + "\n" + point + " = IFCCARTESIANPOINT((" + coordinates + "));"};
}

edit wall_placed_at(const std::string& coordinates) {
    return placed_at(wall_position, "#900", coordinates);
}

edit wall_solid_placed_at(const std::string& coordinates) {
    return placed_at(wall_solid_position, "#901", coordinates);
}

// The wall is two elements (its axis, a curve without vertices, and its
// body); the window one. The opening only voids the wall; the window is
// placed relative to the opening, the opening relative to the wall.
std::vector<non_finite_case> non_finite_cases() {
    const unsigned wall = wm::wall;
    const unsigned window = wm::window;
    const lands_in shape = lands_in::shape;
    const lands_in placement = lands_in::placement;
    return {
        {"a NaN coordinate", {wall_corner_at("+nan, 300.")}, shape, {wall}},
        {"an infinite coordinate (out of range when read)",
         {wall_corner_at("1.E400, 300.")},
         shape,
         {wall}},
        {"an infinite placement coordinate",
         {{window_location, "#105 = IFCCARTESIANPOINT((0., -inf, 0.));"}},
         placement,
         {window}},
        {"a NaN position of a solid", {wall_solid_placed_at("+nan, 0., 0.")}, placement, {wall}},
        {"a NaN extrusion direction", {wall_direction("0., +nan, 1.")}, shape, {wall}},
        {"an infinite extrusion direction", {wall_direction("1.E400, 0., 1.")}, shape, {wall}},
        {"a NaN placement axis",
         {{wall_position,
           "#47 = IFCAXIS2PLACEMENT3D(#24, #900, $);\n"
           "#900 = IFCDIRECTION((+nan, 0., 1.));"}},
         placement,
         {wall, wall, window},
         true},
        {"a NaN depth", {wall_depth("+nan")}, shape, {wall}},
        {"an infinite depth", {wall_depth("+inf")}, shape, {wall}},
        {"a NaN unit factor", {unit_of_factor("+nan")}, placement, {wall, wall, window}, true},
        {"an infinite unit factor",
         {unit_of_factor("1.E400")},
         placement,
         {wall, wall, window},
         true},
        {"a coordinate of 1e308 in kilometres",
         {{millimetre, kilometre}, wall_corner_at("1.E308, 300.")},
         shape,
         {wall}},
        {"placements whose product overflows",
         {{millimetre, metre},
          {opening_location, "#83 = IFCCARTESIANPOINT((1.E308, 0., 500.));"},
          {window_location, "#105 = IFCCARTESIANPOINT((1.E308, 50., 0.));"}},
         placement,
         {window}},
        {"a solid placed far within a far placement",
         {{millimetre, metre},
          wall_placed_at("1.E308, 0., 0."),
          wall_solid_placed_at("1.E308, 0., 0.")},
         placement,
         {wall}},
        // The mesh and the placement are finite, the placed vertices are not.
        {"a far vertex placed farther",
         {{millimetre, metre}, wall_placed_at("1.E308, 0., 0."), wall_corner_at("1.E308, 300.")},
         shape,
         {wall}},
        // The same numbers placed back towards the origin: nothing to report.
        {"a far vertex placed back",
         {{millimetre, metre}, wall_placed_at("-1.E308, 0., 0."), wall_corner_at("1.E308, 300.")},
         placement,
         {}},
        {"the model as it is", {}, placement, {}},
    };
}

std::string edited_model(const std::vector<edit>& edits) {
    std::string text = read_text(wall_model_path());
    for (const edit& e : edits) {
        const std::size_t at = text.find(e.from);
        EXPECT_NE(at, std::string::npos) << e.from;
        if (at != std::string::npos) text.replace(at, e.from.size(), e.to);
    }
    return text;
}

bool finite_box(const geom::iterator& it) {
    return it.bounds_min().ccomponents().allFinite() && it.bounds_max().ccomponents().allFinite();
}

std::string box_text(const geom::iterator& it) {
    std::ostringstream text;
    text << it.bounds_min().ccomponents().transpose() << " / "
         << it.bounds_max().ccomponents().transpose();
    return text.str();
}

// The empty box of compute_bounds: +infinity to -infinity.
bool empty_box(const geom::iterator& it) {
    const double infinity = std::numeric_limits<double>::infinity();
    return it.bounds_min().ccomponents() == Eigen::Vector3d::Constant(infinity) &&
           it.bounds_max().ccomponents() == Eigen::Vector3d::Constant(-infinity);
}

class Ifc4NonFinite : public Ifc4ModelTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        Ifc4ModelTest::SetUp();
        if (IsSkipped()) return;
        log.get().verbosity(logger::severity::notice);
    }

    int threads() const { return GetParam(); }

    // The model with the case's edits, in a file of its own.
    std::unique_ptr<korvane::file> open_case(const non_finite_case& c) {
        return open_text(edited_model(c.edits), "case" + std::to_string(++opened_) + ".ifc");
    }

    std::unique_ptr<geom::iterator> make_iterator(korvane::file& document,
                                                  const geom::settings& s = {}) {
        return std::make_unique<geom::iterator>(
            geom::kernels::construct(&document, "mesh", s, log.get()), s, &document, threads(),
            log.get());
    }

    // The products of the elements of a walk, every element taken.
    static std::multiset<unsigned> walk(geom::iterator& it) {
        std::multiset<unsigned> products;
        if (!it.initialize()) return products;
        do {
            products.insert(static_cast<unsigned>(it.get()->id));
        } while (it.next());
        return products;
    }

    // The products that GEO062 named, by the instance each record gives
    // ("#45=IfcWallStandardCase(...)"); the log is emptied.
    std::multiset<unsigned> warned_products() {
        std::multiset<unsigned> products;
        for (const log_message& m : log.get().log_messages()) {
            if (std::string(m.code) != "GEO062") continue;
            EXPECT_EQ(m.severity, static_cast<int>(logger::severity::warning));
            EXPECT_EQ(m.message, non_finite_warning);
            EXPECT_EQ(m.instance.rfind('#', 0), 0u) << m.instance;
            products.insert(static_cast<unsigned>(std::stoul(m.instance.substr(1))));
        }
        log.get().clear();
        return products;
    }

  private:
    int opened_ = 0;
};

std::string threads_label(const ::testing::TestParamInfo<int>& param) {
    return std::to_string(param.param) + "_threads";
}

INSTANTIATE_TEST_SUITE_P(Threads, Ifc4NonFinite, ::testing::Values(1, 4), threads_label);

const std::multiset<unsigned> every_element = {wm::wall, wm::wall, wm::window};

TEST_P(Ifc4NonFinite, AnElementWithNonFiniteCoordinatesIsReportedAndHandedOver) {
    for (const non_finite_case& c : non_finite_cases()) {
        SCOPED_TRACE(c.what);
        const auto document = open_case(c);
        const auto it = make_iterator(*document);
        EXPECT_EQ(walk(*it), every_element);
        EXPECT_EQ(warned_products(), c.warned);
        EXPECT_EQ(it->had_error_processing_elements(), !c.warned.empty());
    }
}

// Native and serialised elements show the placements, not the kernel's
// shapes: what lands in a placement is reported for them as well.
TEST_P(Ifc4NonFinite, NativeAndSerialisedElementsAreCheckedByTheirPlacements) {
    for (const auto output : {geom::settings_detail::NATIVE, geom::settings_detail::SERIALIZED}) {
        geom::settings s;
        s.iterator_output = output;
        for (const non_finite_case& c : non_finite_cases()) {
            if (c.lands != lands_in::placement) continue;
            SCOPED_TRACE(std::string(c.what) + ", output " + std::to_string(output));
            const auto document = open_case(c);
            const auto it = make_iterator(*document, s);
            EXPECT_EQ(walk(*it), every_element);
            EXPECT_EQ(warned_products(), c.warned);
            EXPECT_EQ(it->had_error_processing_elements(), !c.warned.empty());
        }
    }
}

// The products of one representation share one mesh, which is passed over
// once; each product is placed on its own.
TEST_P(Ifc4NonFinite, ProductsSharingAMeshAreReportedEachOnItsOwn) {
    const edit window_shares_wall_body = {"#106 = IFCPRODUCTDEFINITIONSHAPE($, $, (#124));",
                                          "#106 = IFCPRODUCTDEFINITIONSHAPE($, $, (#70));"};
    const struct {
        const char* what;
        edit change;
        std::multiset<unsigned> warned;
    } cases[] = {
        {"the window placed at infinity",
         {window_location, "#105 = IFCCARTESIANPOINT((0., -inf, 0.));"},
         {wm::window}},
        {"the shared mesh not finite", wall_depth("+nan"), {wm::wall, wm::window}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto document = open_text(edited_model({window_shares_wall_body, c.change}));
        const auto it = make_iterator(*document);
        EXPECT_EQ(walk(*it), every_element);
        EXPECT_EQ(warned_products(), c.warned);
        EXPECT_TRUE(it->had_error_processing_elements());
    }
}

TEST_P(Ifc4NonFinite, ComputeBoundsStaysFinite) {
    for (const non_finite_case& c : non_finite_cases()) {
        SCOPED_TRACE(c.what);
        const auto document = open_case(c);
        const auto exact = make_iterator(*document);
        ASSERT_TRUE(exact->initialize());
        exact->compute_bounds(true);
        if (c.nothing_finite) {
            EXPECT_TRUE(empty_box(*exact));
        } else {
            EXPECT_TRUE(finite_box(*exact)) << box_text(*exact);
        }
        // The placements of the products alone.
        const auto rough = make_iterator(*document);
        rough->compute_bounds(false);
        EXPECT_TRUE(empty_box(*rough) || finite_box(*rough)) << box_text(*rough);
    }
}

TEST_P(Ifc4NonFinite, ComputeBoundsKeepsTheFiniteVerticesAndPlacements) {
    // The window placed at y = -infinity: only the wall is left, its body
    // from (0, 0, 0) to (3, 0.3, 2) m, its placement at the origin.
    const auto document =
        open_text(edited_model({{window_location, "#105 = IFCCARTESIANPOINT((0., -inf, 0.));"}}));
    const auto exact = make_iterator(*document);
    ASSERT_TRUE(exact->initialize());
    exact->compute_bounds(true);
    EXPECT_LT(exact->bounds_min().ccomponents().norm(), 1e-12) << box_text(*exact);
    EXPECT_LT((exact->bounds_max().ccomponents() - Eigen::Vector3d(3, 0.3, 2)).norm(), 1e-12)
        << box_text(*exact);
    const auto rough = make_iterator(*document);
    rough->compute_bounds(false);
    EXPECT_EQ(rough->bounds_min().ccomponents(), Eigen::Vector3d::Zero()) << box_text(*rough);
    EXPECT_EQ(rough->bounds_max().ccomponents(), Eigen::Vector3d::Zero()) << box_text(*rough);
}

}  // namespace
}  // namespace korvane::test
