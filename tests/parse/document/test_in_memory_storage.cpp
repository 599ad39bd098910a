/*
 * Tests in_memory_file_storage, the store behind a file, through the file's own calls and
 * directly. The tests cover creation with explicit or automatic ids and the largest id; the by_id,
 * by_identity, by_type and by_guid indexes; type lists ordered by unsigned id; inverse references
 * that are built, registered and dropped on deletion; resolving instance names still unresolved
 * after reading; and filing read instances in the loader's order. Each test starts from a fresh
 * test::new_document, and the derived fixtures add fixed instances or filing helpers. Errors are
 * compared as the library's text through library_error_of, and log output is compared line by
 * line.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/reader/parts/reference_resolution.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/variant_array_impl.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane;
using impl::in_memory_file_storage;

class InMemoryStorage : public ::testing::Test {
  protected:
    // A fresh document per test, so automatic ids start at 1 and the log starts empty.
    test::new_document d;

    // An id of -1 asks the storage for one past the largest id. A positive id is taken as given.
    express::base create(const char* type, int id = -1) { return d.doc.create(d.decl(type), id); }
    std::shared_ptr<instance_data> record_of(const express::base& handle) {
        // Locks the handle's weak reference to reach the record itself. The result is empty once
        // the record is gone.
        return handle.data_weak().lock();
    }
};

// Ids and the largest id through a sequence of creations; each failure
// leaves the largest id and the indexes as they were.
TEST_F(InMemoryStorage, CreateAssignsAndChecksIds) {
    struct step {
        const char* type;
        int id;
        const char* result;  // the new id, or the error
        unsigned max_after;
    };
    // Traced: 7 sets the largest id to 7, then -1 takes 8, and 20 jumps to 20. 5, below it, is
    // accepted without lowering the largest, and a second 5 is refused. 0 and other negative ids
    // are invalid. Only entity declarations take an explicit id, and IfcUnitEnum and IfcValue are
    // refused outright. After 2147483647, an automatic id would be 2147483648, past the int range,
    // so that creation fails.
    const step steps[] = {
        {"IfcWall", 7, "7", 7},
        {"IfcWall", -1, "8", 8},
        {"IfcWall", 20, "20", 20},
        {"IfcWall", 5, "5", 20},
        {"IfcWall", 5, "korvane::exception: An instance with id 5 is already part of this file",
         20},
        {"IfcWall", 6, "6", 20},
        {"IfcWall", 0, "korvane::exception: Invalid instance id 0", 20},
        {"IfcWall", -2, "korvane::exception: Invalid instance id -2", 20},
        {"IfcLabel", 3,
         "korvane::exception: Assigning instance id during creation is only valid for entity "
         "declarations",
         20},
        {"IfcUnitEnum", -1, "Requires and entity or type declaration", 20},
        {"IfcValue", -1, "Requires and entity or type declaration", 20},
        {"IfcWall", 2147483647, "2147483647", 2147483647},
        {"IfcWall", -1, "korvane::exception: Invalid instance id 2147483648", 2147483647},
    };
    // The rendered type lists and the by_id size are saved before each step, so a failed step can
    // be shown to change neither.
    for (const step& s : steps) {
        const std::string before = test::render_type_lists(d.storage());
        const std::size_t count = d.storage().by_id.size();
        std::string result;
        try {
            result = std::to_string(create(s.type, s.id).id());
        } catch (...) {
            // The failing call is repeated only to capture the library's error text. It must fail
            // again without changing anything, as the checks after it show.
            result = korvane::test::library_error_of([&] { create(s.type, s.id); });
            EXPECT_EQ(test::render_type_lists(d.storage()), before) << s.type << " " << s.id;
            EXPECT_EQ(d.storage().by_id.size(), count);
        }
        EXPECT_EQ(result, s.result) << s.type << " " << s.id;
        // This is checked after failures too: a refused id never moves the largest id.
        EXPECT_EQ(d.doc.get_max_id(), s.max_after) << s.type << " " << s.id;
    }
    // The list is in unsigned id order, not creation order. For example, 5 and 6 were created
    // after 20 but are listed before it.
    EXPECT_EQ(test::render_type_lists(d.storage()), "IfcWall: #5 #6 #7 #8 #20 #2147483647");
    EXPECT_TRUE(d.log.lines().empty());
}

TEST_F(InMemoryStorage, TypeInstanceIsOwnedByIdentityOnly) {
    // A type instance gets id 0 and is held only in by_identity, never in by_id or by_type. It
    // does not raise the largest id, and instance_by_id(0) does not find it.
    const express::base label = create("IfcLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label.id(), 0u);
    EXPECT_EQ(d.storage().by_identity.count(label.identity()), 1u);
    EXPECT_TRUE(d.storage().by_id.empty());
    EXPECT_TRUE(d.storage().by_type.empty());
    EXPECT_EQ(korvane::test::library_error_of([&] { d.doc.instance_by_id(0); }),
              "korvane::exception: Instance #0 not found");
    EXPECT_EQ(d.doc.get_max_id(), 0u);
}

TEST_F(InMemoryStorage, CreatedInstanceHasUnsetAttributesAndDerivedMarks) {
    // In the new IfcSIUnit, the first slot carries the derived mark and the other three are unset.
    // It belongs to the document and is found by its automatic id 1.
    const express::base unit = create("IfcSIUnit");
    const attribute_array* values = record_of(unit)->attributes();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(test::render_array(*values), "1:* | $ | $ | $");
    EXPECT_EQ(unit.file(), &d.doc);
    EXPECT_EQ(d.doc.instance_by_id(1), unit);
}

TEST_F(InMemoryStorage, InstanceByIdReportsTheSignedId) {
    // The message prints the id signed, so -3 appears as -3 and is not wrapped to a large unsigned
    // number.
    EXPECT_EQ(korvane::test::library_error_of([&] { d.doc.instance_by_id(-3); }),
              "korvane::exception: Instance #-3 not found");
    EXPECT_EQ(korvane::test::library_error_of([&] { d.storage().instance_by_id(12); }),
              "korvane::exception: Instance #12 not found");
}

// add_type_ref keeps each list sorted as it inserts, and records that share an id stay in the
// order they were added.
TEST_F(InMemoryStorage, TypeListsStaySortedWithEqualIdsInInsertionOrder) {
    auto& storage = d.storage();
    const express::base w3 = create("IfcWall", 3);
    const express::base w1 = create("IfcWall", 1);
    const express::base w2 = create("IfcWall", 2);
    EXPECT_EQ(test::render_type_lists(storage), "IfcWall: #1 #2 #3");

    // A second handle of id 2 (another record) goes after the first.
    auto twin = std::make_shared<instance_data>(&d.doc, d.decl("IfcWall"), 2u, attribute_array(4));
    // A second record with id 2, unknown to by_id, is added straight to the type list.
    const express::base twin_handle = impl::record_handle(twin);
    storage.add_type_ref(twin_handle);
    const auto& list = storage.by_type.at(d.decl("IfcWall")->as_entity());
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], w2);
    EXPECT_EQ(list[2], twin_handle);

    // Removal takes exactly the record given.
    storage.remove_type_ref(twin_handle);
    EXPECT_EQ(test::render_type_lists(storage), "IfcWall: #1 #2 #3");
    EXPECT_EQ(list[1], w2);
    // Removal matches the record, not the id, so w2 stays. Removing a handle that is no longer
    // listed does nothing.
    storage.remove_type_ref(twin_handle);
    EXPECT_EQ(test::render_type_lists(storage), "IfcWall: #1 #2 #3");

    // An emptied list leaves the map; other instances are not listed.
    for (const auto& h : {w1, w2, w3}) storage.remove_type_ref(h);
    EXPECT_TRUE(storage.by_type.empty());
    storage.add_type_ref(create("IfcLabel"));
    EXPECT_TRUE(storage.by_type.empty());
}

TEST_F(InMemoryStorage, SortTypeListIsStableByUnsignedId) {
    std::vector<std::shared_ptr<instance_data>> records;
    in_memory_file_storage::type_list list;
    // 0x80000000 would be negative as a signed int, but the unsigned order puts it last. The two
    // records with id 1 keep their original order, indices 1 then 3. Sorting again changes
    // nothing.
    for (unsigned id : {3u, 1u, 2u, 1u, 0x80000000u}) {
        records.push_back(
            std::make_shared<instance_data>(&d.doc, d.decl("IfcWall"), id, attribute_array(4)));
        list.push_back(impl::record_handle(records.back()));
    }
    const in_memory_file_storage::type_list original = list;
    in_memory_file_storage::sort_type_list(list);
    const in_memory_file_storage::type_list expected = {original[1], original[3], original[2],
                                                        original[0], original[4]};
    EXPECT_EQ(list, expected);
    in_memory_file_storage::sort_type_list(list);
    EXPECT_EQ(list, expected);
}

TEST_F(InMemoryStorage, GuidKeyTakesExactlyTwentyTwoCharacters) {
    impl::guid_array key;
    key.fill('x');
    // Lengths 0, 21 and 23 are refused and leave the key untouched, as the surviving x fill shows.
    // Only exactly 22 characters are copied in.
    for (std::size_t length : {0u, 21u, 23u}) {
        EXPECT_FALSE(in_memory_file_storage::guid_key(std::string(length, 'a'), key)) << length;
        EXPECT_EQ(std::string(key.begin(), key.end()), std::string(22, 'x'));
    }
    EXPECT_TRUE(in_memory_file_storage::guid_key("0123456789abcdefghijkl", key));
    EXPECT_EQ(std::string(key.begin(), key.end()), "0123456789abcdefghijkl");
}

TEST_F(InMemoryStorage, CreateWithoutStorageGivesAnEmptyHandle) {
    // A file built with uninitialized_tag has no storage. create returns an empty handle instead
    // of raising, and the largest id stays 0.
    file empty(uninitialized_tag{}, d.log.get());
    EXPECT_FALSE(empty.create(d.decl("IfcWall")));
    EXPECT_FALSE(empty.create(d.decl("IfcWall"), 4));
    EXPECT_EQ(empty.get_max_id(), 0u);
}

class StorageInverses : public InMemoryStorage {
  protected:
    // References set up: relation slot 2 to project and slot 3 to wall and project. kinds slot 7
    // to wall, slot 18 to the nested lists {project} and {wall, wall}, and slot 20 to the type
    // instance label.
    void SetUp() override {
        project = create("IfcProject");         // #1
        wall = create("IfcWall");               // #2
        relation = create("IfcRelAggregates");  // #3
        label = create("IfcLabel");             // id 0
        record_of(relation)->set_attribute_value(2, project);
        record_of(relation)->set_attribute_value(3, std::vector<express::base>{wall, project});
        kinds = create("IfcEveryKind");  // #4
        record_of(kinds)->set_attribute_value(7, wall);
        record_of(kinds)->set_attribute_value(
            18, std::vector<std::vector<express::base>>{{project}, {wall, wall}});
        record_of(kinds)->set_attribute_value(20, std::vector<express::base>{label});
    }

    express::base project, wall, relation, label, kinds;
};

TEST_F(StorageInverses, BuildInversesRecordsEveryReferenceToEntityInstances) {
    d.doc.build_inverses();
    auto& storage = d.storage();
    // Sorted by referring entity (IfcEveryKind before IfcRelAggregates),
    // then attribute, then referring id; one record per reference.
    EXPECT_EQ(test::render_inverses(storage, 1), "#4.18 #3.2 #3.3");
    // #4.18 appears twice for wall because the inner list {wall, wall} names it twice.
    EXPECT_EQ(test::render_inverses(storage, 2), "#4.7 #4.18 #4.18 #3.3");
    // The reference to the type instance is not an inverse.
    EXPECT_EQ(test::render_inverses(storage, 0), "");
    // Through the model's inverse attribute (IsDecomposedBy of IfcProject).
    const auto decomposed = project.as<express::entity>().get_inverse("IsDecomposedBy");
    // There is a single result, though #3 refers to project from two slots.
    ASSERT_EQ(decomposed.size(), 1u);
    EXPECT_EQ(decomposed[0], relation);
}

TEST_F(StorageInverses, DeletionRemovesReferencesToAndFromTheInstance) {
    d.doc.build_inverses();
    auto& storage = d.storage();
    // Deleting kinds drops every record whose referrer is #4, leaving only #3's. Deleting wall
    // then clears the records that point at it. Project's list stays the same, since wall never
    // referred to it.
    d.doc.process_deletion_inverse(kinds);
    EXPECT_EQ(test::render_inverses(storage, 1), "#3.2 #3.3");
    EXPECT_EQ(test::render_inverses(storage, 2), "#3.3");
    d.doc.process_deletion_inverse(wall);
    EXPECT_EQ(test::render_inverses(storage, 2), "");
    EXPECT_EQ(test::render_inverses(storage, 1), "#3.2 #3.3");
}

TEST_F(StorageInverses, RegisterHonoursKeepInversesUnregisterDoesNot) {
    auto& storage = d.storage();
    const entity& rel = *d.decl("IfcRelAggregates")->as_entity();
    // keep_inverses gates register_inverse only. With it false, registration is dropped. With it
    // true, a duplicate is recorded twice (referrer #3, attribute 2, target #1).
    // unregister_inverse removes one matching record even when it is false.
    storage.keep_inverses = false;
    d.doc.register_inverse(3, rel, 1, 2);
    EXPECT_EQ(test::render_inverses(storage, 1), "");
    storage.keep_inverses = true;
    d.doc.register_inverse(3, rel, 1, 2);
    d.doc.register_inverse(3, rel, 1, 2);
    EXPECT_EQ(test::render_inverses(storage, 1), "#3.2 #3.2");
    storage.keep_inverses = false;
    d.doc.unregister_inverse(3, rel, project, 2);
    EXPECT_EQ(test::render_inverses(storage, 1), "#3.2");
}

TEST_F(StorageInverses, DocumentWithoutStorageRefusesInverseUpkeep) {
    file empty(uninitialized_tag{}, d.log.get());
    const entity& rel = *d.decl("IfcRelAggregates")->as_entity();
    // Each upkeep call, and instance_by_id, fails with this same message.
    const std::string missing = "Storage not initialized";
    EXPECT_EQ(korvane::test::library_error_of([&] { empty.register_inverse(3, rel, 1, 2); }),
              missing);
    EXPECT_EQ(
        korvane::test::library_error_of([&] { empty.unregister_inverse(3, rel, project, 2); }),
        missing);
    EXPECT_EQ(korvane::test::library_error_of([&] { empty.process_deletion_inverse(project); }),
              missing);
    EXPECT_EQ(korvane::test::library_error_of([&] { empty.add_type_ref(project); }), missing);
    EXPECT_EQ(korvane::test::library_error_of([&] { empty.remove_type_ref(project); }), missing);
    EXPECT_EQ(korvane::test::library_error_of([&] { empty.recalculate_id_counter(); }), missing);
    EXPECT_EQ(korvane::test::library_error_of([&] { empty.instance_by_id(1); }), missing);
    // Building records nothing and raises nothing.
    EXPECT_EQ(korvane::test::library_error_of([&] { empty.build_inverses(); }), "<no error>");
    EXPECT_EQ(korvane::test::library_error_of([&] { empty.build_inverses_(relation); }),
              "<no error>");
}

TEST_F(StorageInverses, UnregisterThroughAnExpiredHandleFails) {
    const entity& rel = *d.decl("IfcRelAggregates")->as_entity();
    express::base gone;
    {
        // The record is released at the end of the block, so gone holds only an expired weak
        // reference when unregister_inverse is called.
        auto record =
            std::make_shared<instance_data>(&d.doc, d.decl("IfcWall"), 9u, attribute_array(4));
        gone = impl::record_handle(record);
    }
    EXPECT_EQ(korvane::test::library_error_of([&] { d.doc.unregister_inverse(3, rel, gone, 2); }),
              "Trying to access deleted instance reference");
}

// Reference resolution after reading: slots with tags 20 to 22.
class ReferenceResolution : public InMemoryStorage {
  protected:
    // Walls #1, #2 and #3 exist as targets. Names 7 and 8 are never created, and 9 is passed as
    // bypassed.
    void SetUp() override {
        for (int id : {1, 2, 3}) create("IfcWall", id);
    }
    // offset is the input position reported in a not-found error. 100 is the default for cases
    // that don't check it.
    static instance_reference name(std::uint32_t id, std::size_t offset = 100) {
        return instance_reference{id, offset};
    }
};

TEST_F(ReferenceResolution, ResolvesInPlaceDroppingBypassedAndMissingNames) {
    const express::base kinds = create("IfcEveryKind", 10);
    const express::base label = create("IfcLabel");
    attribute_array& values = *record_of(kinds)->attributes();
    using element = unresolved_reference_element;
    values.set(7, name(2, 40));
    values.set(8, name(9, 41));  // bypassed
    values.set(9, name(7, 42));  // missing
    values.set(15, std::vector<element>{name(3), element(label), name(7, 50), name(9), name(1)});
    values.set(18, std::vector<std::vector<element>>{{name(1)}, {}, {name(8, 60), name(2)}});

    // {4, 9} lists the bypassed names. A reference to one of them is dropped silently. A name that
    // is neither created nor bypassed is dropped with an error that gives the referrer, the
    // attribute index and the name's offset.
    d.storage().resolve_instance_references(record_of(kinds), {4, 9});

    // Slot 7 now holds the entity handle for #2 in place of the name.
    EXPECT_EQ(test::render_slot(values, 7), "9:#2=IFCWALL($ | $ | $ | $)");
    EXPECT_EQ(test::render_slot(values, 8), "$");
    EXPECT_EQ(test::render_slot(values, 9), "$");
    // Unresolved names are removed from lists, not left as holes, so five elements become three.
    // The label handle that was already resolved keeps its place.
    EXPECT_EQ(test::short_names(values.get<std::vector<express::base>>(15)),
              "#3 IfcLabel:" + std::to_string(label.identity()) + " #1");
    // Nested lists resolve to tag 19 and keep their outer length. The empty inner list stays, and
    // #8 is removed from the third list.
    EXPECT_EQ(values.tag(18), 19);
    const auto lists = values.get<std::vector<std::vector<express::base>>>(18);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(test::short_names(lists[0]), "#1");
    EXPECT_EQ(test::short_names(lists[1]), "");
    EXPECT_EQ(test::short_names(lists[2]), "#2");
    EXPECT_EQ(d.log.lines(),
              (std::vector<std::string>{
                  "error: Instance reference #7 used by instance #10 at attribute index 9 not "
                  "found at offset 42",
                  "error: Instance reference #7 used by instance #10 at attribute index 15 not "
                  "found at offset 50",
                  "error: Instance reference #8 used by instance #10 at attribute index 18 not "
                  "found at offset 60",
              }));
}

// A type instance has no id, so errors about its references name it #0.
TEST_F(ReferenceResolution, TypedValueIsNamedAsInstanceZero) {
    const express::base label = create("IfcLabel");
    record_of(label)->attributes()->set(0, name(5, 77));
    d.storage().resolve_instance_references(record_of(label), {});
    EXPECT_EQ(d.log.lines(), (std::vector<std::string>{
                                 "error: Instance reference #5 used by instance #0 at attribute "
                                 "index 0 not found at offset 77"}));
}

TEST_F(ReferenceResolution, PendingReferencesFillUnsetTargetsOnly) {
    using element = unresolved_reference_element;
    const express::base kinds = create("IfcEveryKind", 10);
    const express::base measure = create("IfcMeasureWithUnit", 11);
    const express::base length = create("IfcLengthMeasure");
    record_of(measure)->set_attribute_value(0, length);
    record_of(kinds)->set_attribute_value(9, std::string("set already"));

    // Each pending entry addresses an attribute by instance id and index, and only slots that are
    // still unset are filled. Slot 9 keeps its string and logs a duplicate definition. The missing
    // #12 is reported without an offset, and the bypassed #9 is dropped silently. The entry for
    // #11 slot 0, which holds the typed value length, lands in that value's own attribute.
    std::vector<impl::unresolved_reference> pending = {
        {{10, 7}, element(name(2))},
        {{10, 8}, element(name(9))},  // bypassed: unchanged
        {{10, 9}, element(name(3))},  // set already
        {{12, 1}, element(name(1))},  // no instance #12
        {{11, 0}, element(name(1))},  // into the typed value
        {{10, 15}, std::vector<element>{name(1), name(7), name(3)}},
        {{10, 18}, std::vector<std::vector<element>>{{name(2)}, {name(9)}}},
        {{11, 1}, element(d.doc.instance_by_id(3))},  // a handle is stored at once
    };
    impl::resolve_pending_references(d.storage(), pending, {9});

    const attribute_array& values = *record_of(kinds)->attributes();
    EXPECT_EQ(test::short_name(values.get<express::base>(7)), "#2");
    EXPECT_EQ(test::render_slot(values, 8), "$");
    EXPECT_EQ(test::render_slot(values, 9), "6:'set already'");
    // In slot 15 the unknown #7 is removed with an error carrying the default offset 100, which
    // leaves #1 #3.
    EXPECT_EQ(test::short_names(values.get<std::vector<express::base>>(15)), "#1 #3");
    const auto lists = values.get<std::vector<std::vector<express::base>>>(18);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(test::short_names(lists[0]), "#2");
    // The inner list that held only the bypassed #9 becomes empty but is kept.
    EXPECT_EQ(test::short_names(lists[1]), "");
    EXPECT_EQ(test::short_name(record_of(length)->attributes()->get<express::base>(0)), "#1");
    EXPECT_EQ(test::short_name(record_of(measure)->attributes()->get<express::base>(1)), "#3");
    EXPECT_EQ(d.log.lines(),
              (std::vector<std::string>{
                  "error: Duplicate definition for instance reference",
                  "error: Instance #12 referenced at attribute index 1 not found",
                  "error: Instance reference #7 used by instance #10 at attribute index 15 not "
                  "found at offset 100",
              }));
}

// Filing instances as the loader does.
class FilingReadInstances : public InMemoryStorage {
  protected:
    // A standalone IfcWall record with four slots, and a GlobalId in slot 0 when one is given. It
    // is not yet in any index.
    std::shared_ptr<instance_data> wall_record(unsigned id, const std::string& guid) {
        auto record =
            std::make_shared<instance_data>(&d.doc, d.decl("IfcWall"), id, attribute_array(4));
        if (!guid.empty()) record->set_attribute_value(0, guid);
        return record;
    }
    // Follows the loader's order: the handle first goes into a type list part appended to by_type,
    // then the record is filed by id. Filing updates max_id and, if the GlobalId is usable,
    // by_guid.
    express::base file_wall(unsigned id, const std::string& guid) {
        auto record = wall_record(id, guid);
        // The handle is taken before the record is moved into prepare_read_instance, so the caller
        // still reaches it.
        express::base handle = impl::record_handle(record);
        in_memory_file_storage::type_list_part part;
        part.add(impl::record_handle(record), id);
        d.storage().append_type_list(*d.decl("IfcWall")->as_entity(), std::move(part));
        d.storage().file_prepared_instance(
            in_memory_file_storage::prepare_read_instance(id, std::move(record), true), max_id);
        return handle;
    }
    // Looks the GlobalId up in by_guid and returns none when it is absent.
    std::string guid_entry(const std::string& guid) {
        impl::guid_array key;
        in_memory_file_storage::guid_key(guid, key);
        auto it = d.storage().by_guid.find(key);
        return it == d.storage().by_guid.end() ? "none" : test::short_name(it->second);
    }

    // The largest id filed so far, which file_prepared_instance updates through this reference.
    unsigned max_id = 0;
    const std::string guid_a = "0123456789abcdefghijkA";
    const std::string guid_b = "0123456789abcdefghijkB";
};

TEST_F(FilingReadInstances, LaterDefinitionOfANameReplacesTheEarlierEverywhere) {
    // Refiling #5 with guid_b replaces the first #5 in by_id and expires its handle. guid_a's
    // entry goes with the old record, guid_b moves from #9 to the new #5, and both overwrites are
    // warned about.
    const express::base first = file_wall(5, guid_a);
    file_wall(9, guid_b);
    const express::base second = file_wall(5, guid_b);
    EXPECT_FALSE(first);
    EXPECT_EQ(d.storage().instance_by_id(5), second);
    // The loader sorts the type lists once every instance is filed, which
    // drops the replaced record from its list.
    d.storage().sort_type_lists();
    // The sort drops first's expired handle, which leaves a single #5.
    EXPECT_EQ(test::render_type_lists(d.storage()), "IfcWall: #5 #9");
    EXPECT_EQ(guid_entry(guid_a), "none");
    EXPECT_EQ(guid_entry(guid_b), "#5");
    EXPECT_EQ(max_id, 9u);
    EXPECT_EQ(d.log.lines(), (std::vector<std::string>{
                                 "warning: Instance encountered with non-unique GlobalId " + guid_b,
                                 "warning: Overwriting instance with name #5"}));
}

TEST_F(FilingReadInstances, TypeListsEndInIdOrderWhateverOrderTheNamesCameIn) {
    // Lists filed in id order are known to be in order without reading the
    // ids again; every other order is sorted.
    struct filing {
        std::vector<int> created_before;
        std::vector<unsigned> names;
        const char* lists;
    };
    // For example, names 3, 9, 5, 10 arrive out of order and are sorted. Walls 3 and 4 filed after
    // a created #20 must also be sorted, while a created #2 followed by 3 and 4 is already in
    // order.
    const filing filings[] = {
        {{}, {3, 5, 9}, "IfcWall: #3 #5 #9"},         {{}, {9, 5, 3}, "IfcWall: #3 #5 #9"},
        {{}, {3, 9, 5, 10}, "IfcWall: #3 #5 #9 #10"}, {{20}, {3, 4}, "IfcWall: #3 #4 #20"},
        {{2}, {3, 4}, "IfcWall: #2 #3 #4"},
    };
    for (const filing& f : filings) {
        // Indexes are cleared between rows, so each filing starts from empty lists.
        d.storage().by_type.clear();
        d.storage().by_id.clear();
        for (int id : f.created_before) d.storage().create(d.decl("IfcWall"), id);
        for (unsigned name : f.names) file_wall(name, "");
        d.storage().sort_type_lists();
        EXPECT_EQ(test::render_type_lists(d.storage()), f.lists) << f.lists;
    }
}

// A list appended in id order keeps its entries whatever becomes of its
// spare room: in the heap the list is copied to fit; in a region of its own
// the room stays and its pages go back, and later entries still land there.
TEST_F(FilingReadInstances, AListInOrderKeepsItsEntriesWhenItsSpareRoomGoesBack) {
    struct spare_case {
        unsigned entries;
        std::size_t room;
        std::size_t capacity_after;
    };
    // Three entries with room for 100 end at a capacity of 3. 6000 entries with room for 20000
    // keep the capacity of 20000.
    const spare_case cases[] = {{3, 100, 3}, {6000, 20000, 20000}};
    const entity& wall = *d.decl("IfcWall")->as_entity();
    for (const spare_case& c : cases) {
        d.storage().by_type.clear();
        std::vector<std::shared_ptr<instance_data>> records;
        in_memory_file_storage::type_list_part part;
        part.handles.reserve(c.room);
        for (unsigned id = 1; id <= c.entries; ++id) {
            records.push_back(wall_record(id, ""));
            part.add(impl::record_handle(records.back()), id);
        }
        d.storage().append_type_list(wall, std::move(part));
        d.storage().sort_type_lists();
        const in_memory_file_storage::type_list& list = d.storage().by_type.at(&wall);
        EXPECT_EQ(list.capacity(), c.capacity_after) << c.entries;
        // After the sort, the next id is appended at the end in order, whether or not the spare
        // room went back.
        const express::base added = d.storage().create(d.decl("IfcWall"), c.entries + 1);
        ASSERT_EQ(list.size(), c.entries + 1) << c.entries;
        for (unsigned id = 1; id <= c.entries + 1; ++id) {
            ASSERT_EQ(list[id - 1].id(), id) << c.entries;
        }
        EXPECT_EQ(list.back(), added);
    }
}

TEST_F(FilingReadInstances, GlobalIdsOfOtherLengthsOrKindsAreNotIndexed) {
    // Only a string of exactly 22 characters in slot 0 is indexed. 5 and 23 characters are skipped
    // silently. An unset slot logs a type mismatch, yet the wall is still filed by id.
    file_wall(1, "short");
    file_wall(2, guid_a + "x");
    file_wall(3, "");  // attribute 0 unset
    EXPECT_TRUE(d.storage().by_guid.empty());
    EXPECT_EQ(d.storage().by_id.size(), 3u);
    EXPECT_EQ(d.log.lines(),
              (std::vector<std::string>{"error: Requested type <string> does not match actual type "
                                        "<null> at index 0"}));
}

}  // namespace
