/*
 * Tests the base behaviour of geometry serializers through the tagged_serializer fixture.
 * object_id picks the element's identifier from the serializer's own copy of the settings, trying
 * GlobalId, then name, then STEP id, and falling back to the element's unique id. Also covered: a
 * null logger standing for the root logger, extras overloads doing nothing unless overridden, and
 * a write-only serializer rejecting every kind of read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "korvane/geometry/conversion/element.h"
#include "korvane/geometry/conversion/geometry_serializer.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "tests/geometry/conversion/geometry_serializer_fixtures.h"
#include "tests/geometry/conversion/product_unique_id.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_schema.h"

namespace {

using korvane::geom::element;
using korvane::geom::geometry_serializer;
using korvane::geom::settings;
using korvane::test::error_of;
using korvane::test::tagged_serializer;
using korvane::test::zero_guid;

// The unique-id fallback: the wall's zero GlobalId with the "Body" context.
const std::string zero_uuid_id = "product-00000000-0000-0000-0000-000000000000-body";

// The name and GlobalId here are what object_id returns when the name or GlobalId setting is
// chosen.
element wall(int id, const settings& made_with = settings()) {
    return element(made_with, id, -1, "North wall", "IfcWall", zero_guid, "Body",
                   std::make_shared<korvane::geom::taxonomy::matrix4>(), express::entity());
}

// The three identifier settings, each absent (-1), false (0) or true (1).
settings choosing(int guids, int names, int step_ids) {
    settings s;
    if (guids >= 0) s.use_element_guids = guids == 1;
    if (names >= 0) s.use_element_names = names == 1;
    if (step_ids >= 0) s.use_element_step_ids = step_ids == 1;
    return s;
}

TEST(GeometrySerializer, ObjectIdTakesTheFirstIdentifierSettingThatIsTrue) {
    struct object_id_case {
        int guids, names, step_ids;
        int element_id;
        std::string expected;
    };
    // The settings are tried in the order GlobalId, name, STEP id. A STEP id is "id-" followed by
    // the decimal id, so -7 gives "id--7".
    const object_id_case cases[] = {
        {1, 1, 1, 42, zero_guid},
        {1, -1, -1, 42, zero_guid},
        {0, 1, 1, 42, "North wall"},
        {-1, 1, -1, 42, "North wall"},
        {-1, -1, 1, 42, "id-42"},
        {0, 0, 1, 42, "id-42"},
        {-1, -1, 1, -7, "id--7"},
        {-1, -1, 1, 0, "id-0"},
        {-1, -1, 1, 2147483647, "id-2147483647"},
        // Present but false counts as absent.
        {0, 0, 0, 42, zero_uuid_id},
        {-1, -1, -1, 42, zero_uuid_id},
        {-1, 0, -1, 42, zero_uuid_id},
    };
    for (const auto& c : cases) {
        tagged_serializer serializer(choosing(c.guids, c.names, c.step_ids));
        const element e = wall(c.element_id);
        EXPECT_EQ(serializer.object_id(&e), c.expected)
            << "guids " << c.guids << ", names " << c.names << ", step ids " << c.step_ids
            << ", id " << c.element_id;
    }
}

// The settings the element was made with are ignored; only the serializer's settings choose the
// identifier.
TEST(GeometrySerializer, ObjectIdReadsTheSerializersSettingsNotTheElements) {
    const element made_with_guids = wall(42, choosing(1, -1, -1));
    tagged_serializer plain{settings()};
    EXPECT_EQ(plain.object_id(&made_with_guids), zero_uuid_id);
}

// The serializer copies the settings at construction. settings() gives a mutable reference to that
// copy, and a copied serializer gets its own independent copy.
TEST(GeometrySerializer, KeepsItsOwnCopyOfTheSettings) {
    settings given = choosing(-1, 1, -1);
    tagged_serializer serializer(given);
    given.use_element_names = false;
    const element e = wall(5);
    EXPECT_EQ(serializer.object_id(&e), "North wall") << "the caller's value is not shared";

    serializer.settings().use_element_guids = true;
    EXPECT_EQ(serializer.object_id(&e), zero_guid) << "the serializer's own copy is changed";

    const tagged_serializer copy(serializer);
    EXPECT_EQ(*copy.settings().use_element_guids, true);
    serializer.settings().use_element_guids = false;
    EXPECT_EQ(*copy.settings().use_element_guids, true) << "copies do not share settings";
}

// This serializer is not streaming. The logger pointer is kept through both copy and move.
TEST(GeometrySerializer, NullLoggerStandsForTheRootLogger) {
    const tagged_serializer to_root(settings(), nullptr);
    EXPECT_EQ(&to_root.logger(), &korvane::logger::root());
    EXPECT_FALSE(to_root.is_streaming());

    korvane::logger own;
    const tagged_serializer given(settings(), &own);
    EXPECT_EQ(&given.logger(), &own);
    const tagged_serializer copy(given);
    EXPECT_EQ(&copy.logger(), &own);
    const tagged_serializer moved(tagged_serializer(settings(), &own));
    EXPECT_EQ(&moved.logger(), &own);
}

TEST(GeometrySerializer, ExtrasAreIgnoredUnlessASerializerTakesThem) {
    // A serializer that overrides one overload keeps the base's empty others.
    class taking_text : public tagged_serializer {
      public:
        using tagged_serializer::setExtras;
        void setExtras(const std::string& key, const std::string& value) override {
            taken = key + "=" + value;
        }
        std::string taken;
    };
    taking_text serializer;
    geometry_serializer& base = serializer;
    // Only the string overload is recorded; the vector, int and double calls go to the base and
    // are dropped.
    base.setExtras("unit", std::string("mm"));
    base.setExtras("layers", std::vector<std::string>{"a", "b"});
    base.setExtras("precision", 3);
    base.setExtras("scale", 0.5);
    EXPECT_EQ(serializer.taken, "unit=mm");
}

TEST(WriteOnlyGeometrySerializer, ReadIsNotSupported) {
    korvane::test::stored_log log;
    const auto schema = korvane::test::build_test_schema("GeometrySerializerReadSchema");
    // A document is needed only as an argument to read.
    korvane::file model(schema.get(), korvane::filetype::step_physical_file, "", log.get());
    tagged_serializer serializer;
    geometry_serializer& base = serializer;
    for (const auto form :
         {geometry_serializer::read_type::triangulation, geometry_serializer::read_type::native,
          geometry_serializer::read_type::serialization}) {
        // Every read form, called through the base, fails with a std::runtime_error whose message
        // is "Not supported".
        EXPECT_EQ(error_of<std::runtime_error>([&] { base.read(model, zero_guid, "body", form); }),
                  "Not supported");
    }
}

}  // namespace
