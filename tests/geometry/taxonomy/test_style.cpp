/*
 * Tests the taxonomy's value items. Colours and points report whether a value was set; a style
 * holds a name, three colours, specularity and transparency, with NaN meaning unset. The style
 * tests pin down its default state and which colour `get_color` chooses. They also cover the
 * consecutive identities it hands to its colour members, equality by parsed instance, which fields
 * enter the hash, and how copying and moving treat name, identities and colours.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/parse/schema.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::geom::taxonomy;
using korvane::test::inf;
using korvane::test::nan;

TEST(Colour, ValueOrNone) {
    const colour unset;
    EXPECT_FALSE(unset);
    // An unset colour reads as zero in each channel.
    EXPECT_EQ(unset.r(), 0);
    EXPECT_EQ(unset.g(), 0);
    EXPECT_EQ(unset.b(), 0);

    const colour red(1, 0.5, 0.25);
    EXPECT_TRUE(red);
    EXPECT_EQ(red.r(), 1);
    EXPECT_EQ(red.g(), 0.5);
    EXPECT_EQ(red.b(), 0.25);
    EXPECT_EQ(red.kind(), kinds::colour);
    EXPECT_NE(red.hash(), unset.hash());
    // Explicit black hashes differently from an unset colour, so a colour's absence is hashed
    // apart from its value.
    EXPECT_NE(colour(0, 0, 0).hash(), unset.hash());
}

TEST(Colour, AssignmentCopiesTheValueOrItsAbsence) {
    colour target(1, 1, 1);
    target = colour();
    EXPECT_FALSE(target);
    target = colour(0.1, 0.2, 0.3);
    EXPECT_TRUE(target);
    EXPECT_EQ(target.b(), 0.3);
}

TEST(Points, ValuesAndKinds) {
    point3 p;
    EXPECT_FALSE(p);
    EXPECT_EQ(p.ccomponents(), Eigen::Vector3d::Zero());
    // Reading through `ccomponents()` does not set the point; after a write through `components()`
    // it reports true.
    EXPECT_FALSE(p);
    p.components().y() = 2;
    EXPECT_TRUE(p);
    EXPECT_EQ(p.ccomponents(), Eigen::Vector3d(0, 2, 0));
    EXPECT_EQ(zero_vector3(), Eigen::Vector3d::Zero());

    // A direction is kept as given, not normalised.
    const direction3 d(Eigen::Vector3d(0, 0, 5));
    EXPECT_EQ(d.ccomponents(), Eigen::Vector3d(0, 0, 5));
    EXPECT_EQ(d.kind(), kinds::direction3);
    EXPECT_EQ(point3(1, 2, 3).kind(), kinds::point3);
    // Both constructors give the same hash for the same coordinates.
    EXPECT_EQ(point3(Eigen::Vector3d(1, 2, 3)).hash(), point3(1, 2, 3).hash());
}

TEST(Style, Defaults) {
    const style unnamed;
    const style named("brick");
    for (const style* s : {&unnamed, &named}) {
        EXPECT_FALSE(s->has_specularity());
        EXPECT_FALSE(s->has_transparency());
        EXPECT_FALSE(s->diffuse);
        EXPECT_FALSE(s->surface_colour);
        EXPECT_FALSE(s->specular);
        EXPECT_FALSE(s->use_surface_colour);
        // Addresses are compared: `get_color` returns a reference to the `diffuse` member itself.
        EXPECT_EQ(&s->get_color(), &s->diffuse);
        EXPECT_EQ(s->kind(), kinds::style);
    }
    EXPECT_EQ(unnamed.name, "");
    EXPECT_EQ(named.name, "brick");
}

TEST(Style, HasSpecularityAndTransparency) {
    const struct {
        double value;
        bool set;
    } cases[] = {{nan, false}, {-nan, false}, {0.0, true}, {0.5, true}, {inf, true}, {-inf, true}};
    for (const auto& c : cases) {
        style s;
        s.specularity = c.value;
        s.transparency = c.value;
        EXPECT_EQ(s.has_specularity(), c.set) << c.value;
        EXPECT_EQ(s.has_transparency(), c.set) << c.value;
    }
}

TEST(Style, GetColor) {
    const struct {
        const char* name;
        bool use_surface_colour;
        bool surface_colour_set;
        bool expect_surface_colour;
    } cases[] = {
        {"diffuse by default", false, true, false},
        {"surface colour asked and set", true, true, true},
        {"surface colour asked but unset", true, false, false},
    };
    for (const auto& c : cases) {
        style s;
        s.diffuse = colour(1, 0, 0);
        if (c.surface_colour_set) s.surface_colour = colour(0, 1, 0);
        s.use_surface_colour = c.use_surface_colour;
        // The surface colour is chosen only when it is both requested and set; otherwise the
        // result is `diffuse`.
        EXPECT_EQ(&s.get_color(), c.expect_surface_colour ? &s.surface_colour : &s.diffuse)
            << c.name;
    }
}

TEST(Style, TakesFourIdentitiesInMemberOrder) {
    const style s("x");
    // Identities are consecutive in member order: a style with identity n gives its colours n + 1,
    // n + 2 and n + 3.
    EXPECT_EQ(s.diffuse.identity(), s.identity() + 1);
    EXPECT_EQ(s.surface_colour.identity(), s.identity() + 2);
    EXPECT_EQ(s.specular.identity(), s.identity() + 3);
}

TEST(Style, EqualityByInstanceOnly) {
    auto schema = korvane::test::build_test_schema("StyleEquality");
    const auto& decl = *schema->declaration_by_name("IfcWall");
    auto first_record = korvane::test::make_record(decl, 1);
    auto second_record = korvane::test::make_record(decl, 2);

    style a("a");
    style b("b");
    b.diffuse = colour(1, 1, 1);
    // Without instances, styles compare equal despite different names and diffuse colours.
    EXPECT_TRUE(a == b);  // neither has an instance

    a.instance = express::base(first_record);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    b.instance = express::base(first_record);
    EXPECT_TRUE(a == b);
    // Equality follows the instance while the hash follows the values, so equal styles can hash
    // differently.
    EXPECT_NE(a.hash(), b.hash());  // equal styles, different values

    b.instance = express::base(second_record);
    EXPECT_FALSE(a == b);
}

TEST(Style, HashFollowsValuesButNotTheColourChoice) {
    style base("s");
    base.diffuse = colour(0.5, 0.5, 0.5);
    base.specularity = 10;
    base.transparency = 0.25;
    // The reference is taken from a copy; each case then changes one field of another copy and
    // compares hashes.
    const std::size_t reference = style(base).calc_hash();

    const struct {
        const char* name;
        void (*change)(style&);
        bool hash_changes;
    } cases[] = {
        {"name", [](style& s) { s.name = "t"; }, true},
        {"diffuse", [](style& s) { s.diffuse = colour(0.5, 0.5, 0.6); }, true},
        {"surface colour", [](style& s) { s.surface_colour = colour(0, 0, 0); }, true},
        {"specular", [](style& s) { s.specular = colour(1, 1, 1); }, true},
        {"specularity", [](style& s) { s.specularity = 11; }, true},
        {"transparency unset", [](style& s) { s.transparency = nan; }, true},
        {"use surface colour", [](style& s) { s.use_surface_colour = true; }, false},
    };
    for (const auto& c : cases) {
        style changed(base);
        c.change(changed);
        // Every value field moves the hash; only the `use_surface_colour` choice does not.
        EXPECT_EQ(changed.calc_hash() != reference, c.hash_changes) << c.name;
    }
}

TEST(Style, CopyAndMove) {
    style source("glass");
    source.diffuse = colour(0, 0, 1);
    source.transparency = 0.7;
    source.use_surface_colour = true;

    const style copy(source);
    // A copy keeps the style's own identity and its colours' identities.
    EXPECT_EQ(copy.identity(), source.identity());
    EXPECT_EQ(copy.name, "glass");
    EXPECT_EQ(copy.diffuse.identity(), source.diffuse.identity());
    EXPECT_EQ(copy.diffuse.b(), 1);
    EXPECT_EQ(copy.transparency, 0.7);
    EXPECT_TRUE(copy.use_surface_colour);

    const std::unique_ptr<item> clone(source.clone_());
    EXPECT_EQ(dynamic_cast<const style&>(*clone).name, "glass");

    // A move takes the name and copies the colours.
    style moved(std::move(source));
    EXPECT_EQ(moved.name, "glass");
    // The move empties the source's name, while both source and target still hold a set diffuse
    // colour.
    EXPECT_EQ(source.name, "");
    EXPECT_TRUE(source.diffuse);
    EXPECT_TRUE(moved.diffuse);

    style assigned;
    assigned = copy;
    EXPECT_EQ(assigned.identity(), copy.identity());
    EXPECT_EQ(assigned.name, "glass");
    EXPECT_EQ(assigned.transparency, 0.7);
}

}  // namespace
