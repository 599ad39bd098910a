/*
 * The tests open, fill, reopen and close rocks_db_file_storage, the key-value store behind
 * database documents, checking its options, how it fails to open, and how its writes persist. Most
 * tests share fill, whose storage writes three keys and flushes them when it is destroyed at the
 * end of the helper. A later read-only open then sees that data without a write-ahead log.
 * Read-only storage must throw on every kind of write, keep its values, and leave the directory's
 * files as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <rocksdb/cache.h>
#include <rocksdb/convenience.h>
#include <rocksdb/db.h>
#include <rocksdb/merge_operator.h>
#include <rocksdb/table.h>
#include <rocksdb/write_batch.h>

#include "korvane/parse/exception.h"
#include "parse/database/database_options.h"
#include "parse/database/rocks_db_file_storage.h"
#include "tests/support/temporary_directory.h"

namespace {

using korvane::impl::rocks_db_file_storage;
using korvane::test::temporary_directory;

// "<absent>" tells a missing key apart from a stored empty value.
std::string value_of(rocks_db_file_storage& storage, const std::string& key) {
    std::string value;
    return storage.get(key, value) ? value : "<absent>";
}

// A database directory holding the keys a, b (merged as "1" then "2") and c.
void fill(const std::string& path) {
    // The storage closes as this scope ends, so its data is on disk once fill returns. A failed
    // ASSERT here returns from fill only, and the calling test goes on.
    rocks_db_file_storage storage(path, {}, false);
    ASSERT_NE(storage.database(), nullptr) << storage.open_error();
    storage.put("a", "value a");
    // The concatenating merge operator joins the two merges, so b reads "12".
    storage.merge("b", "1");
    storage.merge("b", "2");
    storage.put("c", "value c");
}

TEST(DatabaseStorage, OptionsAreThoseTheStorageOpensWith) {
    rocksdb::Options options = korvane::impl::make_database_options();
    EXPECT_TRUE(options.create_if_missing);
    ASSERT_NE(options.merge_operator, nullptr);
    EXPECT_STREQ(options.merge_operator->Name(), "ConcatenateIdMergeOperator");
    auto supported = rocksdb::GetSupportedCompressions();
    bool zstd = std::find(supported.begin(), supported.end(), rocksdb::kZSTD) != supported.end();
    // ZSTD is expected only when this RocksDB build supports it; otherwise no compression.
    EXPECT_EQ(options.compression, zstd ? rocksdb::kZSTD : rocksdb::kNoCompression);
    auto* table = options.table_factory->GetOptions<rocksdb::BlockBasedTableOptions>();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->block_cache, nullptr);
    // The block cache is 1 << 30 bytes, 1 GiB.
    EXPECT_EQ(table->block_cache->GetCapacity(), std::size_t(1) << 30);
    EXPECT_TRUE(korvane::impl::make_storage_write_options().disableWAL);
}

TEST(DatabaseStorage, WritableOpenCreatesAMissingDatabase) {
    temporary_directory dir;
    std::string path = (dir / "new").string();
    {
        rocks_db_file_storage storage(path, {}, false);
        ASSERT_NE(storage.database(), nullptr);
        EXPECT_TRUE(storage.open_error().empty());
        EXPECT_FALSE(storage.read_only());
        EXPECT_EQ(value_of(storage, "anything"), "<absent>");
    }
    // CURRENT only exists once a database was really created on disk.
    EXPECT_TRUE(std::filesystem::exists(dir / "new" / "CURRENT"));
}

TEST(DatabaseStorage, FailedOpensLeaveNoDatabaseAndTellWhy) {
    temporary_directory dir;
    std::string missing = (dir / "missing").string();
    // A read-only open never creates the directory, and closing the failed storage reports
    // nothing.
    rocks_db_file_storage read_only(missing, {}, true);
    EXPECT_EQ(read_only.database(), nullptr);
    EXPECT_FALSE(read_only.open_error().empty());
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(read_only.close().empty());

    // A directory another writable storage holds is locked.
    std::string held = (dir / "held").string();
    rocks_db_file_storage holder(held, {}, false);
    ASSERT_NE(holder.database(), nullptr);
    // RocksDB locks a directory per writable open, so this second open fails and its error
    // mentions the lock.
    rocks_db_file_storage second(held, {}, false);
    EXPECT_EQ(second.database(), nullptr);
    EXPECT_NE(second.open_error().find("lock"), std::string::npos) << second.open_error();
    // A failed storage refuses writes instead of reaching for a database.
    EXPECT_THROW(second.put("k", "v"), korvane::exception);
}

TEST(DatabaseStorage, WritesWithoutTheLogAreDurableOnceClosed) {
    temporary_directory dir;
    std::string path = dir.path().string();
    fill(path);
    // The write-ahead log was skipped: what is there was flushed on close.
    rocks_db_file_storage storage(path, {}, true);
    ASSERT_NE(storage.database(), nullptr) << storage.open_error();
    EXPECT_TRUE(storage.read_only());
    EXPECT_EQ(value_of(storage, "a"), "value a");
    // Both merges survived the close even though the write-ahead log was off.
    EXPECT_EQ(value_of(storage, "b"), "12");
    EXPECT_EQ(value_of(storage, "c"), "value c");
    // Compacted into one level: nothing is left in the memtable or level 0.
    std::string files;
    // After the close no files remain at level 0.
    storage.database()->GetProperty("rocksdb.num-files-at-level0", &files);
    EXPECT_EQ(files, "0");
}

TEST(DatabaseStorage, CloseReportsNothingForAHealthyDatabaseAndCanBeRepeated) {
    temporary_directory dir;
    rocks_db_file_storage storage(dir.path().string(), {}, false);
    storage.put("k", "v");
    EXPECT_TRUE(storage.close().empty());
    EXPECT_EQ(storage.database(), nullptr);
    // A second close is a no-op that also reports nothing, and a get after closing finds no key.
    EXPECT_TRUE(storage.close().empty());
    EXPECT_EQ(value_of(storage, "k"), "<absent>");
}

TEST(DatabaseStorage, WritesToAReadOnlyDatabaseThrowAndChangeNothing) {
    temporary_directory dir;
    std::string path = dir.path().string();
    fill(path);
    {
        rocks_db_file_storage storage(path, {}, true);
        ASSERT_NE(storage.database(), nullptr);
        rocksdb::WriteBatch batch;
        batch.Put("a", "batch");
        // The batch mixes a put with a range delete, so writing it would change every key from a
        // to z.
        batch.DeleteRange("a", "z");
        struct {
            const char* name;
            std::function<void()> write;
        } writes[] = {
            {"put", [&] { storage.put("a", "changed"); }},
            {"put new", [&] { storage.put("d", "new"); }},
            {"merge", [&] { storage.merge("b", "3"); }},
            {"remove", [&] { storage.remove("c"); }},
            {"write", [&] { storage.write(batch); }},
        };
        // Every kind of write must throw a korvane::exception whose text contains "Not
        // implemented"; a write that returns is itself a failure.
        for (const auto& w : writes) {
            try {
                w.write();
                ADD_FAILURE() << w.name << " did not throw";
            } catch (const korvane::exception& e) {
                EXPECT_NE(std::string(e.what()).find("Not implemented"), std::string::npos)
                    << w.name << ": " << e.what();
            }
        }
        EXPECT_EQ(value_of(storage, "a"), "value a");
        EXPECT_EQ(value_of(storage, "b"), "12");
        EXPECT_EQ(value_of(storage, "c"), "value c");
        EXPECT_EQ(value_of(storage, "d"), "<absent>");
    }
    // Closing a read-only storage wrote nothing either.
    rocks_db_file_storage writable(path, {}, false);
    EXPECT_EQ(value_of(writable, "a"), "value a");
    EXPECT_EQ(value_of(writable, "b"), "12");
    EXPECT_EQ(value_of(writable, "d"), "<absent>");
}

TEST(DatabaseStorage, ReadOnlyStorageLeavesTheDirectoryUntouched) {
    temporary_directory dir;
    std::string path = dir.path().string();
    fill(path);
    auto listing = [&] {
        std::vector<std::pair<std::string, std::uintmax_t>> files;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            // rfind(..., 0) == 0 tests for the prefix: LOG files change on every open, so they are
            // left out of the comparison.
            if (entry.path().filename().string().rfind("LOG", 0) == 0) continue;
            files.emplace_back(entry.path().filename().string(), entry.file_size());
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    auto before = listing();
    {
        rocks_db_file_storage storage(path, {}, true);
        ASSERT_NE(storage.database(), nullptr);
        EXPECT_EQ(value_of(storage, "b"), "12");
    }
    // Names and sizes of all other files are unchanged by the read-only open.
    EXPECT_EQ(listing(), before);
}

}  // namespace
