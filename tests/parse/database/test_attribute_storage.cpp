/*
 * Tests for writing attribute values into the RocksDB-backed storage through
 * `stored_attribute_values::set` and `has`, checking the raw keys and bytes. `database_world`
 * supplies the storage, the declarations `every_kind` (22 attributes) and `label` (1 attribute),
 * and one sample of each stored kind. The helpers bind reads and writes to instance 42 of
 * `every_kind`, and `stored` and `all_keys` read RocksDB directly to check what landed there. The
 * tests cover type letters, whole-value replacement, the key layout per declaration, range checks
 * made before any write, read-only refusal and a null storage.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <rocksdb/db.h>

#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_schema.h"
#include "parse/database/database_keys.h"
#include "parse/database/stored_value.h"
#include "parse/model/record_storage.h"
#include "tests/parse/database/database_samples.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane;
using test::database_world;
using test::for_each_stored_sample;
using test::stored_kind_count;

// Every write through `set` and `has` below goes to this one instance, so each attribute index
// maps to exactly one key.
constexpr std::size_t stored_instance_number = 42;

// A missing key reads as "<absent>", so it never compares equal to a stored empty value.
std::string stored(database_world& world, const std::string& key) {
    std::string value;
    return world.storage->get(key, value) ? value : "<absent>";
}

// Walks the whole database, so tests can prove that no stray or extra key was written.
std::vector<std::string> all_keys(database_world& world) {
    std::vector<std::string> keys;
    std::unique_ptr<rocksdb::Iterator> it(
        world.storage->database()->NewIterator(rocksdb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) keys.push_back(it->key().ToString());
    return keys;
}

// The stored kind is tested by type `T`, so a `false` result can mean either unset or set to
// another kind.
template <typename T>
bool has(database_world& world, std::size_t index) {
    return stored_attribute_values::has<T>(world.storage.get(), world.every_kind,
                                           stored_instance_number, index);
}

template <typename T>
void set(database_world& world, std::size_t index, const T& value) {
    stored_attribute_values::set<T>(world.storage.get(), world.every_kind, stored_instance_number,
                                    index, value);
}

// has<T> for every kind's T on one attribute: the kinds that answer true.
std::vector<std::size_t> kinds_present(database_world& world, std::size_t index) {
    // `kind()` yields the kind's index, which is also the attribute index it was stored at.
    std::vector<std::size_t> present;
    for_each_stored_sample(world.samples(), [&](auto kind, const auto& sample) {
        using T = std::decay_t<decltype(sample)>;
        if (has<T>(world, index)) present.push_back(kind());
    });
    return present;
}

// Each sample goes to the attribute whose index equals its kind, and must match
// `encode_stored_value` byte for byte.
TEST(AttributeStorage, EachKindIsStoredWhole) {
    database_world world("DB_ATTRIBUTE_SCHEMA_1");
    for_each_stored_sample(world.samples(), [&](auto kind, const auto& sample) {
        set(world, kind(), sample);
        std::string expected;
        impl::encode_stored_value(expected, sample);
        std::string key = impl::instance_attribute_key(true, stored_instance_number, kind());
        EXPECT_EQ(stored(world, key), expected) << kind();
        // The first stored byte is the type letter: 'A' plus the kind index, so kind 6 starts with
        // 'G'.
        EXPECT_EQ(stored(world, key)[0], 'A' + static_cast<char>(kind()));
    });
    // One key per kind proves each set writes a single key and nothing else.
    EXPECT_EQ(all_keys(world).size(), stored_kind_count);
}

TEST(AttributeStorage, HasAnswersForTheStoredKindOnly) {
    database_world world("DB_ATTRIBUTE_SCHEMA_2");
    for_each_stored_sample(world.samples(), [&](auto kind, const auto& sample) {
        set(world, kind(), sample);
        // After setting kind k at index k, only `has` for k's type answers true there, not any
        // other kind's type.
        EXPECT_EQ(kinds_present(world, kind()), std::vector<std::size_t>{kind()});
    });
    // Never written: unset, and of no other kind.
    EXPECT_EQ(kinds_present(world, 21), std::vector<std::size_t>{argument_null});
}

TEST(AttributeStorage, EachSetReplacesTheWholeValue) {
    database_world world("DB_ATTRIBUTE_SCHEMA_3");
    set(world, 0, std::int64_t{7});
    set(world, 0, blank());
    EXPECT_TRUE(has<blank>(world, 0));
    EXPECT_FALSE(has<std::int64_t>(world, 0));
    // A blank stores only its type letter, so the earlier int's bytes are gone, not left after it.
    EXPECT_EQ(stored(world, impl::instance_attribute_key(true, stored_instance_number, 0)), "A");

    set(world, 1, derived());
    EXPECT_TRUE(has<derived>(world, 1));
    EXPECT_FALSE(has<blank>(world, 1));
    // A derived value is a bare type letter too, one past blank's.
    EXPECT_EQ(stored(world, impl::instance_attribute_key(true, stored_instance_number, 1)), "B");
}

TEST(AttributeStorage, KeysFollowTheDeclaration) {
    database_world world("DB_ATTRIBUTE_SCHEMA_4");
    const declaration* file_schema =
        Header_section_schema::get_schema().declaration_by_name("file_schema");
    // A header value lies under its entity's name, whatever number is given.
    stored_attribute_values::set(world.storage.get(), file_schema, 12345, 0,
                                 std::vector<std::string>{"IFC4"});
    // The instance of a defined type lies under "t|" and its number.
    stored_attribute_values::set(world.storage.get(), world.label, 7, 0, std::string("x"));

    // A header entity's key is its name plus the attribute index in 16 hex digits; the instance
    // number 12345 is dropped.
    std::string header_key = "h|file_schema|" + std::string(16, '0');
    // A defined type's key holds the instance number, here 7, and the index, each padded to 16
    // characters.
    std::string type_key = "t|" + std::string(15, '0') + "7|" + std::string(16, '0');
    EXPECT_EQ(all_keys(world), (std::vector<std::string>{header_key, type_key}));
    // A list of strings holds each element behind its 8-byte little-endian length: one element, 4
    // bytes long.
    EXPECT_EQ(stored(world, header_key), "N" + std::string("\x04\0\0\0\0\0\0\0", 8) + "IFC4");
    EXPECT_EQ(stored(world, type_key), "Gx");
    EXPECT_TRUE(stored_attribute_values::has<std::vector<std::string>>(world.storage.get(),
                                                                       file_schema, 0, 0));
    EXPECT_TRUE(stored_attribute_values::has<std::string>(world.storage.get(), world.label, 7, 0));
    // Instance 8 was never written, and a missing value counts as blank.
    EXPECT_TRUE(stored_attribute_values::has<blank>(world.storage.get(), world.label, 8, 0));
}

// `every_kind` has 22 attributes and `label` has 1, so the valid indexes are 0..21 and 0.
TEST(AttributeStorage, IndexesBeyondTheAttributesAreRefusedBeforeAnythingIsWritten) {
    database_world world("DB_ATTRIBUTE_SCHEMA_5");
    struct {
        const declaration* decl;
        std::size_t index;
        std::string message;
    } cases[] = {
        {world.every_kind, 22, "Index 22 is out of range for storage of size 22"},
        {world.every_kind, 300, "Index 300 is out of range for storage of size 22"},
        {world.label, 1, "Index 1 is out of range for storage of size 1"},
        {world.every_kind, std::numeric_limits<std::size_t>::max(),
         "Index " + std::to_string(std::numeric_limits<std::size_t>::max()) +
             " is out of range for storage of size 22"},
    };
    for (const auto& c : cases) {
        try {
            stored_attribute_values::set(world.storage.get(), c.decl, stored_instance_number,
                                         c.index, std::int64_t{1});
            // Reached only if `set` did not throw; the message names the case.
            ADD_FAILURE() << c.message;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // No key at all proves that each range check ran before anything was written.
    EXPECT_TRUE(all_keys(world).empty());
}

TEST(AttributeStorage, AReadOnlyDatabaseRefusesEverySet) {
    database_world world("DB_ATTRIBUTE_SCHEMA_6");
    set(world, 2, std::int64_t{5});
    // The database is reopened with `true`, after which every `set` below must throw
    // `korvane::exception`.
    world.open(true);
    ASSERT_NE(world.storage->database(), nullptr);
    for_each_stored_sample(world.samples(), [&](auto kind, const auto& sample) {
        EXPECT_THROW(set(world, 2, sample), korvane::exception) << kind();
    });
    // The refused sets left the int 5 written before the reopen untouched and readable.
    EXPECT_TRUE(has<std::int64_t>(world, 2));
    std::int64_t value =
        attribute_value(world.storage.get(), stored_instance_number, world.every_kind, 2);
    EXPECT_EQ(value, 5);
}

TEST(AttributeStorage, WithoutStorageNothingIsReadOrWritten) {
    database_world world("DB_ATTRIBUTE_SCHEMA_7");
    // Building an `attribute_value` on a null storage does not throw; only its uses below do.
    attribute_value value(nullptr, stored_instance_number, world.every_kind, 0);
    std::vector<std::function<void()>> uses = {
        [&] { stored_attribute_values::set(nullptr, world.every_kind, 1, 0, blank()); },
        [&] { stored_attribute_values::has<blank>(nullptr, world.every_kind, 1, 0); },
        [&] { value.type(); },
        [&] { value.isNull(); },
        [&] { value.size(); },
        [&] { static_cast<void>(static_cast<std::int64_t>(value)); },
        [&] { static_cast<void>(static_cast<std::vector<express::base>>(value)); },
    };
    for (const auto& use : uses) {
        // Every read, write and conversion without storage fails with the same `runtime_error`
        // text.
        EXPECT_EQ(test::error_of<std::runtime_error>(use), "Storage not initialized");
    }
}

}  // namespace
