/*
 * Tests express::base, the handle to an instance_data record, and its wrappers entity, select and
 * declared_type. Handles compare, order and hash by the record they point at, not by its contents.
 * Equality and order stay the same after the record is destroyed. Access through an expired or
 * empty handle is expected to throw std::runtime_error with the deleted-reference text. The last
 * test checks how to_string begins an instance: "#id=" for data entities, no name part for
 * defined-type and header instances, and upper case or declared case by the flag.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

// The what() text expected from any access through an expired handle.
const char* const deleted = "Trying to access deleted instance reference";

class InstanceHandle : public ::testing::Test {
  protected:
    void SetUp() override {
        schema_ = test::build_test_schema(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // The result is dereferenced unchecked, so name must exist in the test schema.
    const declaration& decl(const char* name) const { return *schema_->declaration_by_name(name); }

    std::unique_ptr<schema_definition> schema_;
};

TEST_F(InstanceHandle, EmptyHandles) {
    express::base empty;
    express::base from_nullopt = std::nullopt;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty, from_nullopt);
    // Neither handle is less than the other, so an ordered container treats them as the same key.
    EXPECT_FALSE(empty < from_nullopt);
    EXPECT_FALSE(from_nullopt < empty);
    // An empty handle hashes to 0.
    EXPECT_EQ(korvane::impl::instance_identity_hash()(empty), 0u);

    auto record = test::make_record(decl("IfcProject"), 1);
    express::base handle(record);
    EXPECT_NE(empty, handle);
    EXPECT_NE(handle, empty);
}

TEST_F(InstanceHandle, EqualityFollowsTheRecordNotItsContents) {
    auto record = test::make_record(decl("IfcProject"), 1);
    express::base a(record);
    // A handle made from a weak_ptr equals one made from the shared_ptr, because identity comes
    // from the record.
    express::base b{std::weak_ptr<instance_data>(record)};
    express::entity as_entity(record);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, as_entity);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);

    // Same declaration, same id, same (unset) contents: another record.
    auto twin = test::make_record(decl("IfcProject"), 1);
    express::base c(twin);
    EXPECT_NE(a, c);
    // Exactly one of the two orders holds, so distinct records are strictly ordered.
    EXPECT_TRUE((a < c) != (c < a));

    // Still so once the records are gone.
    bool a_before_c = a < c;
    record.reset();
    twin.reset();
    // The expired handle tests false but still equals b, which points at the same dead record.
    EXPECT_FALSE(a);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a < c, a_before_c);
}

TEST_F(InstanceHandle, OrderedAndHashedContainers) {
    std::vector<std::shared_ptr<instance_data>> records;
    // Ids 1 to 50.
    for (unsigned i = 0; i < 50; ++i) records.push_back(test::make_record(decl("IfcWall"), i + 1));
    std::set<express::base> ordered;
    std::unordered_set<express::base, korvane::impl::instance_identity_hash> hashed;
    // The second round inserts the same handles again, and both containers must still hold 50.
    for (int round = 0; round < 2; ++round) {
        for (const auto& record : records) {
            ordered.insert(express::base(record));
            hashed.insert(express::base(record));
        }
    }
    EXPECT_EQ(ordered.size(), records.size());
    EXPECT_EQ(hashed.size(), records.size());
    EXPECT_EQ(hashed.count(express::base(records[7])), 1u);
}

TEST_F(InstanceHandle, HashIsTheIdentityHashWhileTheRecordLives) {
    auto record = test::make_record(decl("IfcProject"), 1);
    express::base handle(record);
    // While the record lives, the hash is std::hash of its identity. After reset it drops to 0,
    // the empty handle's value.
    EXPECT_EQ(korvane::impl::instance_identity_hash()(handle),
              std::hash<unsigned>()(record->identity()));
    record.reset();
    EXPECT_EQ(korvane::impl::instance_identity_hash()(handle), 0u);
}

TEST_F(InstanceHandle, Accessors) {
    auto record = test::make_record(decl("IfcWall"), 42);
    express::base handle(record);
    EXPECT_TRUE(handle);
    EXPECT_EQ(&handle.declaration(), &decl("IfcWall"));
    EXPECT_EQ(handle.id(), 42u);
    EXPECT_EQ(handle.identity(), record->identity());
    EXPECT_EQ(handle.file(), nullptr);
    // data_weak locks to the very shared record the handle was built from.
    EXPECT_EQ(handle.data_weak().lock(), record);
    // Nothing has been stored, so attribute 0 reads null.
    EXPECT_TRUE(handle.get_attribute_value(0).isNull());
}

TEST_F(InstanceHandle, ExpiredHandleFailsEveryAccess) {
    auto record = test::make_record(decl("IfcProject"), 1);
    express::entity handle(record);
    record.reset();
    std::ostringstream out;
    // Every accessor, including to_string, the look-ups by name and get_inverse, must throw
    // through an expired handle.
    const std::function<void()> accesses[] = {
        [&] { handle.declaration(); },
        [&] { handle.id(); },
        [&] { handle.identity(); },
        [&] { handle.file(); },
        [&] { handle.get_attribute_value(0); },
        [&] { handle.to_string(out, true); },
        [&] { handle.get("Name"); },
        [&] { handle.get_value<std::string>("Name"); },
        [&] { handle.get_value<std::string>("Name", "default"); },
        [&] { handle.get_inverse("IsDecomposedBy"); },
    };
    for (const auto& access : accesses) {
        try {
            access();
            ADD_FAILURE() << "no error";
        } catch (const korvane::exception& e) {
            ADD_FAILURE() << "a library error rather than a standard one: " << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), deleted);
        }
    }
    // The empty handle fails the same way.
    EXPECT_THROW(express::base().id(), std::runtime_error);
}

TEST_F(InstanceHandle, AsEntity) {
    auto wall = test::make_record(decl("IfcWall"), 3);
    auto label = test::make_record(decl("IfcLabel"));
    express::base wall_handle(wall);
    express::base label_handle(label);

    express::entity as_wall = wall_handle.as<express::entity>();
    EXPECT_TRUE(as_wall);
    EXPECT_EQ(as_wall, wall_handle);
    // A defined-type instance is not an entity, so the cast gives an empty handle. So does casting
    // an empty or expired handle.
    EXPECT_FALSE(label_handle.as<express::entity>());
    EXPECT_FALSE(express::base().as<express::entity>());
    wall.reset();
    EXPECT_FALSE(wall_handle.as<express::entity>());
}

TEST_F(InstanceHandle, SelectAndDeclaredType) {
    auto label = test::make_record(decl("IfcLabel"));
    express::base handle(label);
    express::select select = handle;
    // concrete() gives back the handle the select was made from.
    EXPECT_EQ(select.concrete(), handle);
    express::declared_type typed(label);
    EXPECT_EQ(typed, handle);
    // The wrappers add no data beyond express::base.
    static_assert(sizeof(express::entity) == sizeof(express::base));
    static_assert(sizeof(express::select) == sizeof(express::base));
    static_assert(sizeof(express::declared_type) == sizeof(express::base));
}

// What an instance text begins with: the name part and the type name. The
// attribute list after it comes from the value writer.
std::string text_head(const express::base& handle, bool upper) {
    std::ostringstream out;
    try {
        // This build may have no value writer and throw std::logic_error. Whatever was written
        // before the throw is kept.
        handle.to_string(out, upper);
    } catch (const std::logic_error&) {
        // No value writer in this build: the head is all there is.
    }
    std::string text = out.str();
    // The head ends at the first '('. If there is none, find gives npos and substr keeps the whole
    // text.
    return text.substr(0, text.find('('));
}

TEST_F(InstanceHandle, InstanceTextHead) {
    auto project = test::make_record(decl("IfcProject"), 12);
    auto label = test::make_record(decl("IfcLabel"));
    // The name part "#12=" comes first, then the type name in upper case or as declared.
    EXPECT_EQ(text_head(express::base(project), true), "#12=IFCPROJECT");
    EXPECT_EQ(text_head(express::base(project), false), "#12=IfcProject");
    // An instance of a defined type has no name part.
    EXPECT_EQ(text_head(express::base(label), true), "IFCLABEL");
    EXPECT_EQ(text_head(express::base(label), false), "IfcLabel");
    // Nor has a header instance, although it is an entity instance.
    const declaration& file_name =
        *Header_section_schema::get_schema().declaration_by_name("FILE_NAME");
    // A FILE_NAME record from the header-section schema has no id given, so it has no name part.
    auto header = test::make_record(file_name);
    EXPECT_EQ(text_head(express::base(header), true), "FILE_NAME");
    EXPECT_EQ(text_head(express::base(header), false), "file_name");
}

}  // namespace
