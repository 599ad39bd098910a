/*
 * Exercises instance_data, the record behind an instance. It covers the identity drawn from a
 * process-wide counter, id and key_id, attribute storage, and the marking of derived attributes.
 * The InstanceData fixture builds a schema named after the current test, and records are made
 * through test::make_record or the constructors directly. A record may get an attribute_array at
 * once, be lazily indexed with lazy_tag and filled later by attach_attributes, or hold
 * stored_attribute_values with no database behind them. The tests expect reads and stores on the
 * last kind, and on a lazy record that was never filled, to fail with "Storage not initialized".
 * Values go in and out through set_attribute_value, unset_attribute_value, has_attribute_value and
 * get_attribute_value, whose attribute_value reads the record's current storage.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema.h"
#include "parse/model/record_storage.h"
#include "parse/model/variant_array_impl.h"
#include "tests/parse/model/identity_counter.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

using test::counter_probe;

// Each test gets its own schema, named after the test, so declarations from different tests never
// mix.
class InstanceData : public ::testing::Test {
  protected:
    void SetUp() override {
        schema_ = test::build_test_schema(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // The result is dereferenced unchecked, so name must be a declaration in the test schema.
    const declaration& decl(const char* name) const { return *schema_->declaration_by_name(name); }

    // Owned by the fixture and destroyed after the test body, along with the declarations the
    // records point to.
    std::unique_ptr<schema_definition> schema_;
};

TEST_F(InstanceData, FirstRecordOfTheProcessHasIdentityZero) {
    // Each test runs in a process of its own, and nothing before this line
    // makes a record.
    auto first = test::make_record(decl("IfcLabel"));
    // The next record takes the next identity, 1.
    auto second = test::make_record(decl("IfcLabel"));
    EXPECT_EQ(first->identity(), 0u);
    EXPECT_EQ(second->identity(), 1u);
}

TEST_F(InstanceData, IdentitiesAreConsecutiveFromTheCounter) {
    // Reading counter_probe::next does not use up a value. After three records it is expected to
    // be exactly three higher.
    unsigned next = counter_probe::next();
    auto a = test::make_record(decl("IfcProject"), 5);
    // A lazily indexed record draws its identity from the same counter as make_record.
    auto b =
        std::make_shared<instance_data>(nullptr, &decl("IfcWall"), 6u, instance_data::lazy_tag());
    auto c = test::make_record(decl("IfcLabel"));
    EXPECT_EQ(a->identity(), next);
    EXPECT_EQ(b->identity(), next + 1);
    EXPECT_EQ(c->identity(), next + 2);
    EXPECT_EQ(counter_probe::next(), next + 3);
}

TEST_F(InstanceData, IdentitiesStayUniqueAcrossThreads) {
    constexpr int threads = 4;
    // 4 threads times 5000 records gives 20000 identities.
    constexpr int per_thread = 5000;
    unsigned first = counter_probe::next();
    std::vector<std::vector<unsigned>> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                // Each thread writes only its own seen[t], so the vectors need no lock. Each
                // record is dropped as soon as its identity is read.
                seen[t].push_back(test::make_record(decl("IfcLabel"))->identity());
            }
        });
    }
    for (auto& worker : workers) worker.join();
    std::set<unsigned> all;
    for (const auto& ids : seen) all.insert(ids.begin(), ids.end());
    // A std::set drops duplicates, so a size of 20000 shows that no identity was handed out twice.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(threads * per_thread));
    EXPECT_EQ(*all.begin(), first);
    // 20000 distinct values running from first to first + 19999 leave no gap, so the identities
    // are consecutive.
    EXPECT_EQ(*all.rbegin(), first + threads * per_thread - 1);
}

TEST_F(InstanceData, FieldsAndKeyId) {
    auto project = test::make_record(decl("IfcProject"), 17);
    EXPECT_EQ(project->file(), nullptr);
    EXPECT_EQ(&project->declaration(), &decl("IfcProject"));
    EXPECT_EQ(project->id(), 17u);
    // A named instance is keyed by its id.
    EXPECT_EQ(project->key_id(), 17u);
    ASSERT_NE(project->attributes(), nullptr);
    EXPECT_EQ(project->attributes()->size(), 3u);  // GlobalId, Name, UnitsInContext

    // A value instance has no name and is keyed by its identity.
    auto label = test::make_record(decl("IfcLabel"));
    // A label made without an id reports id 0, and key_id falls back to the identity.
    EXPECT_EQ(label->id(), 0u);
    EXPECT_EQ(label->key_id(), label->identity());
}

TEST_F(InstanceData, DerivedAttributesAreMarkedWhateverWasStored) {
    const entity& every = *decl("IfcEveryKind").as_entity();
    attribute_array values(every.attribute_count());
    // Index 21 is IfcEveryKind's derived attribute. The number stored here is expected to be
    // replaced by the derived mark when the record is built.
    values.set(21, 3.5);
    values.set(0, std::int64_t{9});
    instance_data record(nullptr, &every, 1, std::move(values));
    EXPECT_EQ(record.get_attribute_value(21).type(), argument_derived);
    EXPECT_EQ(record.get_attribute_value(0).type(), argument_int);

    // An inherited attribute redeclared as derived by a subtype.
    auto unit = test::make_record(decl("IfcSIUnit"), 2);
    // IfcSIUnit's attribute 0 is inherited but redeclared as derived, so it too gets the mark.
    // Attribute 1, never set, reads as null.
    EXPECT_EQ(unit->get_attribute_value(0).type(), argument_derived);
    EXPECT_EQ(unit->get_attribute_value(1).type(), argument_null);
}

TEST_F(InstanceData, DerivedFlagBeyondTheArrayIsRefused) {
    // The expected message shows storage of size 5. Marking the derived index 21 then throws
    // std::out_of_range while the record is being made.
    EXPECT_EQ(
        test::error_of<std::out_of_range>([&] { test::make_record(decl("IfcEveryKind"), 1, 5); }),
        "Index 21 is out of range for storage of size 5");
}

TEST_F(InstanceData, RawStores) {
    auto record = test::make_record(decl("IfcEveryKind"), 1);
    auto target = test::make_record(decl("IfcProject"), 2);
    express::base handle(target);

    record->set_attribute_value(4, std::string("text"));
    record->set_attribute_value(7, handle);
    record->set_attribute_value(15, std::vector<express::base>{handle, handle});
    // An empty aggregate of aggregates keeps its own argument type rather than reading as an empty
    // list.
    record->set_attribute_value(16, empty_aggregate_of_aggregate());
    EXPECT_EQ(std::string(record->get_attribute_value(4)), "text");
    EXPECT_EQ(express::base(record->get_attribute_value(7)), handle);
    EXPECT_EQ(record->get_attribute_value(15).size(), 2u);
    EXPECT_EQ(record->get_attribute_value(16).type(), argument_aggregate_of_empty_aggregate);

    EXPECT_TRUE(record->has_attribute_value<express::base>(7));
    // has_attribute_value matches the stored kind exactly. The list of two handles at 15 is not a
    // single express::base.
    EXPECT_FALSE(record->has_attribute_value<express::base>(15));
    EXPECT_FALSE(record->has_attribute_value<blank>(7));
    // A slot never set holds blank.
    EXPECT_TRUE(record->has_attribute_value<blank>(0));
    // Unsetting returns the slot to blank and drops the handle.
    record->unset_attribute_value(7);
    EXPECT_TRUE(record->has_attribute_value<blank>(7));
    EXPECT_FALSE(record->has_attribute_value<express::base>(7));
    // Out of range is simply not there.
    EXPECT_FALSE(record->has_attribute_value<blank>(22));
    // Unlike set and unset, the check answers false out of range, whether one past the end or far
    // beyond it.
    EXPECT_FALSE(record->has_attribute_value<blank>(278));
}

TEST_F(InstanceData, RawStoreOutOfRangeChangesNothing) {
    auto record = test::make_record(decl("IfcProject"), 1);
    record->set_attribute_value(2, std::string("kept"));
    // IfcProject has three slots, so index 3 throws, and the value already stored in slot 2 must
    // survive.
    EXPECT_EQ(
        test::error_of<std::out_of_range>([&] { record->set_attribute_value(3, std::int64_t{1}); }),
        "Index 3 is out of range for storage of size 3");
    // 258 would be slot 2 if the index were narrowed to a byte.
    EXPECT_EQ(test::error_of<std::out_of_range>([&] { record->unset_attribute_value(258); }),
              "Index 258 is out of range for storage of size 3");
    EXPECT_EQ(std::string(record->get_attribute_value(2)), "kept");
}

TEST_F(InstanceData, RecordWithoutStorageFailsEveryAccess) {
    // A lazily indexed record that nothing can materialise.
    instance_data record(nullptr, &decl("IfcProject"), 1, instance_data::lazy_tag());
    // With no file to load from, ensure_loaded leaves the storage null without throwing.
    record.ensure_loaded();
    EXPECT_EQ(record.attributes(), nullptr);
    // Getting the handle still succeeds and reports in_database. The failure comes when the handle
    // is used.
    attribute_value value = record.get_attribute_value(0);
    EXPECT_TRUE(value.in_database());

    // Every reach into the missing storage must raise the same library error, whether it goes
    // through the value handle or the record.
    const std::function<void()> accesses[] = {
        [&] { static_cast<void>(std::string(value)); },
        [&] { static_cast<void>(std::int64_t(value)); },
        [&] { static_cast<void>(express::base(value)); },
        [&] { static_cast<void>(value.operator std::vector<std::vector<double>>()); },
        [&] { value.isNull(); },
        [&] { value.size(); },
        [&] { value.type(); },
        [&] { record.set_attribute_value(0, std::string("x")); },
        [&] { record.unset_attribute_value(0); },
        [&] { record.has_attribute_value<blank>(0); },
        [&] { record.has_attribute_value<express::base>(0); },
    };
    for (const auto& access : accesses) {
        EXPECT_EQ(korvane::test::library_error_of(access), "Storage not initialized");
    }
}

TEST_F(InstanceData, DatabaseRecordWithoutDatabaseStorage) {
    // Nothing to mark: the record is made, and its reads fail.
    instance_data plain(nullptr, &decl("IfcProject"), 1, stored_attribute_values());
    EXPECT_EQ(korvane::test::library_error_of([&] { plain.get_attribute_value(0).isNull(); }),
              "Storage not initialized");
    // Marking a derived attribute is a store, which has nowhere to go.
    EXPECT_EQ(korvane::test::library_error_of([&] {
                  // IfcEveryKind must mark index 21 as it is built, so the constructor itself
                  // throws.
                  instance_data derived(nullptr, &decl("IfcEveryKind"), 2,
                                        stored_attribute_values());
              }),
              "Storage not initialized");
}

TEST_F(InstanceData, AttachingAttributesMaterialises) {
    instance_data record(nullptr, &decl("IfcEveryKind"), 3, instance_data::lazy_tag());
    // 22 slots, one for each IfcEveryKind attribute, up to the derived index 21.
    attribute_array values(22);
    values.set(0, std::int64_t{12});
    // attach_attributes marks the derived slot, overwriting this string.
    values.set(21, std::string("overwritten by the derived mark"));
    record.attach_attributes(std::move(values));
    EXPECT_EQ(std::int64_t(record.get_attribute_value(0)), 12);
    EXPECT_EQ(record.get_attribute_value(21).type(), argument_derived);

    // A second array replaces the first.
    record.attach_attributes(attribute_array(22));
    EXPECT_TRUE(record.get_attribute_value(0).isNull());
}

TEST_F(InstanceData, ReadHandleSeesLaterChanges) {
    auto record = test::make_record(decl("IfcEveryKind"), 1);
    // The handle reads the record's live storage rather than a copy, so a later store shows
    // through it.
    attribute_value value = record->get_attribute_value(1);
    EXPECT_TRUE(value.isNull());
    record->set_attribute_value(1, 0.25);
    EXPECT_EQ(double(value), 0.25);
}

}  // namespace
