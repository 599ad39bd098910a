// Setting attribute values of a database document with their upkeep:
// inverse lists, GlobalId keys, the index check and the finite check.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "parse/database/database_keys.h"
#include "parse/database/stored_value_bytes.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/parse/database/database_test_inputs.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using korvane::test::temporary_directory;

using korvane::test::running_test_name;

// A new database document of the test schema.
struct database_document {
    // The fields are built in declaration order (dir, log, schema, doc), and doc's initializer
    // reads the first three, so doc must stay the last field. Each test gets a schema built under
    // its own running name and a fresh database under "db" in its own temporary directory.
    database_document()
        : schema(test::build_test_schema(running_test_name())),
          doc(schema.get(), filetype::database_directory, (dir / "db").string(), log.get()) {}

    // Callers dereference the result without a check, so every name passed here must be declared
    // in the test schema.
    const declaration* decl(const std::string& name) const {
        return schema->declaration_by_name(name);
    }
    // The raw storage behind doc, used to read the keys that the setters leave, bypassing the
    // document's own getters.
    impl::rocks_db_file_storage& storage() { return test::database_of(doc); }

    // The 4-byte ids of an inverse list, "<absent>" when there is none.
    std::string inverse_list(unsigned referenced, const std::string& entity, int attribute) {
        // The key joins the referenced instance's id, the schema index of the referencing entity
        // and the attribute index. A present key with an empty value gives "", which the tests
        // tell apart from "<absent>": a list once registered and then emptied keeps its key.
        std::string value;
        if (!storage().get(impl::inverse_key(referenced, decl(entity)->index_in_schema(),
                                             static_cast<std::uint64_t>(attribute)),
                           value))
            return "<absent>";
        std::string text;
        // The value packs one 4-byte id per registration, so an 8-byte value holding 1 and 1
        // prints "#1 #1 "; the bound at + 4 <= size drops any trailing partial id.
        for (std::size_t at = 0; at + 4 <= value.size(); at += 4)
            text += "#" + std::to_string(impl::read_u32(value, at)) + " ";
        return text;
    }

    // GlobalIds are stored under "g|" followed by the GlobalId text, and the value starts with the
    // holding instance's id as 8 bytes.
    std::string guid_entry(const std::string& guid) {
        std::string value;
        if (!storage().get("g|" + guid, value)) return "<absent>";
        return "#" + std::to_string(impl::read_u64(value, 0));
    }

    temporary_directory dir;
    test::stored_log log;
    std::unique_ptr<schema_definition> schema;
    file doc;
};

TEST(DatabaseSetter, ReferencesKeepTheInverseLists) {
    database_document d;
    express::base a = d.doc.create(d.decl("IfcEveryKind"));
    express::base w1 = d.doc.create(d.decl("IfcWall"));
    express::base w2 = d.doc.create(d.decl("IfcWall"));
    const int instance = 7, list = 15, nested = 18;  // AnInstance, InstanceList, InstanceListList

    // IfcEveryKind is created first and so has id 1; a reference at attribute 7 registers #1 under
    // w1.
    a.set_attribute_value(instance, w1);
    EXPECT_EQ(d.inverse_list(w1.id(), "IfcEveryKind", instance), "#1 ");
    // Replacing the reference moves the registration: w1's list empties but keeps its key, and w2
    // gains #1.
    a.set_attribute_value(instance, w2);
    EXPECT_EQ(d.inverse_list(w1.id(), "IfcEveryKind", instance), "");
    EXPECT_EQ(d.inverse_list(w2.id(), "IfcEveryKind", instance), "#1 ");
    // An empty handle unsets and unregisters.
    a.set_attribute_value(instance, express::base());
    EXPECT_TRUE(a.get_attribute_value(instance).isNull());
    EXPECT_EQ(d.inverse_list(w2.id(), "IfcEveryKind", instance), "");

    // Each occurrence is registered, so w1, which appears twice, gets #1 twice rather than once.
    a.set_attribute_value(list, std::vector<express::base>{w1, w2, w1});
    EXPECT_EQ(d.inverse_list(w1.id(), "IfcEveryKind", list), "#1 #1 ");
    a.set_attribute_value(list, std::vector<express::base>{w2});
    EXPECT_EQ(d.inverse_list(w1.id(), "IfcEveryKind", list), "");
    EXPECT_EQ(d.inverse_list(w2.id(), "IfcEveryKind", list), "#1 ");
    a.set_attribute_value(list, blank());
    EXPECT_EQ(d.inverse_list(w2.id(), "IfcEveryKind", list), "");

    // Every nested occurrence counts as well: w1 appears once in each inner list and so gets two
    // entries.
    a.set_attribute_value(nested, std::vector<std::vector<express::base>>{{w1}, {w1, w2}});
    EXPECT_EQ(d.inverse_list(w1.id(), "IfcEveryKind", nested), "#1 #1 ");
    EXPECT_EQ(d.inverse_list(w2.id(), "IfcEveryKind", nested), "#1 ");
    a.set_attribute_value(nested, std::vector<std::vector<express::base>>{});
    EXPECT_EQ(d.inverse_list(w1.id(), "IfcEveryKind", nested), "");
    EXPECT_TRUE(d.log.lines().empty());
}

// IfcLabel is a type instance; references to it through a select or a list of selects create no
// inverse key at all, so its lists read "<absent>" rather than "".
TEST(DatabaseSetter, ReferencesToTypeInstancesAreNoInverses) {
    database_document d;
    express::base a = d.doc.create(d.decl("IfcEveryKind"));
    express::base label = d.doc.create(d.decl("IfcLabel"));
    label.set_attribute_value(0, std::string("label"));
    const int select = 8, select_list = 20;  // ASelect, SelectList
    a.set_attribute_value(select, label);
    a.set_attribute_value(select_list, std::vector<express::base>{label});
    EXPECT_EQ(d.inverse_list(label.id(), "IfcEveryKind", select), "<absent>");
    EXPECT_EQ(d.inverse_list(label.id(), "IfcEveryKind", select_list), "<absent>");
    // Replacing them unregisters nothing and logs nothing.
    a.set_attribute_value(select, blank());
    a.set_attribute_value(select_list, std::vector<express::base>{});
    EXPECT_TRUE(d.log.lines().empty());
}

TEST(DatabaseSetter, UnregisteringAMissingReferenceIsLogged) {
    database_document d;
    express::base a = d.doc.create(d.decl("IfcEveryKind"));
    express::base w = d.doc.create(d.decl("IfcWall"));
    a.set_attribute_value(7, w);
    // A raw store leaves the list behind; a second registration is then
    // missing from it when the value is replaced.
    d.storage().unregister_inverse(a.id(), *d.decl("IfcEveryKind")->as_entity(), w, 7);
    EXPECT_EQ(d.inverse_list(w.id(), "IfcEveryKind", 7), "");
    a.set_attribute_value(7, blank());
    // The message names the referencing instance (#1, a) and the referenced one (#2, w), then the
    // attribute index.
    EXPECT_EQ(d.log.lines(), std::vector<std::string>{
                                 "error: Unregistering non-existant inverse #1 on instance #2 at "
                                 "attribute 7"});
}

TEST(DatabaseSetter, GlobalIdsAreRecordedAndTheFirstKeepsAGlobalId) {
    database_document d;
    express::base w1 = d.doc.create(d.decl("IfcWall"));
    express::base w2 = d.doc.create(d.decl("IfcWall"));
    const std::string guid = "2O2Fr$t4X7Zf8NOew3FLOH";
    w1.set_attribute_value(0, guid);
    EXPECT_EQ(d.guid_entry(guid), "#1");
    // The view is taken from the document's internal state; its entry for the GlobalId must hold
    // the very instance w1.
    auto view = impl::file_internals::state(d.doc).guid_view;
    auto found = view.find(guid);
    ASSERT_NE(found, view.end());
    EXPECT_EQ(found->second, w1);
    // The same GlobalId again: nothing logged, still recorded.
    w1.set_attribute_value(0, guid);
    EXPECT_TRUE(d.log.lines().empty());
    EXPECT_EQ(d.guid_entry(guid), "#1");
    // Another instance with it: a warning, and the first keeps it.
    w2.set_attribute_value(0, guid);
    EXPECT_EQ(d.log.lines(), std::vector<std::string>{"warning: Duplicate guid " + guid});
    EXPECT_EQ(d.guid_entry(guid), "#1");
    // A new GlobalId moves the entry; unsetting removes it.
    w1.set_attribute_value(0, std::string("0YvctVUKr0kugbFTf53O9L"));
    EXPECT_EQ(d.guid_entry(guid), "<absent>");
    EXPECT_EQ(d.guid_entry("0YvctVUKr0kugbFTf53O9L"), "#1");
    w1.set_attribute_value(0, blank());
    EXPECT_EQ(d.guid_entry("0YvctVUKr0kugbFTf53O9L"), "<absent>");
    EXPECT_EQ(d.guid_entry(""), "<absent>");
    // Attribute 0 of an entity outside IfcRoot is no GlobalId.
    express::base point = d.doc.create(d.decl("IfcSIUnit"));
    (void)point;
    // Creating an instance outside the GlobalId case logs nothing further, so the single duplicate
    // warning is still the only line.
    EXPECT_EQ(d.log.lines().size(), 1u);
}

// The document's GlobalId view over the database: the first writer keeps a
// GlobalId; erasing at an iterator removes the entry.
TEST(DatabaseSetter, GlobalIdViewOfADatabaseDocument) {
    database_document d;
    express::base w1 = d.doc.create(d.decl("IfcWall"));
    express::base w2 = d.doc.create(d.decl("IfcWall"));
    auto view = impl::file_internals::state(d.doc).guid_view;
    EXPECT_EQ(view.bound_to(), 2u);
    // A new key is inserted and reported as inserted, pointing at w1.
    auto [first, inserted] = view.insert_or_assign(std::make_pair(std::string("some text"), w1));
    EXPECT_TRUE(inserted);
    EXPECT_EQ(first->first, "some text");
    EXPECT_EQ(first->second, w1);
    // Unlike std::map::insert_or_assign, an existing key is not overwritten: the view reports no
    // insertion and the entry, and the stored key, still hold w1.
    auto [second, again] = view.insert_or_assign(std::make_pair(std::string("some text"), w2));
    EXPECT_FALSE(again);
    EXPECT_EQ(second->second, w1);
    EXPECT_EQ(d.guid_entry("some text"), "#1");
    std::vector<std::string> keys;
    for (auto it = view.begin(); it != view.end(); ++it) keys.push_back(it->first);
    EXPECT_EQ(keys, std::vector<std::string>{"some text"});
    // erase at an iterator returns the count removed; a second find yields end(), and erasing
    // there removes nothing and returns 0.
    EXPECT_EQ(view.erase(view.find("some text")), 1u);
    EXPECT_EQ(view.find("some text"), view.end());
    EXPECT_EQ(view.erase(view.find("some text")), 0u);
}

TEST(DatabaseSetter, RefusedValuesChangeNothing) {
    database_document d;
    express::base a = d.doc.create(d.decl("IfcEveryKind"));
    express::base w = d.doc.create(d.decl("IfcWall"));
    // A known value is stored first so that, after every refusal, the test can check attribute 1
    // still reads 2.5.
    a.set_attribute_value(1, 2.5);
    // The largest size_t stands for the index a name lookup gives when the name is missing.
    const std::size_t beyond = std::numeric_limits<std::size_t>::max();
    struct refused {
        const char* name;
        std::function<void()> set;
        std::string error;
    };
    const std::string nan_error = "Only finite values are allowed";
    // IfcEveryKind has 22 attributes, indices 0 to 21, so 22 is the first index refused; unsets
    // and references are checked against the same bound.
    const refused cases[] = {
        {"index 300", [&] { a.set_attribute_value(300, std::int64_t(5)); },
         "Index 300 is out of range for storage of size 22"},
        {"index of a missing name", [&] { a.set_attribute_value(beyond, std::int64_t(5)); },
         "Index " + std::to_string(beyond) + " is out of range for storage of size 22"},
        {"unset beyond", [&] { a.set_attribute_value(22, blank()); },
         "Index 22 is out of range for storage of size 22"},
        {"reference beyond", [&] { a.set_attribute_value(300, w); },
         "Index 300 is out of range for storage of size 22"},
        {"NaN", [&] { a.set_attribute_value(1, std::nan("")); }, nan_error},
        {"infinity in a list",
         [&] {
             a.set_attribute_value(
                 12, std::vector<double>{1.0, std::numeric_limits<double>::infinity()});
         },
         nan_error},
        {"expired handle in a list",
         [&] {
             // The valid handle w comes before the empty one, yet nothing is stored: the whole
             // list is checked before writing, so w is never registered either.
             a.set_attribute_value(15, std::vector<express::base>{w, express::base()});
         },
         "Trying to access deleted instance reference"},
    };
    // SCOPED_TRACE puts the case name on any failure, since all cases share one EXPECT.
    for (const refused& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::error_of(c.set), c.error);
    }
    std::string value;
    // Neither out-of-range index left a key in the storage.
    EXPECT_FALSE(d.storage().get(impl::instance_attribute_key(true, a.id(), 300), value));
    EXPECT_FALSE(d.storage().get(impl::instance_attribute_key(true, a.id(), 22), value));
    EXPECT_EQ(static_cast<double>(a.get_attribute_value(1)), 2.5);
    EXPECT_TRUE(a.get_attribute_value(12).isNull());
    EXPECT_TRUE(a.get_attribute_value(15).isNull());
    // "<absent>" rather than "" shows w's list was never created by the refused list.
    EXPECT_EQ(d.inverse_list(w.id(), "IfcEveryKind", 15), "<absent>");
}

TEST(DatabaseSetter, EveryKindReadsBack) {
    database_document d;
    express::base a = d.doc.create(d.decl("IfcEveryKind"));
    express::base w = d.doc.create(d.decl("IfcWall"));
    // Four bits with bits 0 and 3 set print as "1001".
    boost::dynamic_bitset<> bits(4);
    bits.set(0);
    bits.set(3);
    const enumeration_type* units = d.decl("IfcUnitEnum")->as_enumeration_type();
    a.set_attribute_value(0, std::int64_t(-42));
    a.set_attribute_value(1, 3.5);
    a.set_attribute_value(2, true);
    a.set_attribute_value(3, boost::logic::tribool(boost::logic::indeterminate));
    a.set_attribute_value(4, std::string("text"));
    a.set_attribute_value(5, bits);
    a.set_attribute_value(6, enumeration_reference(units, 1));
    a.set_attribute_value(7, w);
    a.set_attribute_value(11, std::vector<std::int64_t>{1, 2});
    a.set_attribute_value(13, std::vector<std::string>{"a", ""});
    a.set_attribute_value(14, std::vector<boost::dynamic_bitset<>>{bits, {}});
    a.set_attribute_value(16, std::vector<std::vector<std::int64_t>>{{1}, {}});
    a.set_attribute_value(17, std::vector<std::vector<double>>{{0.5, 1.5}});
    // Values that are not aggregates report a size equal to the largest 64-bit unsigned value.
    const std::vector<std::string> expected = {
        "INT:-42 size 18446744073709551615",
        "DOUBLE:3.5 size 18446744073709551615",
        "BOOL:1 size 18446744073709551615",
        "LOGICAL:unknown size 18446744073709551615",
        "STRING:text size 18446744073709551615",
        "BINARY:1001 size 18446744073709551615",
        "ENUMERATION:LENGTHUNIT size 18446744073709551615",
        "ENTITY INSTANCE:#2 size 18446744073709551615",
    };
    // Only the eight scalar and reference attributes, 0 to 7, are compared with the table;
    // aggregates are checked one by one below.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(test::describe(a.get_attribute_value(i)), expected[i]) << i;
    EXPECT_EQ(static_cast<enumeration_reference>(a.get_attribute_value(6)),
              enumeration_reference(units, 1));
    EXPECT_EQ(test::describe(a.get_attribute_value(14)), "AGGREGATE OF BINARY:1001   size 2");
    EXPECT_EQ(test::describe(a.get_attribute_value(16)),
              "AGGREGATE OF AGGREGATE OF INT:(1 )() size 2");
    // The derived attribute was marked when the instance was created.
    EXPECT_EQ(a.get_attribute_value(21).type(), argument_derived);
}

}  // namespace

namespace {

// Type instances that nest deeper than a text can hold, or hold each other,
// are refused before anything is stored: the holder's attribute list is
// level 1, each typed value written inline one more.
TEST(DatabaseSetter, TypeInstancesNestedTooDeepAreNotStored) {
    const std::string too_deep = "Nesting deeper than 256 levels";
    database_document d;
    express::base inner = d.doc.create(d.decl("IfcLabel"));
    inner.set_attribute_value(0, std::string("x"));
    std::size_t refused_at = 0;
    // Each round wraps the chain so far in one more IfcLabel, so length counts the labels in the
    // chain. At length 257 the holder's list is level 1 and the 256 inline labels beneath it reach
    // level 257, one past the limit; at 256 the count stays within it.
    for (std::size_t length = 2; length <= 300 && refused_at == 0; ++length) {
        express::base outer = d.doc.create(d.decl("IfcLabel"));
        if (test::error_of([&] { outer.set_attribute_value(0, inner); }) == too_deep) {
            refused_at = length;
            // The refused value leaves the outer label's attribute unset.
            EXPECT_TRUE(outer.get_attribute_value(0).isNull());
        }
        // inner still moves on after a refusal, but refused_at is now set and ends the loop.
        inner = outer;
    }
    EXPECT_EQ(refused_at, 257u);

    express::base first = d.doc.create(d.decl("IfcLabel"));
    express::base second = d.doc.create(d.decl("IfcLabel"));
    // first now holds second, so second holding first would be a cycle, refused with the same
    // depth error.
    first.set_attribute_value(0, second);
    EXPECT_EQ(test::error_of([&] { second.set_attribute_value(0, first); }), too_deep);
    EXPECT_TRUE(second.get_attribute_value(0).isNull());
    express::base holder = d.doc.create(d.decl("IfcEveryKind"));
    // A label holding a list that contains itself is refused in the same way.
    EXPECT_EQ(
        test::error_of([&] { first.set_attribute_value(0, std::vector<express::base>{first}); }),
        too_deep);
    // A list of type instances that nest within the limit is stored.
    EXPECT_EQ(test::error_of([&] {
                  // first holds second, which holds nothing, so this shallow chain inside a list
                  // is stored without error.
                  holder.set_attribute_value("SelectList", std::vector<express::base>{first});
              }),
              "<no error>");
}

// A chain of 100000 type instances built in memory cannot be stored in a
// database document: copying it there fails with the same error and does
// not exhaust the stack.
TEST(DatabaseSetter, CopyingAChainTooDeepFails) {
    const std::string too_deep = "Nesting deeper than 256 levels";
    std::unique_ptr<schema_definition> schema = test::build_test_schema(running_test_name());
    test::stored_log log;
    // An in-memory document with an empty path sets no depth limit, so the whole chain can be
    // built there.
    file memory(schema.get(), filetype::step_physical_file, std::string(), log.get());
    express::base inner = memory.create(schema->declaration_by_name("IfcLabel"));
    inner.set_attribute_value(0, std::string("x"));
    for (int i = 1; i < 100000; ++i) {
        express::base outer = memory.create(schema->declaration_by_name("IfcLabel"));
        outer.set_attribute_value(0, inner);
        inner = outer;
    }
    express::base holder = memory.create(schema->declaration_by_name("IfcEveryKind"));
    holder.set_attribute_value("ASelect", inner);

    temporary_directory dir;
    file database(schema.get(), filetype::database_directory, (dir / "db").string(), log.get());
    // Copying the holder tries to write the chain inline and fails with the depth error rather
    // than recursing 100000 levels.
    EXPECT_EQ(test::error_of([&] { database.add_entity(holder); }), too_deep);
}

}  // namespace
