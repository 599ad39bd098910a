#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "korvane/parse/instance_data.h"
#include "parse/document/storage/guid_index.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/support/instance_records.h"

namespace {

using namespace korvane;
using impl::guid_array;
using impl::guid_index;

guid_array key_of(const std::string& text) {
    guid_array key{};
    for (std::size_t i = 0; i < key.size() && i < text.size(); ++i) key[i] = text[i];
    return key;
}

class GuidIndex : public ::testing::Test {
  protected:
    void SetUp() override { schema_ = test::build_test_schema(test::current_test_name()); }
    std::shared_ptr<instance_data> record(unsigned id) {
        return test::make_record(*schema_->declaration_by_name("IfcWall"), id);
    }
    std::unique_ptr<schema_definition> schema_;
};

TEST_F(GuidIndex, PresentKeysKeepTheirHandle) {
    guid_index index;
    auto a = record(1);
    auto b = record(2);
    EXPECT_TRUE(index.find(key_of("x")) == index.end());
    EXPECT_TRUE(index.try_emplace(key_of("x"), impl::record_handle(a)).second);
    auto [position, inserted] = index.try_emplace(key_of("x"), impl::record_handle(b));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(position->second, impl::record_handle(a));
    EXPECT_EQ(index.erase(key_of("y")), 0u);
    EXPECT_EQ(index.erase(index.end()), 0u);
    EXPECT_EQ(index.erase(position), 1u);
    EXPECT_TRUE(index.empty());
}

// Many keys, many erasures: every key stays reachable and iteration lists
// each entry once.
TEST_F(GuidIndex, RandomOperationsMatchAnOrderedMap) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pick(0, 3000);
    std::vector<std::shared_ptr<instance_data>> records;
    for (unsigned i = 0; i < 8; ++i) records.push_back(record(i + 1));
    guid_index index;
    std::map<std::string, std::size_t> expected;
    for (int step = 0; step < 20000; ++step) {
        const std::string text = "guid-" + std::to_string(pick(random));
        const std::size_t owner = static_cast<std::size_t>(step) % records.size();
        if (step % 3 != 2) {
            const bool inserted =
                index.try_emplace(key_of(text), impl::record_handle(records[owner])).second;
            EXPECT_EQ(inserted, expected.emplace(text, owner).second);
        } else {
            EXPECT_EQ(index.erase(key_of(text)), expected.erase(text)) << text;
        }
    }
    ASSERT_EQ(index.size(), expected.size());
    std::size_t listed = 0;
    for (auto it = index.begin(); it != index.end(); ++it) ++listed;
    EXPECT_EQ(listed, expected.size());
    for (const auto& entry : expected) {
        auto it = index.find(key_of(entry.first));
        ASSERT_TRUE(it != index.end()) << entry.first;
        EXPECT_EQ(it->second, impl::record_handle(records[entry.second]));
    }
}

// Erasing the entries whose records are gone, in one pass over a full table
// (long runs, some wrapping round its end): exactly those go, every other
// key stays reachable with its handle.
TEST_F(GuidIndex, ErasingExpiredEntriesKeepsTheRestReachable) {
    std::vector<std::shared_ptr<instance_data>> records;
    for (unsigned i = 0; i < 16; ++i) records.push_back(record(i + 1));
    guid_index index;
    std::map<std::string, std::size_t> owners;
    for (int n = 0; owners.size() < 3000; ++n) {
        const std::string text = "guid-" + std::to_string(n * 7919);
        const std::size_t owner = static_cast<std::size_t>(n) % records.size();
        index.try_emplace(key_of(text), impl::record_handle(records[owner]));
        owners.emplace(text, owner);
    }
    std::size_t expiring = 0;
    for (const auto& entry : owners) expiring += entry.second % 2;
    for (std::size_t i = 1; i < records.size(); i += 2) records[i].reset();

    EXPECT_EQ(index.erase_expired(), expiring);
    EXPECT_EQ(index.size(), owners.size() - expiring);
    std::size_t listed = 0;
    for (auto it = index.begin(); it != index.end(); ++it) {
        EXPECT_TRUE(static_cast<bool>(it->second));
        ++listed;
    }
    EXPECT_EQ(listed, index.size());
    for (const auto& entry : owners) {
        const auto it = index.find(key_of(entry.first));
        if (entry.second % 2 == 1) {
            EXPECT_TRUE(it == index.end()) << entry.first;
        } else {
            ASSERT_TRUE(it != index.end()) << entry.first;
            EXPECT_EQ(it->second, impl::record_handle(records[entry.second]));
        }
    }
    EXPECT_EQ(index.erase_expired(), 0u);
}

}  // namespace
