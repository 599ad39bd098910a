// The write buffer of a writable model database, against RocksDB alone: the
// same operations on a buffered and on a plain database give the same reads,
// the same cursors and, once closed, the same stored keys and values,
// whether the buffer is written out after every write, now and then, or
// only when the database is flushed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <rocksdb/db.h>
#include <rocksdb/metadata.h>
#include <rocksdb/write_batch.h>

#include "parse/database/buffered_database.h"
#include "parse/database/database_keys.h"
#include "parse/database/database_options.h"
#include "tests/parse/database/database_contents.h"
#include "tests/support/temporary_directory.h"

namespace {

using korvane::impl::buffered_database;
using korvane::test::database_snapshot;
using korvane::test::temporary_directory;

std::unique_ptr<rocksdb::DB> open_plain(const std::string& path) {
    rocksdb::DB* opened = nullptr;
    rocksdb::Status status =
        rocksdb::DB::Open(korvane::impl::make_database_options(), path, &opened);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return std::unique_ptr<rocksdb::DB>(opened);
}

std::unique_ptr<rocksdb::DB> open_buffered(const std::string& path, std::size_t limit) {
    return std::make_unique<buffered_database>(open_plain(path).release(), limit);
}

// What a read gives: the value, or "<absent>".
std::string read(rocksdb::DB& database, const std::string& key) {
    std::string value;
    rocksdb::Status status = database.Get(rocksdb::ReadOptions(), key, &value);
    if (status.IsNotFound()) return "<absent>";
    EXPECT_TRUE(status.ok()) << status.ToString();
    return value;
}

void close(std::unique_ptr<rocksdb::DB>& database) {
    rocksdb::FlushOptions flush;
    flush.wait = true;
    ASSERT_TRUE(database->Flush(flush).ok());
    ASSERT_TRUE(database->CompactRange(rocksdb::CompactRangeOptions(), nullptr, nullptr).ok());
    ASSERT_TRUE(database->Close().ok());
    database.reset();
}

// Keys of the families a document writes: attribute values and declaration
// records of ids 1 to 40 (ids 1 to 20 are stored before the buffer opens,
// the others are new to it), by-type lists, inverse lists and GlobalIds.
std::string some_key(std::mt19937& random) {
    const auto id = static_cast<std::uint64_t>(random() % 40 + 1);
    switch (random() % 6) {
        case 0:
            return korvane::impl::instance_declaration_key(true, id);
        case 1:
        case 2:
            return korvane::impl::instance_attribute_key(true, id, random() % 3);
        case 3:
            return korvane::impl::type_index_key(random() % 3);
        case 4:
            return korvane::impl::inverse_key(id, 1, random() % 2);
        default:
            return "g|guid" + std::to_string(random() % 8);
    }
}

struct database_pair {
    std::unique_ptr<rocksdb::DB> plain;
    std::unique_ptr<rocksdb::DB> buffered;
};

class BufferedDatabase : public ::testing::TestWithParam<std::size_t> {};

// Random writes of every kind the storage and its views make, each read
// back from both databases as it goes, with cursors now and then.
TEST_P(BufferedDatabase, AnswersAsRocksDBAlone) {
    temporary_directory dir;
    const std::string plain_path = (dir / "plain").string();
    const std::string buffered_path = (dir / "buffered").string();
    rocksdb::WriteOptions without_log;
    without_log.disableWAL = true;
    const rocksdb::WriteOptions with_log;

    // Stored before: ids 1 to 20 with a value each, and a list.
    for (const std::string& path : {plain_path, buffered_path}) {
        std::unique_ptr<rocksdb::DB> database = open_plain(path);
        for (std::uint64_t id = 1; id <= 20; ++id) {
            ASSERT_TRUE(database
                            ->Put(without_log, korvane::impl::instance_attribute_key(true, id, 0),
                                  "stored " + std::to_string(id))
                            .ok());
        }
        ASSERT_TRUE(
            database->Merge(without_log, korvane::impl::type_index_key(1), "12345678").ok());
        close(database);
    }

    database_pair pair{open_plain(plain_path), open_buffered(buffered_path, GetParam())};
    std::mt19937 random(45);
    for (int step = 0; step < 4000; ++step) {
        const std::string key = some_key(random);
        const std::string value = "v" + std::to_string(step);
        const unsigned choice = random() % 20;
        const std::string first = korvane::impl::instance_key_prefix(true, random() % 40 + 1);
        for (rocksdb::DB* database : {pair.plain.get(), pair.buffered.get()}) {
            rocksdb::Status status;
            if (choice < 5) {
                status = database->Put(without_log, key, value);
            } else if (choice < 9) {
                status = database->Merge(without_log, key, value.substr(0, 4));
            } else if (choice < 11) {
                status = database->Delete(without_log, key);
            } else if (choice == 11) {
                // A view's write, with the write-ahead log.
                status = database->Put(with_log, key, value);
            } else if (choice == 12) {
                // The deletion of one instance's keys.
                rocksdb::WriteBatch batch;
                ASSERT_TRUE(batch.DeleteRange(first, korvane::impl::key_range_end(first)).ok());
                status = database->Write(without_log, &batch);
            }
            ASSERT_TRUE(status.ok()) << status.ToString();
        }
        ASSERT_EQ(read(*pair.plain, key), read(*pair.buffered, key))
            << "step " << step << " " << key;
        if (step % 500 == 499) {
            ASSERT_EQ(database_snapshot(pair.plain.get()), database_snapshot(pair.buffered.get()))
                << "step " << step;
        }
    }

    close(pair.plain);
    close(pair.buffered);
    std::unique_ptr<rocksdb::DB> plain = open_plain(plain_path);
    std::unique_ptr<rocksdb::DB> buffered = open_plain(buffered_path);
    EXPECT_EQ(database_snapshot(plain.get()), database_snapshot(buffered.get()));
}

// Written out after every write (as without a buffer), every 300 bytes
// (into table files), every 4000 bytes (into files when full, into the
// memtable for cursors and views), and only when flushed.
INSTANTIATE_TEST_SUITE_P(Limits, BufferedDatabase,
                         ::testing::Values(std::size_t(0), std::size_t(300), std::size_t(4000),
                                           std::size_t(1) << 30));

// Keys above every stored id are answered without the database, and still
// see every value written to them, before and after the buffer is written
// out; a stored key of a smaller id is read from the database.
TEST(BufferedDatabaseReads, NewIdsAndStoredIdsReadWhatWasWritten) {
    temporary_directory dir;
    const std::string path = (dir / "db").string();
    rocksdb::WriteOptions without_log;
    without_log.disableWAL = true;
    {
        std::unique_ptr<rocksdb::DB> database = open_plain(path);
        ASSERT_TRUE(
            database->Put(without_log, korvane::impl::instance_attribute_key(true, 5, 0), "five")
                .ok());
        close(database);
    }
    std::unique_ptr<rocksdb::DB> database = open_buffered(path, std::size_t(1) << 30);
    auto* buffer = static_cast<buffered_database*>(database.get());
    const std::string stored = korvane::impl::instance_attribute_key(true, 5, 0);
    const std::string fresh = korvane::impl::instance_attribute_key(true, 6, 0);
    EXPECT_EQ(read(*database, stored), "five");
    EXPECT_EQ(read(*database, fresh), "<absent>");
    ASSERT_TRUE(database->Put(without_log, fresh, "six").ok());
    ASSERT_TRUE(database->Merge(without_log, stored, "+").ok());
    EXPECT_EQ(read(*database, fresh), "six");
    EXPECT_EQ(read(*database, stored), "five+");
    ASSERT_TRUE(buffer->write_out().ok());
    EXPECT_EQ(read(*database, fresh), "six");
    EXPECT_EQ(read(*database, stored), "five+");
    ASSERT_TRUE(database->Delete(without_log, fresh).ok());
    ASSERT_TRUE(database->Merge(without_log, fresh, "again").ok());
    EXPECT_EQ(read(*database, fresh), "again");
    ASSERT_TRUE(buffer->write_out().ok());
    EXPECT_EQ(read(*database, fresh), "again");
    close(database);
}

// Keys of every shape, written in a scrambled order, reach the table files
// in byte order (a file refuses any other) and read back whole: keys that
// the sort orders by their numbers beside keys it compares byte by byte.
TEST(BufferedDatabaseWriteOuts, KeysOfEveryShapeGoOutInByteOrder) {
    using korvane::impl::format_key_hex;
    using korvane::impl::instance_attribute_key;
    const std::string id7 = korvane::impl::instance_key_prefix(true, 7);
    const std::vector<std::string> shapes{
        "",
        "\xff",
        "\xff|",
        "i|12",
        id7 + "_",
        instance_attribute_key(true, 7, 0),
        instance_attribute_key(true, 7, 9),
        instance_attribute_key(true, 7, 10),
        instance_attribute_key(true, 7, (std::uint64_t(1) << 28) - 1),
        instance_attribute_key(true, 7, std::uint64_t(1) << 28),
        instance_attribute_key(true, 7, 0x9fffffffffffffff),
        instance_attribute_key(true, 7, 0xa000000000000000),
        id7 + "_x",
        id7 + "0",
        id7,
        id7.substr(0, 18),
        instance_attribute_key(true, 8, 0),
        korvane::impl::instance_declaration_key(true, 0xffffffffffffffff),
        "i|00000000000000AB|" + format_key_hex(1),
        "i|0000000000000007}",
        korvane::impl::type_index_key(7),
        instance_attribute_key(false, 7, 2),
        korvane::impl::inverse_key(7, 1, 2),
        korvane::impl::inverse_key(7, 1, 3),
        korvane::impl::inverse_key(7, 0, 9),
        korvane::impl::inverse_key(8, 0, 0),
        "g|0000000000000000000$",
        "g|00000000000000000000",
        "g|0000000000000000000_",
        "g|000000000000000000000",
    };
    temporary_directory dir;
    const std::string path = (dir / "db").string();
    rocksdb::WriteOptions without_log;
    without_log.disableWAL = true;
    std::map<std::string, std::string> expected;
    // The second round finds the first one's keys stored: each family's
    // keys go out partly above what is stored, partly among it.
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<rocksdb::DB> database = open_buffered(path, std::size_t(1) << 30);
        std::vector<std::string> keys = shapes;
        std::shuffle(keys.begin(), keys.end(), std::mt19937(round + 7));
        if (round == 1) keys.resize(keys.size() / 2);
        for (const std::string& key : keys) {
            const std::string value = key + " in round " + std::to_string(round);
            ASSERT_TRUE(database->Put(without_log, key, value).ok());
            expected[key] = value;
        }
        if (round == 1) {
            for (const std::string& above : {instance_attribute_key(true, 9, 1), std::string("g|1"),
                                             korvane::impl::inverse_key(9, 0, 0)}) {
                ASSERT_TRUE(database->Put(without_log, above, "above").ok());
                expected[above] = "above";
            }
        }
        // Into table files, one or two per family.
        rocksdb::FlushOptions flush;
        flush.wait = true;
        ASSERT_TRUE(database->Flush(flush).ok());
        EXPECT_EQ(database_snapshot(database.get()), expected) << "round " << round;
        close(database);
    }
    std::unique_ptr<rocksdb::DB> reopened = open_plain(path);
    EXPECT_EQ(database_snapshot(reopened.get()), expected);
}

// A write-out puts a family's keys above everything stored of it into a
// file of their own, which lands on the last level where nothing needs to
// merge it again; an edit and a fragment of a stored list go into files
// above.
TEST(BufferedDatabaseWriteOuts, NewKeysLandOnTheLastLevel) {
    using korvane::impl::format_key_hex;
    temporary_directory dir;
    const std::string path = (dir / "db").string();
    rocksdb::WriteOptions without_log;
    without_log.disableWAL = true;
    std::string stored_list;
    {
        // Stored family by family, each on the last level.
        std::unique_ptr<rocksdb::DB> database = open_buffered(path, std::size_t(1) << 30);
        for (std::uint64_t id = 1; id <= 20; ++id) {
            ASSERT_TRUE(
                database
                    ->Put(without_log, korvane::impl::instance_attribute_key(true, id, 0), "stored")
                    .ok());
            const std::string fragment = format_key_hex(id).substr(8);
            ASSERT_TRUE(
                database->Merge(without_log, korvane::impl::type_index_key(1), fragment).ok());
            stored_list += fragment;
        }
        close(database);
    }
    std::unique_ptr<rocksdb::DB> database = open_buffered(path, std::size_t(1) << 30);
    for (std::uint64_t id = 21; id <= 30; ++id) {
        ASSERT_TRUE(
            database->Put(without_log, korvane::impl::instance_attribute_key(true, id, 0), "new")
                .ok());
    }
    // An edit of a stored instance and a fragment of a stored list.
    const std::string edited = korvane::impl::instance_attribute_key(true, 5, 0);
    ASSERT_TRUE(database->Put(without_log, edited, "edited").ok());
    ASSERT_TRUE(database->Merge(without_log, korvane::impl::type_index_key(1), "87654321").ok());
    rocksdb::FlushOptions flush;
    flush.wait = true;
    ASSERT_TRUE(database->Flush(flush).ok());

    rocksdb::ColumnFamilyMetaData files;
    database->GetColumnFamilyMetaData(&files);
    const std::string first_new = korvane::impl::instance_attribute_key(true, 21, 0);
    const std::string last_new = korvane::impl::instance_attribute_key(true, 30, 0);
    const std::string list = korvane::impl::type_index_key(1);
    int new_level = -1;
    std::vector<int> list_levels;
    for (const rocksdb::LevelMetaData& level : files.levels) {
        for (const rocksdb::SstFileMetaData& file : level.files) {
            if (file.smallestkey == first_new && file.largestkey == last_new)
                new_level = level.level;
            if (file.smallestkey == list && file.largestkey == list)
                list_levels.push_back(level.level);
        }
    }
    const int last_level = static_cast<int>(files.levels.size()) - 1;
    EXPECT_EQ(new_level, last_level);
    // The stored list on the last level, the fragment above it.
    ASSERT_EQ(list_levels.size(), 2u);
    EXPECT_LT(list_levels.front(), last_level);
    EXPECT_EQ(list_levels.back(), last_level);
    EXPECT_EQ(read(*database, list), stored_list + "87654321");
    EXPECT_EQ(read(*database, first_new), "new");
    EXPECT_EQ(read(*database, edited), "edited");
    close(database);
}

}  // namespace
