/*
 * Checks the text written by item::print and the names given by kind_to_string. Each item writes
 * its kind name at the given indent, and nested items follow four or more columns further in.
 * Values such as points, colours and matrices add their coefficients in the stream's own number
 * format. The printed helper captures one item's output as a string. Most tests compare the whole
 * text, so they fix both which fields print and in what order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "korvane/geometry/taxonomy/taxonomy.h"
#include "korvane/parse/schema.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Vector3d;
using korvane::test::error_of;
using korvane::test::pt;
using korvane::test::translation;
using korvane::test::unit_triangle;

// Writes `it` into a fresh stream, so the default number format of six significant digits applies.
std::string printed(const item& it, int indent = 0) {
    std::ostringstream out;
    it.print(out, indent);
    return out.str();
}

TEST(KindNames, EveryKindHasItsOwnName) {
    std::set<std::string> names;
    // The kinds are read as the integers 0 to 32. A set of 33 names shows that no two kinds share
    // a name.
    for (int k = 0; k <= 32; ++k) names.insert(kind_to_string(static_cast<kinds>(k)));
    EXPECT_EQ(names.size(), 33u);

    const struct {
        kinds kind;
        const char* name;
    } cases[] = {{kinds::matrix4, "matrix4"},
                 {kinds::bspline_surface, "bspline_surface"},
                 {kinds::edge, "edge"},
                 {kinds::sweep_along_curve, "sweep_along_curve"},
                 {kinds::boolean_result, "boolean_result"},
                 {kinds::offset_function, "offset_function"},
                 {kinds::colour, "colour"},
                 {kinds::style, "style"}};
    for (const auto& c : cases) EXPECT_EQ(kind_to_string(c.kind), c.name);
    // One table: every call hands out the same string object.
    EXPECT_EQ(&kind_to_string(kinds::loop), &kind_to_string(kinds::loop));
}

TEST(KindNames, AValueOutsideTheKindsIsRefused) {
    for (int k : {-1, 33, 1000}) {
        // error_of yields the message of the thrown std::out_of_range, which must carry the
        // rejected integer.
        EXPECT_EQ(error_of<std::out_of_range>([k] { kind_to_string(static_cast<kinds>(k)); }),
                  "Item kind out of range: " + std::to_string(k));
    }
}

TEST(Printing, ValuesPrintTheirNameAndCoefficients) {
    Eigen::Matrix4d rotated;
    // The comma initializer fills the matrix row by row, so row 0 is 0 -1 0 5. Printing goes
    // column by column: column 0 gives 0 1 0 0, and column 3 gives the translation 5 6 7 1 at the
    // end.
    rotated << 0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1;
    const struct {
        const char* name;
        std::function<std::shared_ptr<item>()> make;
        int indent;
        const char* text;
    } cases[] = {
        {"point without value", [] { return std::make_shared<point3>(); }, 0, "point3\n"},
        {"point", [] { return pt(1, 2, 3); }, 4, "    point3 1 2 3\n"},
        {"direction", [] { return std::make_shared<direction3>(0, -0.5, 1e-7); }, 2,
         "  direction3 0 -0.5 1e-07\n"},
        {"colour without value", [] { return std::make_shared<colour>(); }, 1, " colour\n"},
        {"colour", [] { return std::make_shared<colour>(0.25, 0.5, 1); }, 0, "colour 0.25 0.5 1\n"},
        {"matrix without value", [] { return std::make_shared<matrix4>(); }, 3, "   matrix4\n"},
        {"stored identity", [] { return std::make_shared<matrix4>(Eigen::Matrix4d::Identity()); },
         0, "matrix4 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"},
        // Column-major: the translation comes last.
        {"rotation and translation", [&] { return std::make_shared<matrix4>(rotated); }, 0,
         "matrix4 0 1 0 0 -1 0 0 0 0 0 1 0 5 6 7 1\n"},
    };
    // Each factory builds a new item, so no case sees another's state.
    for (const auto& c : cases) EXPECT_EQ(printed(*c.make(), c.indent), c.text) << c.name;
}

TEST(Printing, NumbersFollowTheStreamFormat) {
    circle c;
    c.radius = 2.5;
    std::ostringstream out;
    // Fixed notation with two decimals turns the radius into 2.50, which shows that print follows
    // the stream's settings.
    out << std::fixed << std::setprecision(2);
    c.print(out, 0);
    EXPECT_EQ(out.str(), "circle\n    radius 2.50\n");

    std::ostringstream six_digits;
    // The default precision of 6 gives 0.333333 and 1.23457e+08, and negative zero keeps its sign.
    point3(1.0 / 3.0, 123456789.0, -0.0).print(six_digits, 0);
    EXPECT_EQ(six_digits.str(), "point3 0.333333 1.23457e+08 -0\n");
}

TEST(Printing, Curves) {
    auto placed_circle = std::make_shared<circle>();
    placed_circle->radius = 2.5;
    // A placement without value prints only its name, indented four columns under the curve.
    placed_circle->matrix = std::make_shared<matrix4>();
    EXPECT_EQ(printed(*placed_circle), "circle\n    matrix4\n    radius 2.5\n");
    placed_circle->matrix = translation(1, 2, 3);
    EXPECT_EQ(printed(*placed_circle, 2),
              "  circle\n"
              "      matrix4 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1\n"
              "      radius 2.5\n");

    // A curve without placement prints no placement line.
    circle bare;
    bare.radius = 1;
    EXPECT_EQ(printed(bare), "circle\n    radius 1\n");

    ellipse e;
    e.radius = 3;
    e.radius2 = 1;
    e.matrix = std::make_shared<matrix4>();
    // An ellipse writes both radii on one line labelled radii.
    EXPECT_EQ(printed(e, 1), " ellipse\n     matrix4\n     radii 3 1\n");

    line l;
    EXPECT_EQ(printed(l), "line\n");
    l.matrix = std::make_shared<matrix4>();
    EXPECT_EQ(printed(l), "line\n    matrix4\n");
}

TEST(Printing, ItemsWithoutPrinterOfTheirOwnPrintTheirName) {
    // Each of these is expected to print only its kind name at the indent. The revolve and sweep
    // are built with null members, so nothing nested could print.
    const std::shared_ptr<item> items[] = {
        std::make_shared<bspline_curve>(),
        std::make_shared<offset_curve>(),
        std::make_shared<plane>(),
        std::make_shared<cylinder>(),
        std::make_shared<sphere>(),
        std::make_shared<torus>(),
        std::make_shared<bspline_surface>(),
        std::make_shared<revolve>(nullptr, nullptr, pt(0, 0, 0),
                                  std::make_shared<direction3>(0, 0, 1), std::nullopt),
        std::make_shared<sweep_along_curve>(nullptr, nullptr, nullptr, std::make_shared<line>()),
        std::make_shared<functor_item>(
            1.0, [](double) { return Eigen::Matrix4d::Identity().eval(); }, express::base()),
    };
    for (const auto& it : items) {
        EXPECT_EQ(printed(*it, 2), "  " + kind_to_string(it->kind()) + "\n");
    }
    // A bare node prints nothing at all, not even a newline.
    EXPECT_EQ(printed(node(), 2), "");
}

TEST(Printing, StyleIndentsItsColoursUnderTheirLabels) {
    // Style fields sit five columns in. A colour sits under its label, shifted by the label's
    // length: at indent 0, "diffuse" starts at column 5, has 7 letters, and its colour starts at
    // column 12.
    style only_diffuse("x");
    only_diffuse.diffuse = colour(0.5, 0.5, 0.5);
    EXPECT_EQ(printed(only_diffuse),
              "style\n"
              "     name x\n"
              "     diffuse\n"
              "            colour 0.5 0.5 0.5\n");

    style both("brick");
    both.diffuse = colour(1, 0, 0);
    both.specular = colour(0.1, 0.2, 0.3);
    both.surface_colour = colour(0, 1, 0);
    both.specularity = 64;
    both.transparency = 0.5;
    // The surface colour, specularity and transparency are set but do not appear. At indent 2,
    // "specular" starts at 7 and its colour at 7 + 8 = 15.
    EXPECT_EQ(printed(both, 2),
              "  style\n"
              "       name brick\n"
              "       diffuse\n"
              "              colour 1 0 0\n"
              "       specular\n"
              "               colour 0.1 0.2 0.3\n");

    // A default style still prints the name label, followed by one space and nothing else.
    EXPECT_EQ(printed(style()), "style\n     name \n");
}

TEST(Printing, EdgeMarksItsOrientationAndSense) {
    const struct {
        // [R] appears only where the optional holds false. Unset and true both print a blank mark.
        std::optional<bool> orientation, sense;
        const char* first_line;
    } cases[] = {
        {std::nullopt, std::nullopt, "edge [ ] [ ]\n"},
        {false, std::nullopt, "edge [R] [ ]\n"},
        {true, false, "edge [ ] [R]\n"},
        {false, false, "edge [R] [R]\n"},
    };
    for (const auto& c : cases) {
        edge e;
        e.orientation = c.orientation;
        e.curve_sense = c.sense;
        const std::string text = printed(e);
        // Only the first line is compared, since the ends are printed the same way in every case.
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.first_line);
    }
}

TEST(Printing, EdgeEnds) {
    // The end is left unset, so the end label prints with nothing under it. Labels and values
    // share indent + 4.
    edge parameter_to_unset;
    parameter_to_unset.start = 0.0;
    EXPECT_EQ(printed(parameter_to_unset, 2),
              "  edge [ ] [ ]\n"
              "      start\n"
              "      parameter 0\n"
              "      end\n");

    edge on_circle;
    auto basis = std::make_shared<circle>();
    basis->radius = 2;
    on_circle.basis = basis;
    on_circle.start = pt(2, 0, 0);
    on_circle.end = 1.5;
    // The basis curve prints right after the first line, before the start label.
    EXPECT_EQ(printed(on_circle),
              "edge [ ] [ ]\n"
              "    circle\n"
              "        radius 2\n"
              "    start\n"
              "    point3 2 0 0\n"
              "    end\n"
              "    parameter 1.5\n");

    // A point end without point object prints its label alone.
    edge missing_point(nullptr, pt(1, 1, 1));
    // The start holds a null point pointer, so only its label prints.
    EXPECT_EQ(printed(missing_point),
              "edge [ ] [ ]\n"
              "    start\n"
              "    end\n"
              "    point3 1 1 1\n");
}

TEST(Printing, EdgePrintsItsModelInstanceWhileItExists) {
    // A record with id 7 in a test schema prints as #7=IfcWall($,$,$,$), with its four attributes
    // unset.
    const auto schema = korvane::test::build_test_schema("EdgePrinting");
    auto record = korvane::test::make_record(*schema->declaration_by_name("IfcWall"), 7);
    edge e(pt(0, 0, 0), pt(1, 0, 0));
    e.instance = express::base(record);

    // The instance's text with the type name as the schema spells it.
    EXPECT_EQ(printed(e),
              "edge [ ] [ ]\n"
              "    start\n"
              "    point3 0 0 0\n"
              "    end\n"
              "    point3 1 0 0\n"
              "    #7=IfcWall($,$,$,$)\n");

    record.reset();
    // After the test's own pointer is reset, the instance line is expected to vanish, so the edge
    // does not keep the record alive.
    EXPECT_EQ(printed(e),
              "edge [ ] [ ]\n"
              "    start\n"
              "    point3 0 0 0\n"
              "    end\n"
              "    point3 1 0 0\n");
}

TEST(Printing, Extrusion) {
    auto profile = std::make_shared<face>();
    extrusion solid_block(translation(9, 9, 9), profile, std::make_shared<direction3>(0, 0, 1), 3);
    // The placement is not printed. The depth follows the name on the first line, then the
    // direction and the profile face come in that order.
    EXPECT_EQ(printed(solid_block),
              "extrusion 3\n"
              "    direction3 0 0 1\n"
              "    face\n");
    extrusion nothing_held(nullptr, nullptr, nullptr, 0.5);
    // With null members, only the name and depth are printed.
    EXPECT_EQ(printed(nothing_held, 1), " extrusion 0.5\n");
}

// The three edges of unit_triangle, printed at indent 0 and shifted by the callers to their
// nesting depth.
const char* const triangle_text =
    "edge [ ] [ ]\n"
    "    start\n"
    "    point3 0 0 0\n"
    "    end\n"
    "    point3 1 0 0\n"
    "edge [ ] [ ]\n"
    "    start\n"
    "    point3 1 0 0\n"
    "    end\n"
    "    point3 0 1 0\n"
    "edge [ ] [ ]\n"
    "    start\n"
    "    point3 0 1 0\n"
    "    end\n"
    "    point3 0 0 0\n";

// `text` with `indent` spaces in front of every line.
std::string shifted(const std::string& text, int indent) {
    std::string result;
    std::istringstream lines(text);
    // getline drops each newline, and the loop adds it back, so an empty text stays empty.
    for (std::string line; std::getline(lines, line);) {
        result += std::string(indent, ' ') + line + "\n";
    }
    return result;
}

TEST(Printing, ShellOfOneFaceWithoutBasis) {
    auto f = std::make_shared<face>();
    f->children.push_back(unit_triangle());
    shell s;
    s.children.push_back(f);
    // Nesting runs shell, face at 4, loop at 8, edges at 12. The closed state comes last at 4 and
    // reads unknown while unset.
    EXPECT_EQ(printed(s),
              "shell\n"
              "    face\n"
              "        loop\n" +
                  shifted(triangle_text, 12) + "    closed unknown\n");

    const struct {
        std::optional<bool> closed;
        const char* line;
    } states[] = {{true, "closed yes"}, {false, "closed no"}};
    for (const auto& state : states) {
        shell empty;
        empty.closed = state.closed;
        EXPECT_EQ(printed(empty, 2), std::string("  shell\n      ") + state.line + "\n");
    }
}

TEST(Printing, FacePrintsItsBasisAfterItsLoops) {
    face f;
    f.children.push_back(unit_triangle());
    f.basis = std::make_shared<plane>();
    // The basis label comes after all loops, with the surface four columns under it.
    EXPECT_EQ(printed(f), "face\n    loop\n" + shifted(triangle_text, 8) +
                              "    basis\n"
                              "        plane\n");
}

TEST(Printing, CollectionsPrintAPlacementOnlyWhenItIsNoIdentity) {
    const struct {
        const char* name;
        std::shared_ptr<matrix4> placement;
        const char* placement_text;
    } cases[] = {
        {"none", nullptr, ""},
        {"without value", std::make_shared<matrix4>(), ""},
        {"stored identity", std::make_shared<matrix4>(Eigen::Matrix4d::Identity()), ""},
        {"translation", translation(0, 0, 4), "    matrix4 1 0 0 0 0 1 0 0 0 0 1 0 0 0 4 1\n"},
    };
    for (const auto& c : cases) {
        collection group;
        group.matrix = c.placement;
        // The null child is skipped without leaving a line.
        group.children = {std::make_shared<plane>(), nullptr, std::make_shared<line>()};
        // A placement line appears only for a matrix that differs from the identity. An unset
        // value and a stored identity both print nothing.
        EXPECT_EQ(printed(group), std::string("collection\n") + c.placement_text +
                                      "    plane\n"
                                      "    line\n")
            << c.name;
    }
}

TEST(Printing, LoftPrintsItsAxisWhenItHasOne) {
    loft without_axis;
    without_axis.children.push_back(unit_triangle());
    // A loft without axis prints its loops just as a face does.
    EXPECT_EQ(printed(without_axis), "loft\n    loop\n" + shifted(triangle_text, 8));

    loft along_line;
    along_line.axis = std::make_shared<line>();
    EXPECT_EQ(printed(along_line, 1),
              " loft\n"
              "     axis\n"
              "         line\n");

    boolean_result difference;
    difference.operation = boolean_result::op_subtraction;
    difference.children = {std::make_shared<plane>()};
    solid block;
    // The subtraction is not printed, only the kind name and the children.
    EXPECT_EQ(printed(difference), "boolean_result\n    plane\n");
    EXPECT_EQ(printed(block), "solid\n");
}

}  // namespace
