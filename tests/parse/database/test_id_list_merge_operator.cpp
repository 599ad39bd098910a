/*
 * Checks the merge operator that the storage's database options install: a key's value is its last
 * put followed by every operand merged after it, byte for byte, in merge order. A small wrapper
 * opens RocksDB with those options and turns failed writes into test failures. The tests put and
 * merge, flush and compact so that operands lie in table files as well as the memtable, reopen
 * read-only, and merge from four threads at once. Each time they read back with Get and compare
 * against the expected concatenation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <rocksdb/db.h>

#include "parse/database/database_options.h"
#include "tests/parse/database/little_endian.h"
#include "tests/support/temporary_directory.h"

namespace {

using korvane::test::temporary_directory;

using korvane::test::le64;

// Joins each id as 8 little-endian bytes, so {1, 2} gives a 16-byte string; order is kept and
// duplicates stay.
std::string stored_id_list(std::initializer_list<std::uint64_t> list) {
    std::string s;
    for (std::uint64_t id : list) s += le64(id);
    return s;
}

// A database opened with the storage's options.
class database {
  public:
    // A failed open only records a test failure with the status text; the object is still built.
    database(const std::string& path, bool read_only = false) {
        rocksdb::Options options = korvane::impl::make_database_options();
        rocksdb::DB* db = nullptr;
        rocksdb::Status status = read_only ? rocksdb::DB::OpenForReadOnly(options, path, &db)
                                           : rocksdb::DB::Open(options, path, &db);
        EXPECT_TRUE(status.ok()) << status.ToString();
        db_.reset(db);
    }

    // Gives the threads in the concurrency test the raw handle, whose Merge and Flush results go
    // unchecked.
    rocksdb::DB* operator->() const { return db_.get(); }

    void merge(const std::string& key, const std::string& operand) {
        ASSERT_TRUE(db_->Merge(rocksdb::WriteOptions(), key, operand).ok());
    }
    void put(const std::string& key, const std::string& value) {
        ASSERT_TRUE(db_->Put(rocksdb::WriteOptions(), key, value).ok());
    }
    std::string get(const std::string& key) const {
        std::string value;
        rocksdb::Status status = db_->Get(rocksdb::ReadOptions(), key, &value);
        EXPECT_TRUE(status.ok()) << status.ToString();
        return value;
    }
    // With wait set, Flush returns only after the memtable is written to a table file, so later
    // reads must join operands from both places.
    void flush() {
        rocksdb::FlushOptions options;
        options.wait = true;
        ASSERT_TRUE(db_->Flush(options).ok());
    }
    // Null begin and end compact the whole key range, folding operands kept in separate tables
    // together.
    void compact() {
        ASSERT_TRUE(db_->CompactRange(rocksdb::CompactRangeOptions(), nullptr, nullptr).ok());
    }

  private:
    std::unique_ptr<rocksdb::DB> db_;
};

TEST(IdListMergeOperator, JoinsValueAndOperandsInOrder) {
    temporary_directory dir;
    database db(dir.path().string());
    struct {
        const char* key;
        std::vector<std::string> steps;  // "+" merges, "=" puts
        std::string expected;
    } cases[] = {
        {"no value", {"+" + le64(1), "+" + le64(2), "+" + le64(3)}, stored_id_list({1, 2, 3})},
        {"a value", {"=" + le64(10), "+" + le64(11)}, stored_id_list({10, 11})},
        // A rewrite drops the operands merged before it.
        {"rewritten",
         {"+" + le64(1), "+" + le64(2), "=" + le64(2), "+" + le64(3)},
         stored_id_list({2, 3})},
        {"duplicates", {"+" + le64(4), "+" + le64(4)}, stored_id_list({4, 4})},
        // Operands of any length are appended unchanged.
        {"short ids", {"+abcd", "+ef", "+"}, "abcdef"},
        {"empty", {"=", "+"}, ""},
    };
    // Each case uses its own key so earlier cases don't leak into it; the step's first character
    // picks merge or put, and the rest is the bytes.
    for (const auto& c : cases) {
        for (const std::string& step : c.steps) {
            if (step[0] == '+') db.merge(c.key, step.substr(1));
            if (step[0] == '=') db.put(c.key, step.substr(1));
        }
        EXPECT_EQ(db.get(c.key), c.expected) << c.key;
    }
}

TEST(IdListMergeOperator, OrderSurvivesFlushCompactionAndReadOnlyReopen) {
    temporary_directory dir;
    std::string expected;
    {
        database db(dir.path().string());
        std::uint64_t next = 1;
        // Operands spread over several tables and the memtable, each round
        // checked after its flush or compaction.
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 50; ++i, ++next) {
                db.merge("list", le64(next));
                expected += le64(next);
            }
            // Rounds 0 and 2 flush and round 2 also compacts, so the operands of round 3 stay in
            // the memtable on top of the tables below.
            if (round % 2 == 0) db.flush();
            if (round == 2) db.compact();
            EXPECT_EQ(db.get("list"), expected) << round;
        }
        db.flush();
        db.compact();
        EXPECT_EQ(db.get("list"), expected);
    }
    // Opened only after the writer's scope has closed it; the read-only read must join the
    // operands the same way.
    database reopened(dir.path().string(), true);
    EXPECT_EQ(reopened.get("list"), expected);
}

TEST(IdListMergeOperator, ReadOnlyReopenJoinsOperandsThatWereNeverMerged) {
    temporary_directory dir;
    {
        database db(dir.path().string());
        // The put and first operand reach table files, while the last operand is only in the log.
        db.put("list", stored_id_list({1}));
        db.flush();
        db.merge("list", le64(2));
        db.flush();
        db.merge("list", le64(3));
        // Closed without flushing the last operand: the write-ahead log
        // keeps it.
    }
    // Reading here shows the read-only open replayed the log and joined its operand to those on
    // disk.
    database reopened(dir.path().string(), true);
    EXPECT_EQ(reopened.get("list"), stored_id_list({1, 2, 3}));
}

TEST(IdListMergeOperator, MergesFromFourThreadsLoseNothing) {
    temporary_directory dir;
    database db(dir.path().string());
    constexpr std::uint64_t per_thread = 2000;
    std::vector<std::thread> threads;
    for (std::uint64_t t = 0; t < 4; ++t) {
        threads.emplace_back([&db, t] {
            for (std::uint64_t i = 0; i < per_thread; ++i) {
                std::uint64_t id = t * per_thread + i;
                // Every thread adds to its own list and to the shared one.
                db->Merge(rocksdb::WriteOptions(), "shared", le64(id));
                db->Merge(rocksdb::WriteOptions(), "thread" + std::to_string(t), le64(id));
                // Thread 0 flushes halfway, so the shared list is split between a table and the
                // memtable while the other threads keep merging.
                if (i == per_thread / 2 && t == 0) {
                    rocksdb::FlushOptions flush;
                    db->Flush(flush);
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    db.flush();
    db.compact();

    std::string shared = db.get("shared");
    // 8 bytes per id, 2000 ids from each of 4 threads: 64000 bytes.
    ASSERT_EQ(shared.size(), 8 * 4 * per_thread);
    std::map<std::uint64_t, std::vector<std::uint64_t>> by_thread;
    for (std::size_t at = 0; at < shared.size(); at += 8) {
        std::uint64_t id = 0;
        // Decodes little-endian: byte at+7 is shifted in first and ends in the top bits.
        for (int i = 7; i >= 0; --i) id = (id << 8) | static_cast<unsigned char>(shared[at + i]);
        // Thread t merged ids t*2000 to t*2000+1999, so dividing recovers it; threads may
        // interleave in the shared list, but each thread's ids must keep their order.
        by_thread[id / per_thread].push_back(id);
    }
    for (std::uint64_t t = 0; t < 4; ++t) {
        // Each thread's ids in the order it merged them, none lost.
        std::vector<std::uint64_t> expected(per_thread);
        for (std::uint64_t i = 0; i < per_thread; ++i) expected[i] = t * per_thread + i;
        EXPECT_EQ(by_thread[t], expected) << t;
        std::string own;
        for (std::uint64_t id : expected) own += le64(id);
        EXPECT_EQ(db.get("thread" + std::to_string(t)), own) << t;
    }
}

}  // namespace
