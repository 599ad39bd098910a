/*
 * Checks how a conversion_result holds its pieces: an adopted shape, a shared placement and an
 * optional shared style. The constructors fill a null or missing placement with an identity of the
 * result's own. Copies share the shape, and moves leave the source with no shape, placement or
 * style. append and prepend, like compose_placements, build a new matrix rather than change the
 * one that is shared. apply_transform passes a scaled copy of the placement to the shape's
 * transformed. mesh_shape::live_count shows when an adopted shape is deleted, and the last test
 * covers the plain records for layer sets and tasks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/conversion/conversion_result.h"
#include "korvane/geometry/taxonomy/points.h"
#include "tests/geometry/support/mesh_shape.h"
#include "tests/support/error_text.h"

namespace {

using korvane::geom::compose_placements;
using korvane::geom::conversion_result;
using korvane::geom::conversion_result_shape;
using korvane::geom::taxonomy::matrix4;
using korvane::geom::taxonomy::style;
using korvane::test::error_of;
using korvane::test::mesh_shape;

// Each call makes a new matrix4, so the tests can tell placements apart by pointer as well as by
// value.
std::shared_ptr<matrix4> placement_of(const Eigen::Matrix4d& m) {
    return std::make_shared<matrix4>(m);
}

// A rotation about z by 90 degrees, then a move by (1, 2, 3).
Eigen::Matrix4d turn_and_move() {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    // The rotation fills the upper-left 3x3 and the translation fills the last column, so a point
    // is turned first and then moved: (1, 0, 0) becomes (0, 1, 0) and then (1, 3, 3).
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).matrix();
    m.topRightCorner<3, 1>() = Eigen::Vector3d(1, 2, 3);
    return m;
}

Eigen::Matrix4d scaling(double x, double y, double z) {
    // The fourth diagonal entry is 1, so w stays as it is; multiplied on the left of turn_and_move
    // it also scales the translation column.
    return Eigen::Vector4d(x, y, z, 1).asDiagonal();
}

// The new mesh goes to the caller; every use here passes it straight to a conversion_result, and
// the live-count checks show that result deletes it.
mesh_shape* unit_triangle() { return mesh_shape::single_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); }

// Remembers the placement each `transformed` call is given.
struct recording_mesh : mesh_shape {
    // One point, (1, 0, 0), and no triangles, so the test can follow a single point through
    // transformed.
    explicit recording_mesh(std::vector<std::shared_ptr<matrix4>>& placements)
        : mesh_shape({{1, 0, 0}}, {}, false), seen(placements) {}
    // Records the placement pointer and then lets the base class transform the points, so the
    // result can still be checked by its coordinates.
    conversion_result_shape* transformed(std::shared_ptr<matrix4> placement) const override {
        seen.push_back(placement);
        return mesh_shape::transformed(placement);
    }
    // A reference to the caller's vector, which must outlive the mesh and every result that holds
    // it.
    std::vector<std::shared_ptr<matrix4>>& seen;
};

TEST(ConversionResult, ConstructorsAdoptTheShapeAndFillInAnIdentityPlacement) {
    // Counts relative to the live shapes already there, so shapes made elsewhere do not change the
    // outcome.
    const long live_before = mesh_shape::live_count();
    {
        const auto given_placement = placement_of(turn_and_move());
        const auto given_style = std::make_shared<style>("s");
        struct constructed {
            const char* name;
            conversion_result result;
            const mesh_shape* shape;
            bool given_placement;
            bool styled;
        };
        // One new shape for each of the five constructor forms, so each case can check that its
        // result holds exactly the pointer it was given.
        mesh_shape* shapes[5];
        for (auto*& shape : shapes) shape = unit_triangle();
        std::vector<constructed> cases = {
            {"placement, shape, style",
             conversion_result(1, given_placement, shapes[0], given_style), shapes[0], true, true},
            {"placement, shape", conversion_result(2, given_placement, shapes[1]), shapes[1], true,
             false},
            {"null placement, shape, style", conversion_result(3, nullptr, shapes[2], given_style),
             shapes[2], false, true},
            {"shape, style", conversion_result(4, shapes[3], given_style), shapes[3], false, true},
            {"shape", conversion_result(5, shapes[4]), shapes[4], false, false},
        };
        // The results were copied into the vector and the copies share the shape, so only the five
        // adopted shapes are alive.
        EXPECT_EQ(mesh_shape::live_count(), live_before + 5);
        int id = 1;
        // Keeps the identity placement from the previous case without a given placement, to show
        // the results do not share one identity object.
        std::shared_ptr<matrix4> earlier_identity;
        for (const constructed& c : cases) {
            const conversion_result& r = c.result;
            EXPECT_EQ(r.ItemId(), id++) << c.name;
            EXPECT_EQ(r.shape().get(), c.shape) << c.name;
            // No result has a null placement, even one built with an explicit nullptr.
            ASSERT_TRUE(r.placement()) << c.name;
            if (c.given_placement) {
                EXPECT_EQ(r.placement(), given_placement) << c.name;
            } else {
                // A fresh identity of its own for every result.
                EXPECT_FALSE(*r.placement()) << c.name;
                // Each result without a given placement gets a separate identity object.
                EXPECT_NE(r.placement(), earlier_identity) << c.name;
                earlier_identity = r.placement();
            }
            EXPECT_EQ(r.hasStyle(), c.styled) << c.name;
            // Without a style, style_ptr is null and hasStyle is false; with a style, both point
            // at the shared object.
            EXPECT_EQ(r.style_ptr(), c.styled ? given_style : nullptr) << c.name;
            if (c.styled) {
                // style() returns the shared style itself, not a copy of it.
                EXPECT_EQ(&r.style(), given_style.get()) << c.name;
            }
        }
    }
    // Leaving the scope destroyed every result, and with the last holder gone each adopted shape
    // was deleted.
    EXPECT_EQ(mesh_shape::live_count(), live_before);
}

TEST(ConversionResult, CopiesShareAndMovesEmptyTheSource) {
    const long live_before = mesh_shape::live_count();
    {
        const auto s = std::make_shared<style>("s");
        conversion_result original(7, placement_of(turn_and_move()), unit_triangle(), s);
        // A copy shares the shape, placement and style pointers; the live count stays at one, so
        // the shape was not cloned.
        conversion_result copy(original);
        EXPECT_EQ(copy.shape(), original.shape());
        EXPECT_EQ(copy.placement(), original.placement());
        EXPECT_EQ(copy.style_ptr(), original.style_ptr());
        EXPECT_EQ(mesh_shape::live_count(), live_before + 1);

        // This result holds a second triangle, which raises the count to two until the assignment
        // below releases it.
        conversion_result assigned(1, unit_triangle());
        assigned = copy;
        // The shape the assigned result held is gone.
        EXPECT_EQ(mesh_shape::live_count(), live_before + 1);
        EXPECT_EQ(assigned.ItemId(), 7);
        const conversion_result& itself = assigned;
        // Assigning a result to itself through a reference must keep its shape, which other
        // holders still share.
        assigned = itself;
        EXPECT_EQ(assigned.shape(), original.shape());

        // A move takes all three pointers, so the source's placement is null here, which a
        // constructor never leaves it.
        const conversion_result moved(std::move(copy));
        EXPECT_EQ(moved.shape(), original.shape());
        EXPECT_FALSE(copy.shape());
        EXPECT_FALSE(copy.placement());
        EXPECT_FALSE(copy.style_ptr());
        EXPECT_FALSE(copy.hasStyle());

        conversion_result move_assigned(2, unit_triangle());
        // The triangle that move_assigned held is released and the shared one is still held, so
        // the count stays at one more than before.
        move_assigned = std::move(assigned);
        EXPECT_FALSE(assigned.shape());
        EXPECT_FALSE(assigned.placement());
        EXPECT_FALSE(assigned.style_ptr());
        EXPECT_EQ(mesh_shape::live_count(), live_before + 1);
    }
    // The results that shared the first triangle are gone, so the triangle is deleted.
    EXPECT_EQ(mesh_shape::live_count(), live_before);
}

TEST(ConversionResult, AppendComposesOnTheRightAndPrependOnTheLeft) {
    const Eigen::Matrix4d p = turn_and_move();
    const Eigen::Matrix4d a = scaling(2, 3, 4);
    Eigen::Matrix4d b = Eigen::Matrix4d::Identity();
    // A pure translation. Put before or after the turn it gives a different product, so the order
    // of composition shows in the result.
    b.topRightCorner<3, 1>() = Eigen::Vector3d(5, 0, -1);

    conversion_result appended(1, placement_of(p), unit_triangle());
    appended.append(placement_of(a));
    appended.append(placement_of(b));
    // append multiplies on the right each time: p, then p*a, then p*a*b.
    EXPECT_TRUE(appended.placement()->ccomponents().isApprox(p * a * b));

    conversion_result prepended(1, placement_of(p), unit_triangle());
    prepended.prepend(placement_of(a));
    prepended.prepend(placement_of(b));
    // prepend multiplies on the left each time: p, then a*p, then b*a*p.
    EXPECT_TRUE(prepended.placement()->ccomponents().isApprox(b * a * p));
    // Makes sure these matrices do not commute, so that the two checks above actually tell the
    // orders apart.
    EXPECT_FALSE((p * a * b).isApprox(b * a * p));
}

TEST(ConversionResult, AppendMakesANewPlacementAndLeavesTheOldOne) {
    const auto old_placement = placement_of(turn_and_move());
    conversion_result r(1, old_placement, unit_triangle());
    // Appending an identity keeps the values but still replaces the pointer.
    r.append(std::make_shared<matrix4>());
    EXPECT_NE(r.placement(), old_placement);
    EXPECT_EQ(r.placement()->ccomponents(), turn_and_move());

    r.prepend(placement_of(scaling(2, 2, 2)));
    // The caller's first matrix is unchanged by both calls.
    EXPECT_EQ(old_placement->ccomponents(), turn_and_move());
}

TEST(ConversionResult, ComposedPlacementsTreatANullPlacementAsTheIdentity) {
    const auto m = placement_of(turn_and_move());
    // Multiplies left by right, as a product of matrices does.
    const auto product = compose_placements(m, placement_of(scaling(2, 2, 2)));
    EXPECT_TRUE(product->ccomponents().isApprox(turn_and_move() * scaling(2, 2, 2)));
    for (const auto& composed : {compose_placements(m, nullptr), compose_placements(nullptr, m)}) {
        // A null on either side counts as the identity, but the product is always a new object,
        // never the operand it was given.
        EXPECT_NE(composed, m);
        EXPECT_EQ(composed->ccomponents(), turn_and_move());
    }
    EXPECT_EQ(compose_placements(nullptr, std::make_shared<matrix4>())->ccomponents(),
              Eigen::Matrix4d::Identity());
}

TEST(ConversionResult, ApplyTransformScalesACloneOfThePlacementUnlessTheScaleIsOne) {
    std::vector<std::shared_ptr<matrix4>> seen;
    const auto placement = placement_of(turn_and_move());
    const conversion_result r(1, placement, new recording_mesh(seen));

    // apply_transform returns a new shape that the caller owns, so it is held in a unique_ptr.
    const std::unique_ptr<conversion_result_shape> unscaled(r.apply_transform(1.0));
    ASSERT_EQ(seen.size(), 1u);
    // With a scale of exactly 1.0 the result's own placement pointer is passed through.
    EXPECT_EQ(seen[0], placement);

    const std::unique_ptr<conversion_result_shape> scaled(r.apply_transform(2.0));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[1], placement);
    // Any other scale multiplies a new matrix on the left of the placement, so the translation is
    // scaled too; the result and its placement are left unchanged.
    EXPECT_EQ(seen[1]->ccomponents(), scaling(2, 2, 2) * turn_and_move());
    EXPECT_EQ(r.placement(), placement);
    EXPECT_EQ(placement->ccomponents(), turn_and_move());

    // The point (1, 0, 0) turned to (0, 1, 0) and moved by (1, 2, 3); then
    // doubled.
    const auto& unscaled_points = dynamic_cast<const mesh_shape&>(*unscaled).points();
    const auto& scaled_points = dynamic_cast<const mesh_shape&>(*scaled).points();
    // (1, 0, 0) turns to (0, 1, 0) and moves by (1, 2, 3) to (1, 3, 3); scaled by 2 on the left it
    // becomes (2, 6, 6).
    EXPECT_TRUE(unscaled_points[0].isApprox(Eigen::Vector3d(1, 3, 3)));
    EXPECT_TRUE(scaled_points[0].isApprox(Eigen::Vector3d(2, 6, 6)));
}

TEST(ConversionResult, StylesCanBeReplacedAndRemoved) {
    conversion_result r(1, unit_triangle(), std::make_shared<style>("first"));
    const auto second = std::make_shared<style>("second");
    r.setStyle(second);
    EXPECT_EQ(r.style().name, "second");
    // Setting a null style removes the style rather than failing.
    r.setStyle(nullptr);
    EXPECT_FALSE(r.hasStyle());
    EXPECT_FALSE(r.style_ptr());
}

TEST(ConversionResult, MisuseThrowsLogicErrors) {
    conversion_result r(1, unit_triangle());
    conversion_result moved_from(2, unit_triangle());
    // Moving takes the placement away, so moved_from now has a null placement.
    const conversion_result taker(std::move(moved_from));
    const auto some_placement = std::make_shared<matrix4>();
    const struct {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"style without style", [&] { r.style(); }, "conversion_result has no style"},
        {"append null", [&] { r.append(nullptr); }, "conversion_result placement is null"},
        {"prepend null", [&] { r.prepend(nullptr); }, "conversion_result placement is null"},
        {"append on moved-from", [&] { moved_from.append(some_placement); },
         "conversion_result placement is null"},
        {"prepend on moved-from", [&] { moved_from.prepend(some_placement); },
         "conversion_result placement is null"},
    };
    // error_of runs the call and returns the what() text of the std::logic_error it throws.
    for (const auto& c : cases) EXPECT_EQ(error_of<std::logic_error>(c.call), c.message) << c.name;
    // A refused call changes nothing.
    EXPECT_FALSE(*r.placement());
}

TEST(ConversionRecords, LayerSetsShareItemsAndCopyStylesTasksCopyMembers) {
    korvane::geom::layerset_information layers;
    EXPECT_TRUE(layers.values.empty() && layers.items.empty() && layers.styles.empty());
    layers.values = {0.1, 0.2};
    layers.items.push_back(std::make_shared<korvane::geom::taxonomy::point3>(1, 2, 3));
    layers.styles.emplace_back("layer");
    // items hold shared pointers and are shared with the copy; styles hold values, so renaming a
    // style in the copy leaves the original as it was.
    korvane::geom::layerset_information copy = layers;
    EXPECT_EQ(copy.values, layers.values);
    EXPECT_EQ(copy.items[0], layers.items[0]);
    copy.styles[0].name = "changed";
    EXPECT_EQ(layers.styles[0].name, "layer");

    // A default task has no representation and no products.
    const korvane::geom::geometry_conversion_task task;
    EXPECT_FALSE(task.representation);
    EXPECT_TRUE(task.products.empty());
}

}  // namespace
