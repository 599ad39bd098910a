/*
 * Exercises native, which holds one representation's settings, entity name, id and conversion
 * results, and serialization, which writes a native out. The shapes come from a small mesh kit
 * whose live_count tracks the mesh_shapes alive. Tests compare that count before and after a call
 * to show that moved copies and intermediate compounds are freed, also when a kernel call throws.
 * stub_shape gives fixed answers and fails on request, while kept_part and kept_compound model a
 * kernel whose compound keeps the first shape. A result's placement moves its shape before use,
 * and model units come back only when asked for.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/representation.h"
#include "tests/geometry/conversion/unit_settings.h"
#include "tests/geometry/support/double_number.h"
#include "tests/geometry/support/mesh_shape.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using korvane::geom::conversion_result;
using korvane::geom::conversion_result_shape;
using korvane::geom::native;
using korvane::geom::serialization;
using korvane::geom::settings;
using korvane::geom::taxonomy::colour;
using korvane::geom::taxonomy::matrix4;
using korvane::geom::taxonomy::style;
using korvane::test::back_to_millimetres;
using korvane::test::error_of;
using korvane::test::mesh_shape;
using korvane::test::translation;

// Eight points per box, and the far corner (1, 1, 1) is the eighth, index 7. The compound tests
// rely on that order.
mesh_shape* unit_box() { return mesh_shape::box({0, 0, 0}, {1, 1, 1}); }

// The dynamic_cast to a reference throws std::bad_cast for any shape that is not a mesh_shape.
std::vector<Eigen::Vector3d> points_of(const conversion_result_shape* shape) {
    return dynamic_cast<const mesh_shape&>(*shape).points();
}

// What the calls on a stub and its copies saw.
struct stub_record {
    std::vector<double> deflections;
    std::vector<std::shared_ptr<matrix4>> placements;
};

// A shape with fixed answers whose copies (moved copies, compounds) stay
// stubs; failures on request.
struct stub_shape : mesh_shape {
    // a, b and c are the projected areas handed back. The flags set closedness, an empty area, and
    // which kernel call throws.
    struct answers {
        double a = 0, b = 0, c = 0;
        bool closed = false;
        bool empty_area = false;
        bool fail_transform = false;
        bool fail_compound = false;
    };
    stub_shape(answers to_give, std::shared_ptr<stub_record> shared_record)
        : mesh_shape({}, {}, to_give.closed), given(to_give), record(std::move(shared_record)) {}

    conversion_result_shape* transformed(std::shared_ptr<matrix4>) const override {
        if (given.fail_transform) throw std::runtime_error("transform failed");
        // The placement is ignored. A moved copy is the same stub, with the same answers and the
        // same record.
        return new stub_shape(*this);
    }
    conversion_result_shape* to_compound() const override {
        // Handed over, even when the compound fails.
        const std::unique_ptr<const stub_shape> taken(this);
        if (given.fail_compound) throw std::runtime_error("compound failed");
        // The copy is made while taken still owns this; taken deletes the original when the
        // function returns.
        return new stub_shape(*taken);
    }
    conversion_result_shape* combine(conversion_result_shape*) const override {
        // The other shape is not read, so a stub compound keeps answering like the stub it started
        // from.
        return new stub_shape(*this);
    }
    korvane::geom::opaque_number area() const override {
        // An empty opaque_number, whose to_double later throws "Empty opaque number".
        return given.empty_area ? korvane::geom::opaque_number() : korvane::test::make_number(1);
    }
    void projected_area(double deflection, const std::shared_ptr<matrix4>& placement, double& a,
                        double& b, double& c) const override {
        // Records what native passed, so a test can check the deflection used and whose placement
        // arrived.
        record->deflections.push_back(deflection);
        record->placements.push_back(placement);
        a = given.a;
        b = given.b;
        c = given.c;
    }

    answers given;
    std::shared_ptr<stub_record> record;
};

TEST(Native, KeepsSettingsNamesAndResults) {
    settings s;
    s.unit_scale = 0.5;
    const conversion_result first(3, unit_box());
    const native n(s, "IfcWall", "rep-1", {first, conversion_result(4, unit_box())});
    EXPECT_EQ(n.settings().unit_scale.value_or(0), 0.5);
    EXPECT_EQ(n.entity(), "IfcWall");
    EXPECT_EQ(n.id(), "rep-1");
    EXPECT_EQ(n.size(), 2);
    EXPECT_EQ(n.shapes()[0].shape(), first.shape());
    std::vector<int> ids;
    // Iterating a native visits its results in the order they were given.
    for (const conversion_result& r : n) ids.push_back(r.ItemId());
    EXPECT_EQ(ids, (std::vector<int>{3, 4}));
}

// With no results there is no compound, and as_compound gives nullptr. Area and volume are zeroed
// and report false, while projected areas are zeroed and report true. Serialization writes
// nothing.
TEST(Native, WithoutResultsEveryMeasureIsZero) {
    const native n(settings(), "IfcWall", "", {});
    EXPECT_EQ(n.size(), 0);
    EXPECT_EQ(n.as_compound(false), nullptr);
    EXPECT_EQ(n.as_compound(true), nullptr);
    double area = 5, volume = 5, a = 5, b = 5, c = 5;
    EXPECT_FALSE(n.calculate_surface_area(area));
    EXPECT_EQ(area, 0);
    EXPECT_FALSE(n.calculate_volume(volume));
    EXPECT_EQ(volume, 0);
    EXPECT_TRUE(n.calculate_projected_surface_area(nullptr, a, b, c));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);

    const serialization serialised(n);
    EXPECT_EQ(serialised.brep_data(), "");
    EXPECT_TRUE(serialised.surface_styles().empty());
    EXPECT_TRUE(serialised.surface_style_ids().empty());
}

TEST(Native, ItemsAreMovedCopiesWithinRangeOnly) {
    const long live_before = mesh_shape::live_count();
    {
        const native n(settings(), "", "",
                       {conversion_result(11, translation(5, 0, 0), unit_box()),
                        conversion_result(12, unit_box())});
        // item returns a new shape owned by the caller, moved by the result's placement. The box's
        // origin corner lands on (5, 0, 0).
        const std::unique_ptr<const conversion_result_shape> first(n.item(0));
        EXPECT_TRUE(points_of(first.get())[0].isApprox(Eigen::Vector3d(5, 0, 0)));
        EXPECT_EQ(n.item_id(0), 11);
        EXPECT_EQ(n.item_id(1), 12);
        // Negative and too-large indices give nullptr and id 0, without throwing.
        for (int outside : {-1, 2, 100}) {
            EXPECT_EQ(n.item(outside), nullptr) << outside;
            EXPECT_EQ(n.item_id(outside), 0) << outside;
        }
        // The two boxes plus the one copy made by item: live_before + 3. The copy is freed with
        // first, and the boxes are freed with n.
        EXPECT_EQ(mesh_shape::live_count(), live_before + 3);
    }
    EXPECT_EQ(mesh_shape::live_count(), live_before);
}

TEST(Native, CompoundHoldsEveryShapeMovedAndLeavesNothingBehind) {
    const long live_before = mesh_shape::live_count();
    {
        const native n(settings(), "", "",
                       {conversion_result(1, translation(0, 0, 0), unit_box()),
                        conversion_result(2, translation(10, 0, 0), unit_box()),
                        conversion_result(3, translation(0, 20, 0), unit_box())});
        const long with_results = mesh_shape::live_count();
        const std::unique_ptr<conversion_result_shape> compound(n.as_compound(false));
        // Only the compound is new: every moved copy and every intermediate
        // compound is gone (the first moved copy went to the kit's kernel
        // with the compound, and the kernel deleted it).
        EXPECT_EQ(mesh_shape::live_count(), with_results + 1);
        const auto points = points_of(compound.get());
        // Eight points per box in result order, so indices 7, 15 and 23 are the far corners of the
        // first, second and third box.
        ASSERT_EQ(points.size(), 24u);
        EXPECT_TRUE(points[7].isApprox(Eigen::Vector3d(1, 1, 1)));
        EXPECT_TRUE(points[15].isApprox(Eigen::Vector3d(11, 1, 1)));
        EXPECT_TRUE(points[23].isApprox(Eigen::Vector3d(1, 21, 1)));
        // A compound of closed boxes stays closed.
        EXPECT_TRUE(compound->is_closed());
    }
    EXPECT_EQ(mesh_shape::live_count(), live_before);
}

// A kernel whose compound keeps the shape it was made from and reads it
// whenever the compound is used; the shapes joined later are copied, as
// they stay with the caller.
class kept_compound : public mesh_shape {
  public:
    using parts = std::vector<std::shared_ptr<const mesh_shape>>;

    // Starts as an empty, open mesh; all of its geometry lives in the held parts.
    explicit kept_compound(parts held) : mesh_shape({}, {}, false), parts_(std::move(held)) {}

    conversion_result_shape* combine(conversion_result_shape* other) const override {
        // The part list is copied, not moved. The earlier compound and the new one share their
        // common parts through the shared pointers, so freeing the earlier compound frees none of
        // them.
        parts joined = parts_;
        joined.push_back(std::make_shared<mesh_shape>(dynamic_cast<const mesh_shape&>(*other)));
        return new kept_compound(std::move(joined));
    }
    korvane::geom::opaque_number area() const override {
        double sum = 0;
        // Area is summed part by part, so a compound of three unit-area triangles reports 3.
        for (const auto& part : parts_) sum += part->area().to_double();
        return korvane::test::make_number(sum);
    }
    // Each part writes itself with the same placement, so the output holds one mesh block per
    // part, in order.
    void serialize(const matrix4& placement, std::string& output) const override {
        for (const auto& part : parts_) part->serialize(placement, output);
    }

  private:
    parts parts_;
};

// The shape of that kernel: its moved copies stay its own, and its compound
// keeps the shape it is called on.
class kept_part : public mesh_shape {
  public:
    explicit kept_part(const mesh_shape& made) : mesh_shape(made) {}

    conversion_result_shape* transformed(std::shared_ptr<matrix4> placement) const override {
        // The plain moved copy made by mesh_shape is freed at the end of the call, after being
        // copied into a kept_part. The call therefore adds one live shape.
        const std::unique_ptr<conversion_result_shape> plain(
            mesh_shape::transformed(std::move(placement)));
        return new kept_part(dynamic_cast<const mesh_shape&>(*plain));
    }
    conversion_result_shape* to_compound() const override {
        // The shared pointer takes ownership of this. The first shape is deleted when the last
        // compound holding it goes.
        return new kept_compound({std::shared_ptr<const mesh_shape>(this)});
    }
};

TEST(Native, AKernelMayKeepTheFirstShapeInsideItsCompound) {
    const long live_before = mesh_shape::live_count();
    {
        // Each triangle has legs of 2 and 1, so its area is 1. The plain mesh it is copied from is
        // freed by made.
        const auto triangle = [](double x) {
            const std::unique_ptr<mesh_shape> made(
                mesh_shape::single_triangle({x, 0, 0}, {x + 2, 0, 0}, {x, 1, 0}));
            return new kept_part(*made);
        };
        const native n(settings(), "", "",
                       {conversion_result(1, translation(0, 0, 5), triangle(0)),
                        conversion_result(2, triangle(10)), conversion_result(3, triangle(20))});
        const long with_results = mesh_shape::live_count();
        {
            const std::unique_ptr<conversion_result_shape> compound(n.as_compound(false));
            // The compound, the first moved copy inside it, and copies of
            // the two others.
            EXPECT_EQ(mesh_shape::live_count(), with_results + 4);
            // 1 + 1 + 1, from the three parts the compound holds.
            EXPECT_DOUBLE_EQ(compound->area().to_double(), 3);
        }
        // Freeing the compound frees all four shapes, the first moved copy included.
        EXPECT_EQ(mesh_shape::live_count(), with_results);

        double area = 0;
        // The area goes through a compound of its own, which is again freed before the call
        // returns.
        EXPECT_TRUE(n.calculate_surface_area(area));
        EXPECT_DOUBLE_EQ(area, 3);
        // Each part writes its own mesh block. Only the first triangle has a placement, which
        // lifts it to z = 5.
        EXPECT_EQ(serialization(n).brep_data(),
                  "mesh test-mesh open 3 1\nv 0 0 5\nv 2 0 5\nv 0 1 5\nf 0 1 2\n"
                  "mesh test-mesh open 3 1\nv 10 0 0\nv 12 0 0\nv 10 1 0\nf 0 1 2\n"
                  "mesh test-mesh open 3 1\nv 20 0 0\nv 22 0 0\nv 20 1 0\nf 0 1 2\n");
        EXPECT_EQ(mesh_shape::live_count(), with_results);
    }
    EXPECT_EQ(mesh_shape::live_count(), live_before);
}

// Coordinates go back to model units only when convert_back_units and a unit scale are both set
// and kernel_units is false. In that case the factor is 1000, and in every other case it is 1.
TEST(Native, CompoundConvertsBackToModelUnitsUnlessAskedNotTo) {
    const struct {
        const char* name;
        settings given;
        bool kernel_units;
        double expected_far_corner;
    } cases[] = {
        {"millimetres", back_to_millimetres(), false, 1000},
        {"kernel units kept", back_to_millimetres(), true, 1},
        {"no conversion asked", settings(), false, 1},
        {"conversion without unit scale",
         [] {
             settings s;
             s.convert_back_units = true;
             return s;
         }(),
         false, 1},
        {"unit scale without conversion",
         [] {
             settings s;
             s.unit_scale = 0.001;
             return s;
         }(),
         false, 1},
    };
    for (const auto& c : cases) {
        const native n(c.given, "", "", {conversion_result(1, translation(1, 0, 0), unit_box())});
        const std::unique_ptr<conversion_result_shape> compound(n.as_compound(c.kernel_units));
        // The far corner (1, 1, 1) moved by (1, 0, 0), the placement's
        // translation scaled as well.
        EXPECT_TRUE(
            points_of(compound.get())[7].isApprox(c.expected_far_corner * Eigen::Vector3d(2, 1, 1)))
            << c.name;
    }
}

// The 1 x 2 x 3 box has area 2 (2 + 3 + 6) = 22 and volume 6, and the unit box has area 6 and
// volume 1. Both totals are measured on the compound of the two.
TEST(Native, SurfaceAreaAndVolumeOfTheCompoundInModelUnits) {
    const std::vector<conversion_result> results = {
        conversion_result(1, mesh_shape::box({0, 0, 0}, {1, 2, 3})),
        conversion_result(2, translation(10, 0, 0), unit_box())};
    double area = 0, volume = 0;
    const native kernel_units(settings(), "", "", results);
    EXPECT_TRUE(kernel_units.calculate_surface_area(area));
    EXPECT_DOUBLE_EQ(area, 22 + 6);
    EXPECT_TRUE(kernel_units.calculate_volume(volume));
    EXPECT_DOUBLE_EQ(volume, 6 + 1);

    // Back in model units, area scales by 1000 squared (28 to 28e6) and volume by 1000 cubed (7 to
    // 7e9).
    const native model_units(back_to_millimetres(), "", "", results);
    EXPECT_TRUE(model_units.calculate_surface_area(area));
    EXPECT_DOUBLE_EQ(area, 28e6);
    EXPECT_TRUE(model_units.calculate_volume(volume));
    EXPECT_DOUBLE_EQ(volume, 7e9);
}

// A closed shape's projected areas are halved and an open shape's are taken whole. (2, 4, 6) gives
// (1, 2, 3) when closed and (2, 4, 6) when open, summing to (3, 6, 9).
TEST(Native, ProjectedAreasHalveClosedShapesAndUseTheCallersPlacement) {
    auto record = std::make_shared<stub_record>();
    stub_shape::answers closed{2, 4, 6, true};
    stub_shape::answers open{2, 4, 6, false};
    const auto own_placement = translation(1, 1, 1);
    const std::vector<conversion_result> results = {
        conversion_result(1, own_placement, new stub_shape(closed, record)),
        conversion_result(2, own_placement, new stub_shape(open, record))};
    const auto callers_placement = translation(7, 7, 7);

    double a = 0, b = 0, c = 0;
    EXPECT_TRUE(native(settings(), "", "", results)
                    .calculate_projected_surface_area(callers_placement, a, b, c));
    EXPECT_EQ(a, 1 + 2);
    EXPECT_EQ(b, 2 + 4);
    EXPECT_EQ(c, 3 + 6);
    // Each shape gets the caller's placement, not its result's own translation(1, 1, 1).
    EXPECT_EQ(record->placements,
              (std::vector<std::shared_ptr<matrix4>>{callers_placement, callers_placement}));
    // With linear_deflection unset, the deflection passed is 0.001.
    EXPECT_EQ(record->deflections, (std::vector<double>{0.001, 0.001}));

    settings coarse;
    coarse.linear_deflection = 0.25;
    // A set linear_deflection is passed through, and a null placement reaches the shapes as null.
    native(coarse, "", "", results).calculate_projected_surface_area(nullptr, a, b, c);
    EXPECT_EQ(record->deflections.back(), 0.25);
    EXPECT_EQ(record->placements.back(), nullptr);

    // The mesh kit's real projections: a closed 1 x 2 x 3 box shows its
    // three side areas once.
    native box(settings(), "", "", {conversion_result(1, mesh_shape::box({0, 0, 0}, {1, 2, 3}))});
    box.calculate_projected_surface_area(nullptr, a, b, c);
    EXPECT_DOUBLE_EQ(a, 6);
    EXPECT_DOUBLE_EQ(b, 3);
    EXPECT_DOUBLE_EQ(c, 2);
}

TEST(Native, KernelErrorsReachTheCallerAndLeaveNoShapesBehind) {
    const long live_before = mesh_shape::live_count();
    {
        auto record = std::make_shared<stub_record>();
        stub_shape::answers failing;
        failing.fail_transform = true;
        stub_shape::answers no_area;
        no_area.empty_area = true;
        stub_shape::answers no_compound;
        no_compound.fail_compound = true;
        // The third result fails on its moved copy, after the first two copies have been made, and
        // those two must be freed on the way out.
        const native failing_late(
            settings(), "", "",
            {conversion_result(1, unit_box()), conversion_result(2, unit_box()),
             conversion_result(3, new stub_shape(failing, record))});
        const native empty_area(settings(), "", "",
                                {conversion_result(1, new stub_shape(no_area, record))});
        // The kernel deletes the shape it was handed when its compound
        // fails: the caller must not delete it a second time.
        const native failing_compound(settings(), "", "",
                                      {conversion_result(1, new stub_shape(no_compound, record)),
                                       conversion_result(2, unit_box())});
        // Taken after all results exist, so the later checks count only what the calls leave
        // behind.
        const long with_results = mesh_shape::live_count();

        EXPECT_EQ(error_of<std::runtime_error>([&] { failing_late.as_compound(false); }),
                  "transform failed");
        EXPECT_EQ(error_of<std::runtime_error>([&] { failing_compound.as_compound(false); }),
                  "compound failed");
        double area = 0;
        EXPECT_EQ(error_of<std::runtime_error>([&] { failing_late.calculate_surface_area(area); }),
                  "transform failed");
        // Serialization builds the compound too, so it meets the same transform failure.
        EXPECT_EQ(error_of<std::runtime_error>([&] { serialization{failing_late}; }),
                  "transform failed");
        // An empty kernel area fails where it is converted to a number, rather than with a false
        // return.
        EXPECT_EQ(error_of<std::runtime_error>([&] { empty_area.calculate_surface_area(area); }),
                  "Empty opaque number");
        // No moved copy, compound or stub copy outlives a failure. The count is back to what the
        // results alone hold.
        EXPECT_EQ(mesh_shape::live_count(), with_results);
    }
    EXPECT_EQ(mesh_shape::live_count(), live_before);
}

TEST(Serialization, ColoursAlphaAndStyleIdsPerResult) {
    const auto schema = korvane::test::build_test_schema("SerialisedStyleIds");
    const auto record = korvane::test::make_record(*schema->declaration_by_name("IfcWall"), 42);

    // Alpha is 1 minus transparency, so 0.25 gives 0.75.
    auto red_quarter_clear = std::make_shared<style>("red");
    red_quarter_clear->diffuse = colour(1, 0, 0);
    red_quarter_clear->transparency = 0.25;
    // The style's instance supplies the id that surface_style_ids reports, here the record's 42. A
    // result whose style has no instance, or that has no style, reports -1.
    red_quarter_clear->instance = express::base(record);
    auto presented = std::make_shared<style>("presented");
    presented->diffuse = colour(1, 1, 1);
    presented->surface_colour = colour(0.5, 0.25, 0.125);
    // With use_surface_colour set, surface_colour wins over the diffuse white.
    presented->use_surface_colour = true;
    // A style with no colour set gives opaque black.
    const auto uncoloured = std::make_shared<style>("uncoloured");

    const native n(settings(), "IfcWall", "rep",
                   {
                       conversion_result(1, unit_box(), red_quarter_clear),
                       conversion_result(2, unit_box()),
                       conversion_result(3, unit_box(), presented),
                       conversion_result(4, unit_box(), uncoloured),
                   });
    const serialization s(n);
    EXPECT_EQ(s.surface_styles(), (std::vector<double>{
                                      1, 0, 0, 0.75,        // transparency 0.25
                                      -1, -1, -1, 1,        // no style
                                      0.5, 0.25, 0.125, 1,  // the presented colour
                                      0, 0, 0, 1,           // a colour without value
                                  }));
    EXPECT_EQ(s.surface_style_ids(), (std::vector<int>{42, -1, -1, -1}));
    EXPECT_EQ(s.entity(), "IfcWall");
    EXPECT_EQ(s.id(), "rep");
}

// Both triangles go into one mesh block of six vertices and two faces, the first moved by (1, 0,
// 0). Face indices continue across results, so the second face is 3 4 5.
TEST(Serialization, BrepDataIsTheCompoundWrittenInModelUnits) {
    const std::vector<conversion_result> results = {
        conversion_result(1, translation(1, 0, 0),
                          mesh_shape::single_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})),
        conversion_result(2, mesh_shape::single_triangle({0, 0, 1}, {0, 0, 2}, {0, 0.5, 0}))};
    EXPECT_EQ(serialization(native(settings(), "", "", results)).brep_data(),
              "mesh test-mesh open 6 2\n"
              "v 1 0 0\nv 2 0 0\nv 1 1 0\n"
              "v 0 0 1\nv 0 0 2\nv 0 0.5 0\n"
              "f 0 1 2\nf 3 4 5\n");
    // Back in model units every coordinate is multiplied by 1000, 0.5 included.
    EXPECT_EQ(serialization(native(back_to_millimetres(), "", "", results)).brep_data(),
              "mesh test-mesh open 6 2\n"
              "v 1000 0 0\nv 2000 0 0\nv 1000 1000 0\n"
              "v 0 0 1000\nv 0 0 2000\nv 0 500 0\n"
              "f 0 1 2\nf 3 4 5\n");
}

}  // namespace
