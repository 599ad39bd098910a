/*
 * Checks the views that read and write one key family of the RocksDB storage through a prefix: a
 * set view that yields each entity id once however many keys the entity has, and map adapters that
 * decode keys and values under a prefix. The fixture stores three entity instances with three keys
 * each, beside keys of other families, GlobalId entries and one by-type list. Tests then iterate,
 * find, erase and insert, copy iterators across deletions, read malformed keys and values, and
 * reopen read-only to see writes refused. Most keys come from the storage's key helpers, so the
 * tests follow their formats.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <rocksdb/db.h>

#include "korvane/parse/exception.h"
#include "parse/database/database_keys.h"
#include "parse/database/key_prefix_views.h"
#include "parse/database/rocks_db_file_storage.h"
#include "tests/parse/database/little_endian.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace korvane::impl;
using korvane::test::temporary_directory;

using id_view = rocksdb_set_view<std::uint64_t>;
using guid_map = rocksdb_map_adapter<std::string, std::uint64_t>;
using type_map = rocksdb_map_adapter<std::uint64_t, std::string>;
using inverse_map = rocksdb_map_adapter<key_tuple, std::vector<std::uint32_t>>;

using korvane::test::le64;

// A database with the entity instances 3, 5 and 12 (two attributes and a
// declaration record each), keys of other families around them, GlobalIds
// of 3 and 5, and the by-type list of declaration 4.
struct views : ::testing::Test {
    // Declared before storage, so it is destroyed after it: the database closes before its
    // directory goes.
    temporary_directory dir;
    std::unique_ptr<rocks_db_file_storage> storage;

    views() {
        open(false);
        // Three keys per entity instance, which is why erasing one entity removes exactly three
        // keys.
        for (std::uint64_t id : {3, 5, 12}) {
            storage->put(instance_attribute_key(true, id, 0), "A");
            storage->put(instance_attribute_key(true, id, 1), "A");
            storage->put(instance_declaration_key(true, id), le64(1));
        }
        storage->put("h|file_schema|" + format_key_hex(0), "N");
        // A non-entity instance numbered like the declaration whose by-type list is stored below,
        // so a view that mixed families would find it.
        storage->put(instance_attribute_key(false, 4, 0), "A");
        storage->put("g|0123456789012345678901", le64(3));
        storage->put("g|abcdefghijklmnopqrstuv", le64(5));
        // The list value is ids 3 and 12 as consecutive 8-byte numbers.
        storage->put(type_index_key(4), le64(3) + le64(12));
    }

    // Resets first so the open database is closed before the same directory is opened again.
    void open(bool read_only) {
        storage.reset();
        storage = std::make_unique<rocks_db_file_storage>(dir.path().string(), storage_context{},
                                                          read_only);
        ASSERT_NE(storage->database(), nullptr) << storage->open_error();
    }

    rocksdb::DB* db() const { return storage->database(); }

    // Walks the view with begin, end and pre-increment only, the operations these tests rely on.
    std::vector<std::uint64_t> ids(const id_view& view) const {
        std::vector<std::uint64_t> result;
        for (auto it = view.begin(); it != view.end(); ++it) result.push_back(*it);
        return result;
    }
    // Seeks to the prefix and stops at the first key that doesn't start with it; the empty prefix
    // counts every key.
    std::size_t key_count(const std::string& prefix) const {
        std::size_t n = 0;
        std::unique_ptr<rocksdb::Iterator> it(db()->NewIterator(rocksdb::ReadOptions()));
        for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix); it->Next()) ++n;
        return n;
    }
};

TEST_F(views, TheIdViewYieldsEachIdOnceInOrder) {
    id_view entities(db(), "i|");
    EXPECT_EQ(ids(entities), (std::vector<std::uint64_t>{3, 5, 12}));
    // An unused prefix gives an empty view whose begin equals its end.
    EXPECT_EQ(ids(id_view(db(), "x|")), std::vector<std::uint64_t>{});
    EXPECT_TRUE(id_view(db(), "x|").begin() == id_view(db(), "x|").end());
}

TEST_F(views, FindAndEraseInTheIdView) {
    id_view entities(db(), "i|");
    EXPECT_TRUE(entities.find(7) == entities.end());
    EXPECT_EQ(*entities.find(5), 5u);
    EXPECT_EQ(*entities.find(12), 12u);

    std::size_t keys_before = key_count("");
    // Erasing an absent id returns 0 and writes nothing.
    EXPECT_EQ(entities.erase(7), 0u);
    EXPECT_EQ(key_count(""), keys_before);
    // Erasing 5 removes all three of its keys and no other: the total drops by exactly 3.
    EXPECT_EQ(entities.erase(5), 1u);
    EXPECT_EQ(key_count(instance_key_prefix(true, 5)), 0u);
    EXPECT_EQ(key_count(""), keys_before - 3);
    EXPECT_EQ(ids(entities), (std::vector<std::uint64_t>{3, 12}));
}

TEST_F(views, EveryIteratorOwnsItsCursor) {
    id_view entities(db(), "i|");
    auto first = entities.begin();
    auto copy = first;
    ++first;
    // The copy stays where it was; each steps on its own.
    EXPECT_EQ(*copy, 3u);
    EXPECT_EQ(*first, 5u);
    ++copy;
    EXPECT_TRUE(copy == first);
    auto end_copy = entities.end();
    EXPECT_TRUE(end_copy == entities.end());

    // A copy made after its key was deleted is the end iterator; the
    // original goes on with what its cursor saw.
    auto on_twelve = entities.find(12);
    entities.erase(12);
    auto late_copy = on_twelve;
    EXPECT_TRUE(late_copy == entities.end());
    EXPECT_EQ(*on_twelve, 12u);
    ++on_twelve;
    EXPECT_TRUE(on_twelve == entities.end());
    // Stepping past the end stays at the end.
    ++on_twelve;
    EXPECT_TRUE(on_twelve == entities.end());
}

TEST_F(views, TheGlobalIdMapKeepsTheFirstWriter) {
    guid_map guids(db(), "g|");
    auto found = guids.find("abcdefghijklmnopqrstuv");
    ASSERT_TRUE(found != guids.end());
    EXPECT_EQ(found->first, "abcdefghijklmnopqrstuv");
    EXPECT_EQ(found->second, 5u);
    EXPECT_TRUE(guids.find("abcdefghijklmnopqrstu") == guids.end());

    // The stored id 5 stays and inserted is false, so for an existing key the first writer wins
    // despite the name.
    auto [existing, inserted] = guids.insert_or_assign({"abcdefghijklmnopqrstuv", 99});
    EXPECT_FALSE(inserted);
    EXPECT_EQ(existing->second, 5u);
    EXPECT_EQ(guids.find("abcdefghijklmnopqrstuv")->second, 5u);

    auto [created, was_new] = guids.insert_or_assign({"zzzzzzzzzzzzzzzzzzzzzz", 12});
    EXPECT_TRUE(was_new);
    EXPECT_EQ((*created), (std::pair<std::string, std::uint64_t>("zzzzzzzzzzzzzzzzzzzzzz", 12)));
    std::string stored;
    // The new entry is written straight to storage as an 8-byte id under g| plus the GlobalId.
    ASSERT_TRUE(storage->get("g|zzzzzzzzzzzzzzzzzzzzzz", stored));
    EXPECT_EQ(stored, le64(12));

    // erase returns true even for a key that was never stored.
    EXPECT_TRUE(guids.erase("not stored"));
    EXPECT_TRUE(guids.erase("zzzzzzzzzzzzzzzzzzzzzz"));
    EXPECT_TRUE(guids.find("zzzzzzzzzzzzzzzzzzzzzz") == guids.end());
}

TEST_F(views, MapIteratorCopiesSeekAgain) {
    guid_map guids(db(), "g|");
    auto found = guids.find("0123456789012345678901");
    auto copy = found;
    EXPECT_TRUE(copy == found);
    EXPECT_EQ(copy->second, 3u);
    // After erase, a new copy lands on end, while found still holds the pair it had already read.
    guids.erase("0123456789012345678901");
    auto late_copy = found;
    EXPECT_TRUE(late_copy == guids.end());
    EXPECT_EQ(found->second, 3u);
}

TEST_F(views, KeysAndValuesOfEachAdapter) {
    // t| keys decode as integers; the entry found is the one type_index_key(4) wrote in the
    // fixture.
    type_map types(db(), "t|");
    auto list = types.find(4);
    ASSERT_TRUE(list != types.end());
    EXPECT_EQ(list->first, 4u);
    EXPECT_EQ(list->second, le64(3) + le64(12));
    // The keys of the non-entity instance numbered 4 are not the list.
    EXPECT_TRUE(types.find(5) == types.end());

    inverse_map inverses(db(), "v|");
    // Nine bytes: two 4-byte little-endian values, 5 and 12, and one trailing byte.
    storage->put(inverse_key(3, 20, 1), std::string("\x05\0\0\0\x0c\0\0\0\x07", 9));
    auto refs = inverses.find({3, 20, 1});
    ASSERT_TRUE(refs != inverses.end());
    EXPECT_EQ(refs->first, key_tuple(3, 20, 1));
    // A remainder shorter than 4 bytes is dropped.
    EXPECT_EQ(refs->second, (std::vector<std::uint32_t>{5, 12}));
    EXPECT_TRUE(inverses.find({3, 20, 2}) == inverses.end());
    // Encoding writes 4 bytes per value, so {5, 12} gives 8 bytes and no trailing one.
    EXPECT_EQ(DefaultCodec<std::vector<std::uint32_t>>::encode({5, 12}),
              std::string("\x05\0\0\0\x0c\0\0\0", 8));
}

TEST_F(views, MalformedStoredDataIsInvalidData) {
    // Seven bytes where an 8-byte id is expected.
    storage->put("g|short", "1234567");
    // An i| key whose id part isn't a hex number, which iteration has to decode.
    storage->put("i|not hex", "A");
    guid_map guids(db(), "g|");
    using korvane::test::error_of;
    // Both kinds of bad data surface as the same runtime_error text.
    EXPECT_EQ(error_of<std::runtime_error>([&] { return guids.find("short")->second; }),
              "Invalid data encountered");
    id_view entities(db(), "i|");
    EXPECT_EQ(error_of<std::runtime_error>([&] { return ids(entities); }),
              "Invalid data encountered");
}

TEST_F(views, AReadOnlyDatabaseRefusesTheViewsWrites) {
    // Reopens the directory the fixture already filled, now read-only.
    open(true);
    id_view entities(db(), "i|");
    guid_map guids(db(), "g|");
    // Each write that would change or remove a key throws korvane::exception.
    EXPECT_THROW(entities.erase(5), korvane::exception);
    EXPECT_THROW(guids.insert_or_assign({"zzzzzzzzzzzzzzzzzzzzzz", 12}), korvane::exception);
    EXPECT_THROW(guids.erase("0123456789012345678901"), korvane::exception);
    // Refusing a write that would change nothing is still refusing it.
    EXPECT_FALSE(guids.insert_or_assign({"0123456789012345678901", 1}).second);
    // The refused writes left the fixture's data as it was.
    EXPECT_EQ(ids(entities), (std::vector<std::uint64_t>{3, 5, 12}));
    EXPECT_EQ(guids.find("0123456789012345678901")->second, 3u);
}

}  // namespace
