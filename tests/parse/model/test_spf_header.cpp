/*
 * Tests the header holder that keeps three records of the header section schema, FILE_DESCRIPTION,
 * FILE_NAME and FILE_SCHEMA, hands them out as handles, and writes them as the opening lines of an
 * exchange file. The tests cover the default state and logger, the identities the records take
 * from a shared counter, and the text that write produces. They also cover assign, which copies
 * values record by record into the target's own records, replacing a record through a setter, and
 * failure when a record is null. The helpers written and fill supply the text form and a fixed set
 * of values for the other tests to compare against.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "korvane/parse/spf_header.h"
#include "parse/model/variant_array_impl.h"
#include "tests/parse/model/identity_counter.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"

namespace {

using namespace korvane;
using strings = std::vector<std::string>;

using test::counter_probe;

// Collects everything write emits into one string, so tests compare whole header texts.
std::string written(const spf_header& header) {
    std::ostringstream out;
    header.write(out);
    return out.str();
}

// With nothing set, each of the 2, 7 and 1 attribute slots prints as $. The text stops after the
// DATA; line, so write produces only the start of a file.
const char* const empty_header_text =
    "ISO-10303-21;\n"
    "HEADER;\n"
    "FILE_DESCRIPTION($,$);\n"
    "FILE_NAME($,$,$,$,$,$,$);\n"
    "FILE_SCHEMA($);\n"
    "ENDSEC;\n"
    "DATA;\n";

// Sets every attribute of all three records. The apostrophe in the name and the empty last string
// exercise quoting: it's.ifc is written 'it''s.ifc' and "" is written ''.
void fill(spf_header& header) {
    header.file_description().initialize({"ViewDefinition [CoordinationView]"}, "2;1");
    header.file_name().initialize("it's.ifc", "2024-05-01T10:00:00", {"Ann", "Bo"}, {"Org"}, "pre",
                                  "origin", "");
    header.file_schema().initialize({"IFC4"});
}

TEST(SpfHeader, WithoutOwnerOrLoggerItHoldsThreeUnsetInMemoryRecords) {
    spf_header header;
    EXPECT_EQ(header.owner_file(), nullptr);
    EXPECT_EQ(&header.logger(), &logger::root());
    // The slot counts 2, 7 and 1 are the attribute counts of the three header entities. Reading
    // one index past them must throw, which proves the count is exact.
    const struct {
        express::base handle;
        const char* entity;
        std::size_t slots;
    } records[] = {{header.file_description(), "file_description", 2},
                   {header.file_name(), "file_name", 7},
                   {header.file_schema(), "file_schema", 1}};
    for (const auto& r : records) {
        ASSERT_TRUE(r.handle) << r.entity;
        EXPECT_EQ(r.handle.declaration().name(), r.entity);
        EXPECT_EQ(r.handle.declaration().schema(), &Header_section_schema::get_schema());
        // Records made in memory carry id 0 rather than an instance number.
        EXPECT_EQ(r.handle.id(), 0u);
        for (std::size_t i = 0; i < r.slots; ++i) {
            EXPECT_TRUE(r.handle.get_attribute_value(i).isNull()) << r.entity << " " << i;
        }
        // Exactly that many slots: the next index is out of range.
        EXPECT_THROW(r.handle.get_attribute_value(r.slots).type(), std::out_of_range);
    }
    // An untouched header writes exactly the empty template.
    EXPECT_EQ(written(header), empty_header_text);
}

TEST(SpfHeader, TakesTheLoggerItIsGiven) {
    logger own;
    spf_header header(nullptr, &own);
    EXPECT_EQ(&header.logger(), &own);
}

TEST(SpfHeader, TwoHeadersTakeSixConsecutiveIdentities) {
    // Builds the schema before the counter is read, so anything its first construction draws from
    // the counter comes before first.
    Header_section_schema::get_schema();
    const unsigned first = counter_probe::next();
    spf_header a;
    spf_header b;
    // Identities follow construction order: description, name and schema of a take first to
    // first+2, then b's three take first+3 to first+5.
    EXPECT_EQ(a.file_description().identity(), first);
    EXPECT_EQ(a.file_name().identity(), first + 1);
    EXPECT_EQ(a.file_schema().identity(), first + 2);
    EXPECT_EQ(b.file_description().identity(), first + 3);
    EXPECT_EQ(b.file_name().identity(), first + 4);
    EXPECT_EQ(b.file_schema().identity(), first + 5);
}

TEST(SpfHeader, WritesFilledValuesInExchangeForm) {
    spf_header header;
    fill(header);
    // Lists are written in parentheses and strings in single quotes, with an embedded quote
    // doubled.
    EXPECT_EQ(written(header),
              "ISO-10303-21;\n"
              "HEADER;\n"
              "FILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
              "FILE_NAME('it''s.ifc','2024-05-01T10:00:00',('Ann','Bo'),('Org'),'pre','origin',"
              "'');\n"
              "FILE_SCHEMA(('IFC4'));\n"
              "ENDSEC;\n"
              "DATA;\n");
}

TEST(SpfHeader, AssignCopiesTheValuesIntoItsOwnRecords) {
    spf_header source;
    fill(source);
    spf_header target;
    // The target starts with other values, including a two-element list, so the checks show assign
    // overwrites them and the list shrinks to one entry.
    target.file_schema().initialize({"IFC2X3", "OTHER"});
    target.file_name().setauthorization("replaced");

    target.assign(source);
    EXPECT_EQ(written(target), written(source));
    EXPECT_EQ(target.file_schema().schema_identifiers(), strings{"IFC4"});
    // Assign copies values but keeps the target's own records, so renaming the source afterwards
    // leaves the target's name unchanged.
    EXPECT_NE(target.file_name(), source.file_name());
    source.file_name().setname("changed");
    EXPECT_EQ(target.file_name().name(), "it's.ifc");
}

// Reaches the record behind a handle through its weak pointer; the result is empty once the record
// is gone.
std::shared_ptr<instance_data> record_of(const express::base& handle) {
    return handle.data_weak().lock();
}

// Values a caller stored in a header record by hand, of every kind: what
// attribute 0 of FILE_NAME reads after assign, when it held 'old' before.
TEST(SpfHeader, AssignCopiesEveryKindButInstances) {
    // The enumeration lives for the whole test because the enumeration case stores a pointer to
    // it.
    const enumeration_type colours("colour", 0, {"RED", "GREEN"});
    const enumeration_type* enumeration = &colours;
    spf_header held;
    // A handle to a record of another header, used as an instance value. Assign does not copy such
    // values.
    const express::base other_instance = held.file_schema();

    struct case_t {
        const char* what;
        std::function<void(instance_data&)> store;
        const char* expected;
    };
    // Each case writes attribute 0 of the source's FILE_NAME straight into the record, so kinds
    // that the name attribute would not normally hold can be stored.
    const case_t cases[] = {
        {"unset", [](instance_data& r) { r.unset_attribute_value(0); }, "$"},
        {"derived", [](instance_data& r) { r.set_attribute_value(0, derived()); }, "*"},
        {"integer", [](instance_data& r) { r.set_attribute_value<std::int64_t>(0, -3); }, "-3"},
        {"bool", [](instance_data& r) { r.set_attribute_value(0, true); }, ".T."},
        {"logical",
         [](instance_data& r) {
             r.set_attribute_value(0, boost::logic::tribool(boost::logic::indeterminate));
         },
         ".U."},
        {"real", [](instance_data& r) { r.set_attribute_value(0, 0.5); }, "0.5"},
        {"string", [](instance_data& r) { r.set_attribute_value(0, std::string("new")); }, "'new'"},
        {"binary",
         [](instance_data& r) { r.set_attribute_value(0, boost::dynamic_bitset<>(3, 5)); },
         "\"15\""},
        {"enumeration",
         [&](instance_data& r) { r.set_attribute_value(0, enumeration_reference(enumeration, 1)); },
         ".GREEN."},
        {"integers",
         [](instance_data& r) {
             r.set_attribute_value(0, std::vector<std::int64_t>{1, 2});
         },
         "(1,2)"},
        {"reals", [](instance_data& r) { r.set_attribute_value(0, std::vector<double>{1.5}); },
         "(1.5)"},
        {"strings",
         [](instance_data& r) {
             r.set_attribute_value(0, strings{"a", "b"});
         },
         "('a','b')"},
        {"binaries",
         [](instance_data& r) {
             // An empty bitset needs no padding and no digits, so it is written "0".
             r.set_attribute_value(0, std::vector<boost::dynamic_bitset<>>{{}});
         },
         "(\"0\")"},
        {"lists of integers",
         [](instance_data& r) {
             // The empty inner list keeps its own parentheses.
             r.set_attribute_value(0, std::vector<std::vector<std::int64_t>>{{1}, {}});
         },
         "((1),())"},
        {"lists of reals",
         [](instance_data& r) { r.set_attribute_value(0, std::vector<std::vector<double>>{{2.}}); },
         "((2.))"},
        {"empty list", [](instance_data& r) { r.set_attribute_value(0, empty_aggregate()); }, "()"},
        {"list of empty lists",
         [](instance_data& r) { r.set_attribute_value(0, empty_aggregate_of_aggregate()); }, "()"},
        {"unresolved reference",
         [](instance_data& r) {
             // An unresolved reference is set through the raw attribute storage. Assign turns it
             // into an unset value, written $, whereas instance values leave the target's old
             // 'old' in place.
             r.attributes()->set(0, instance_reference{4, 0});
         },
         "$"},
        {"instance", [&](instance_data& r) { r.set_attribute_value(0, other_instance); }, "'old'"},
        {"instances",
         [&](instance_data& r) {
             r.set_attribute_value(0, std::vector<express::base>{other_instance});
         },
         "'old'"},
        {"lists of instances",
         [&](instance_data& r) {
             r.set_attribute_value(0, std::vector<std::vector<express::base>>{{other_instance}});
         },
         "'old'"},
    };
    for (const case_t& c : cases) {
        spf_header source;
        // A fresh source per case, so attribute 0 is the only attribute that is not unset.
        c.store(*record_of(source.file_name()));
        spf_header target;
        target.file_name().setname("old");
        target.assign(source);
        std::ostringstream out;
        target.file_name().to_string(out, true);
        // Only the first attribute was touched; the other six remain $.
        EXPECT_EQ(out.str(), std::string("FILE_NAME(") + c.expected + ",$,$,$,$,$,$)") << c.what;
    }
}

TEST(SpfHeader, AssignFromAnUnsetAttributeUnsetsItHere) {
    spf_header target;
    fill(target);
    spf_header blank_source;
    // Unset attributes in the source unset the same attributes here, so the filled target writes
    // the empty template again.
    target.assign(blank_source);
    EXPECT_EQ(written(target), empty_header_text);
}

TEST(SpfHeader, AssignToItselfChangesNothing) {
    spf_header header;
    fill(header);
    const std::string before = written(header);
    const express::base name = header.file_name();
    header.assign(header);
    EXPECT_EQ(written(header), before);
    // Self-assignment also keeps the same record behind the handle.
    EXPECT_EQ(header.file_name(), name);
}

TEST(SpfHeader, ReplacingARecordReleasesTheOldOne) {
    spf_header header;
    const express::base before = header.file_schema();
    // Builds a new FILE_SCHEMA record from the declaration found by name in the header schema.
    auto replacement =
        test::make_record(*Header_section_schema::get_schema().declaration_by_name("file_schema"));
    header.set_file_schema(replacement);
    const express::base after = header.file_schema();
    EXPECT_NE(before, after);
    // The earlier handle holds no ownership. Once the header dropped the only owner, the handle
    // tests false.
    EXPECT_FALSE(before) << "no one else held the old record";
    EXPECT_TRUE(after);
    replacement.reset();
    EXPECT_TRUE(header.file_schema()) << "the header shares ownership of its records";
}

TEST(SpfHeader, ANullRecordFailsWritingAfterTheLinesBeforeIt) {
    spf_header header;
    // A null record: the handle reads empty, and any access goes through a deleted reference.
    header.set_file_name(nullptr);
    EXPECT_FALSE(header.file_name());
    std::ostringstream out;
    EXPECT_EQ(test::error_of<std::runtime_error>([&] { header.write(out); }),
              "Trying to access deleted instance reference");
    // Writing goes line by line, so the description line is already out when the null name record
    // throws.
    EXPECT_EQ(out.str(), "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION($,$);\n");

    spf_header other;
    // Assign fails in both directions, whether it reads from the null record or writes into it.
    EXPECT_EQ(test::error_of<std::runtime_error>([&] { other.assign(header); }),
              "Trying to access deleted instance reference");
    EXPECT_EQ(test::error_of<std::runtime_error>([&] { header.assign(other); }),
              "Trying to access deleted instance reference");
}

}  // namespace
