// file::copy_model_from: a whole model copied into an empty database
// document in one step must leave exactly the keys and values of the
// per-call copy (the header assigned, every instance created under its id,
// then every attribute set in id order), log the same lines, be durable
// when the call returns, and leave the document as it was when it fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rocksdb/db.h>
#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "bench/building_model.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"
#include "parse/database/database_keys.h"
#include "parse/database/database_options.h"
#include "tests/parse/database/database_contents.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using contents = std::map<std::string, std::string>;

// The schema is built once, on the first call, and held in a function-local static, so every test
// and every refusal case shares one schema object; a document of any other schema object is
// refused by the bulk copy.
const schema_definition& test_schema() {
    static const std::unique_ptr<schema_definition> schema =
        test::build_test_schema("BULK_COPY_SCHEMA");
    return *schema;
}

// Returns whatever declaration_by_name gives for the name; callers use the pointer without
// checking it.
const declaration* decl(const char* name) { return test_schema().declaration_by_name(name); }

// Every key and value of the database at `path`, read by a read-only open of
// its own: what is durable, whatever a document holding it open keeps in
// memory.
contents durable_contents(const fs::path& path) {
    // These are the options the library opens its databases with; turning off create_if_missing
    // means the open only reads what the copy wrote and never makes a database of its own.
    rocksdb::Options options = impl::make_database_options();
    options.create_if_missing = false;
    rocksdb::DB* opened = nullptr;
    rocksdb::Status status = rocksdb::DB::OpenForReadOnly(options, path.string(), &opened);
    // A failed open is reported but does not stop the test: the null pointer then yields an empty
    // map, and the comparison that follows names every expected key as missing.
    EXPECT_TRUE(status.ok()) << status.ToString();
    // Takes ownership of the raw handle, so the read-only database is closed when the function
    // returns.
    std::unique_ptr<rocksdb::DB> database(opened);
    return database ? test::database_snapshot(database.get()) : contents();
}

// Renders key and value bytes for failure messages: bytes 0x20 to 0x7e are kept as they are, and
// any other byte becomes a backslash, an x and two lowercase hex digits; for example byte 0x0a
// becomes "\x0a" and 0xff becomes "\xff".
std::string printable(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            // c >> 4 selects the high four bits and c & 15 the low four, so each digit is an index
            // from 0 to 15 into digits.
            text += std::string("\\x") + digits[c >> 4] + digits[c & 15];
        }
    }
    return text;
}

// Compares two databases key by key; the first difference is reported.
void expect_same_contents(const contents& expected, const contents& actual) {
    // A size mismatch is recorded but not fatal, so the walk below still finds the first key that
    // differs.
    EXPECT_EQ(actual.size(), expected.size());
    auto e = expected.begin();
    auto a = actual.begin();
    // Both maps are sorted, so they are walked in step; ASSERT_EQ returns from the function at the
    // first differing key or value. If one map runs out first, the checks after the loop name the
    // first key left over in the other.
    for (; e != expected.end() && a != actual.end(); ++e, ++a) {
        ASSERT_EQ(printable(a->first), printable(e->first)) << "keys differ";
        ASSERT_EQ(printable(a->second), printable(e->second)) << "value of " << printable(e->first);
    }
    if (e != expected.end()) ADD_FAILURE() << "missing key " << printable(e->first);
    if (a != actual.end()) ADD_FAILURE() << "extra key " << printable(a->first);
}

// The per-call copy and the bulk copy of one model, each into a database
// directory of its own, with what each logged.
struct both_copies {
    // Snapshot of the database filled by the per-call copy, taken while that document is still
    // open.
    contents per_call;
    // Snapshot of the bulk-copy database, read through the document that made it.
    contents bulk;
    // The same database, read by a separate read-only open while the bulk document is still open.
    contents bulk_durable;
    std::vector<std::string> per_call_log;
    std::vector<std::string> bulk_log;
};

// The per-call copy runs inside a block, so its document and log are gone before the bulk copy
// starts. Each copy writes to its own subdirectory of folder, so the two databases never share
// files.
both_copies copy_both_ways(const file& source, const fs::path& folder) {
    both_copies result;
    {
        test::stored_log log;
        file target(&source.schema(), filetype::database_directory, (folder / "per_call").string(),
                    log.get());
        // The header is assigned before any instance is copied: this is the order of the per-call
        // copy that the bulk copy must match.
        target.header().assign(source.header());
        test::database_copier(target).copy(source);
        result.per_call = test::database_snapshot(test::database_of(target).database());
        result.per_call_log = log.lines();
    }
    test::stored_log log;
    file target(&source.schema(), filetype::database_directory, (folder / "bulk").string(),
                log.get());
    target.copy_model_from(source);
    result.bulk_log = log.lines();
    // Read before the document closes: the copy is durable once it returns.
    result.bulk_durable = durable_contents(folder / "bulk");
    result.bulk = test::database_snapshot(test::database_of(target).database());
    return result;
}

// Asserting that the per-call snapshot is not empty keeps two empty databases from passing the
// comparison. Both bulk snapshots are checked against the per-call one, and the logs must match
// line for line.
void expect_same_as_per_call(const file& source, const fs::path& folder) {
    const both_copies copies = copy_both_ways(source, folder);
    ASSERT_FALSE(copies.per_call.empty());
    expect_same_contents(copies.per_call, copies.bulk);
    expect_same_contents(copies.per_call, copies.bulk_durable);
    EXPECT_EQ(copies.bulk_log, copies.per_call_log);
}

// An in-memory document of the shared schema: it uses the step file type with an empty path and
// logs into the caller's stored_log.
std::unique_ptr<file> new_memory_document(test::stored_log& log) {
    return std::make_unique<file>(&test_schema(), filetype::step_physical_file, "", log.get());
}

// Creates a type instance with no id given and sets its attribute 0 to the text; the result serves
// as a select value or a list element.
express::base labelled(file& doc, const char* type, const std::string& text) {
    express::base value = doc.create(decl(type));
    value.set_attribute_value(0, text);
    return value;
}

// Instances that refer to lower and to higher ids, every value kind, type
// instances in values and lists, repeated references, a DERIVED attribute
// set and one left to its marker.
void fill_references_both_ways(file& doc) {
    // Ids leave gaps (4, 7 to 9, 12 to 19, 21 to 29) and references run both ways. Wall #10 refers
    // down to point #3, while relation #2 refers up to project #20 and walls #10 and #11, and #1
    // refers up to #31, which refers up to #32. A copy in id order must therefore accept
    // references to ids it has not yet written.
    express::base units = doc.create(decl("IfcUnitAssignment"), 1);
    express::base relation = doc.create(decl("IfcRelAggregates"), 2);
    express::base point = doc.create(decl("IfcCartesianPoint"), 3);
    express::base every = doc.create(decl("IfcEveryKind"), 5);
    express::base sparse = doc.create(decl("IfcEveryKind"), 6);
    express::base wall = doc.create(decl("IfcWall"), 10);
    express::base other_wall = doc.create(decl("IfcWall"), 11);
    express::base project = doc.create(decl("IfcProject"), 20);
    express::base far_point = doc.create(decl("IfcCartesianPoint"), 30);
    express::base si_unit = doc.create(decl("IfcSIUnit"), 31);
    express::base exponents = doc.create(decl("IfcDimensionalExponents"), 32);

    point.set_attribute_value(0, std::vector<double>{0.0, 1.5, -2.25});
    far_point.set_attribute_value(0, std::vector<double>{7.0, 8.0});
    wall.set_attribute_value(0, std::string("0wall0000000000000000a"));
    wall.set_attribute_value(2, point);
    wall.set_attribute_value(3, 3.5);
    other_wall.set_attribute_value(0, std::string("0wall0000000000000000b"));
    other_wall.set_attribute_value(1, std::string("Other"));
    other_wall.set_attribute_value(2, far_point);
    project.set_attribute_value(0, std::string("0project00000000000000"));
    project.set_attribute_value(2, units);
    relation.set_attribute_value(0, std::string("0relation0000000000000"));
    relation.set_attribute_value(2, project);
    relation.set_attribute_value(3, std::vector<express::base>{wall, other_wall});
    units.set_attribute_value(0, std::vector<express::base>{si_unit});
    exponents.set_attribute_value(0, std::int64_t{1});
    exponents.set_attribute_value(1, std::int64_t{0});
    exponents.set_attribute_value(2, std::int64_t{-1});
    si_unit.set_attribute_value(0, exponents);
    si_unit.set_attribute_value(
        1, enumeration_reference(decl("IfcUnitEnum")->as_enumeration_type(), 1));
    si_unit.set_attribute_value(
        3, enumeration_reference(decl("IfcSIUnitName")->as_enumeration_type(), 0));

    // Looks up each attribute's index in IfcEveryKind by name, so the settings below do not depend
    // on attribute order.
    auto at = [&](const char* name) {
        return static_cast<std::size_t>(decl("IfcEveryKind")->as_entity()->attribute_index(name));
    };
    // A five-bit binary with bits 0 and 3 set, used on its own and twice in a list.
    boost::dynamic_bitset<> bits(5);
    bits.set(0);
    bits.set(3);
    every.set_attribute_value(at("AnInteger"), std::int64_t{-42});
    every.set_attribute_value(at("AReal"), 0.125);
    every.set_attribute_value(at("ABoolean"), true);
    every.set_attribute_value(at("ALogical"), boost::logic::tribool(boost::logic::indeterminate));
    every.set_attribute_value(at("AString"), std::string("text with 'quotes' and \\ bytes"));
    every.set_attribute_value(at("ABinary"), bits);
    every.set_attribute_value(at("AnEnumeration"),
                              enumeration_reference(decl("IfcUnitEnum")->as_enumeration_type(), 2));
    every.set_attribute_value(at("AnInstance"), other_wall);
    every.set_attribute_value(at("ASelect"), labelled(doc, "IfcLabel", "in a select"));
    every.set_attribute_value(at("ALabel"), std::string("a label"));
    every.set_attribute_value(at("ALength"), 12.5);
    every.set_attribute_value(at("IntegerList"), std::vector<std::int64_t>{1, -2, 3});
    every.set_attribute_value(at("RealList"), std::vector<double>{0.5, -1.0});
    every.set_attribute_value(at("StringList"), std::vector<std::string>{"", "b"});
    every.set_attribute_value(at("BinaryList"), std::vector<boost::dynamic_bitset<>>{bits, bits});
    // other_wall appears twice in one list, so the inverse lists must keep a repeated reference.
    every.set_attribute_value(at("InstanceList"),
                              std::vector<express::base>{other_wall, wall, other_wall});
    every.set_attribute_value(at("IntegerListList"),
                              std::vector<std::vector<std::int64_t>>{{1, 2}, {}, {3}});
    every.set_attribute_value(at("RealListList"), std::vector<std::vector<double>>{{0.25}, {}});
    every.set_attribute_value(at("InstanceListList"),
                              std::vector<std::vector<express::base>>{{wall}, {}, {project, wall}});
    every.set_attribute_value(at("SelectList"),
                              std::vector<express::base>{labelled(doc, "IfcLabel", "first"),
                                                         labelled(doc, "IfcLabel", "second")});
    every.set_attribute_value(at("ADerived"), 4.0);
    // A type instance that holds nothing, and empty lists.
    sparse.set_attribute_value(at("ASelect"), doc.create(decl("IfcLabel")));
    sparse.set_attribute_value(at("InstanceList"), std::vector<express::base>{});
    sparse.set_attribute_value(at("InstanceListList"), std::vector<std::vector<express::base>>{});
}

// Each test gets a fresh temporary directory and a log for its source document, both destroyed
// when the test ends.
class BulkCopy : public ::testing::Test {
  protected:
    test::temporary_directory folder_;
    test::stored_log source_log_;
};

TEST_F(BulkCopy, BuildingModelGivesTheContentsOfThePerCallCopy) {
    std::unique_ptr<file> source = new_memory_document(source_log_);
    bench::fill_building(*source, test_schema(), 2000);
    expect_same_as_per_call(*source, folder_.path());
}

TEST_F(BulkCopy, ReferencesBothWaysAndEveryKindGiveTheContentsOfThePerCallCopy) {
    std::unique_ptr<file> source = new_memory_document(source_log_);
    fill_references_both_ways(*source);
    expect_same_as_per_call(*source, folder_.path());
}

TEST_F(BulkCopy, RepeatedGlobalIdsAreLoggedAsCallByCallAndTheFirstKeepsTheEntry) {
    // Walls #1 to #5 take GlobalIds a, b, a, none and a, and project #6 takes b. That gives three
    // warnings, in id order: a at #3, a at #5 and b at #6.
    std::unique_ptr<file> source = new_memory_document(source_log_);
    const char* guids[] = {"0repeated000000000000a", "0repeated000000000000b",
                           "0repeated000000000000a", "", "0repeated000000000000a"};
    int id = 1;
    for (const char* guid : guids) {
        express::base wall = source->create(decl("IfcWall"), id++);
        // The empty entry leaves wall #4 without a GlobalId, so it neither logs a warning nor adds
        // an entry.
        if (*guid != '\0') wall.set_attribute_value(0, std::string(guid));
    }
    express::base project = source->create(decl("IfcProject"), id);
    project.set_attribute_value(0, std::string("0repeated000000000000b"));

    // Only the contents held by the open document are compared here; the durable read is not
    // checked.
    const both_copies copies = copy_both_ways(*source, folder_.path());
    expect_same_contents(copies.per_call, copies.bulk);
    EXPECT_EQ(copies.bulk_log, copies.per_call_log);
    EXPECT_EQ(copies.bulk_log, (std::vector<std::string>{
                                   "warning: Duplicate guid 0repeated000000000000a",
                                   "warning: Duplicate guid 0repeated000000000000a",
                                   "warning: Duplicate guid 0repeated000000000000b",
                               }));
    std::string first;
    // The expected value of the GlobalId entry is id 1 as append_u64 encodes it, which shows that
    // the later duplicates #3 and #5 did not replace it.
    impl::append_u64(first, 1);
    EXPECT_EQ(copies.bulk.at("g|0repeated000000000000a"), first);
}

TEST_F(BulkCopy, SampleModelFileGivesTheContentsOfThePerCallCopy) {
    plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
    // The third argument opens the sample file read-only; the same flag opens the read-only target
    // in the refusal table.
    file source(std::string(KORVANE_TEST_DATA_DIR) + "/document/sample_model.ifc", filetype::guess,
                true, source_log_.get());
    ASSERT_EQ(source.good(), file_open_status::opened);
    expect_same_as_per_call(source, folder_.path());
}

// Sources whose records hold no values of their own: read attribute by
// attribute through the document.
TEST_F(BulkCopy, LazilyOpenedSampleModelGivesTheContentsOfThePerCallCopy) {
    plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
    file source(uninitialized_tag{}, source_log_.get());
    // Lazy loading is switched on before initialize loads the file.
    source.lazy_loading(true);
    ASSERT_TRUE(source.initialize(std::string(KORVANE_TEST_DATA_DIR) + "/document/sample_model.ifc",
                                  filetype::guess, true));
    expect_same_as_per_call(source, folder_.path());
}

TEST_F(BulkCopy, DatabaseSourceGivesTheContentsOfThePerCallCopy) {
    std::unique_ptr<file> memory = new_memory_document(source_log_);
    fill_references_both_ways(*memory);
    const fs::path stored = folder_ / "source";
    {
        test::stored_log log;
        file target(&test_schema(), filetype::database_directory, stored.string(), log.get());
        target.copy_model_from(*memory);
    }
    test::stored_log log;
    file source(stored.string(), filetype::database_directory, true, log.get());
    ASSERT_EQ(source.good(), file_open_status::opened);
    expect_same_as_per_call(source, folder_.path());
}

TEST_F(BulkCopy, EmptyModelCopiesTheHeaderOnly) {
    std::unique_ptr<file> source = new_memory_document(source_log_);
    // The only change from a new document is the file name in the header, so the copies can differ
    // in nothing but the header keys.
    source->header().file_name().set_attribute_value(0, std::string("empty.ifc"));
    const both_copies copies = copy_both_ways(*source, folder_.path());
    expect_same_contents(copies.per_call, copies.bulk);
    expect_same_contents(copies.per_call, copies.bulk_durable);
}

TEST_F(BulkCopy, CopiedDocumentReadsTheModelAndGoesOnNumberingAfterIt) {
    std::unique_ptr<file> source = new_memory_document(source_log_);
    fill_references_both_ways(*source);
    test::stored_log log;
    file target(&test_schema(), filetype::database_directory, (folder_ / "db").string(), log.get());
    target.copy_model_from(*source);
    EXPECT_EQ(test::describe_model(target), test::describe_model(*source));
    EXPECT_EQ(test::header_text(target), test::header_text(*source));
    // The highest id in the source is #32, so the next entity takes 33.
    EXPECT_EQ(target.create(decl("IfcWall")).id(), 33u);
    // The copy numbered its four type instances 1 to 4.
    target.create(decl("IfcLabel"));
    contents stored = test::database_snapshot(test::database_of(target).database());
    EXPECT_EQ(stored.count(impl::instance_declaration_key(false, 4)), 1u);
    EXPECT_EQ(stored.count(impl::instance_declaration_key(false, 5)), 1u);
    EXPECT_EQ(stored.count(impl::instance_declaration_key(false, 6)), 0u);
    // The inverse lists rebuilt in memory and the ones read back from the database must be equal
    // in number.
    EXPECT_EQ(test::in_memory_structures(target).inverses.size(),
              test::stored_structures(test::database_of(target).database(), test_schema())
                  .inverses.size());
}

// ---- Refusals ---------------------------------------------------------------

struct bulk_copy_refusal {
    // Used as the suffix of the test name through refusal_name.
    const char* name;
    // Prepares the target in `folder`; the source is the building model.
    std::function<std::unique_ptr<file>(const fs::path& folder, logger& log)> target;
    // The exact text the thrown exception must carry.
    const char* error;
};

// An empty database document of the shared schema, in the db subdirectory of folder.
std::unique_ptr<file> database_target(const fs::path& folder, logger& log) {
    return std::make_unique<file>(&test_schema(), filetype::database_directory,
                                  (folder / "db").string(), log);
}

const bulk_copy_refusal bulk_copy_refusals[] = {
    {"InMemoryTarget",
     [](const fs::path&, logger& log) {
         // An in-memory document is refused with the same message as a database that is not empty.
         return std::make_unique<file>(&test_schema(), filetype::step_physical_file, "", log);
     },
     "Bulk copy needs an empty database document"},
    {"TargetWithAnEntityInstance",
     [](const fs::path& folder, logger& log) {
         std::unique_ptr<file> target = database_target(folder, log);
         target->create(decl("IfcWall"), 40);
         return target;
     },
     "Bulk copy needs an empty database document"},
    {"TargetWithATypeInstance",
     [](const fs::path& folder, logger& log) {
         std::unique_ptr<file> target = database_target(folder, log);
         target->create(decl("IfcLabel"));
         return target;
     },
     "Bulk copy needs an empty database document"},
    {"ReadOnlyDatabase",
     [](const fs::path& folder, logger& log) {
         // The database is created and closed at once, so the directory holds an empty database,
         // which is then opened with the read-only flag. Even though it is empty, the copy is
         // refused with the empty-database message.
         database_target(folder, log).reset();
         return std::make_unique<file>((folder / "db").string(), filetype::database_directory, true,
                                       log);
     },
     "Bulk copy needs an empty database document"},
    {"OtherSchema",
     [](const fs::path& folder, logger& log) {
         // A second schema object, built once under another name. A new database document of it is
         // empty, yet the copy is refused for the schema mismatch.
         static const std::unique_ptr<schema_definition> other =
             test::build_test_schema("BULK_COPY_OTHER_SCHEMA");
         return std::make_unique<file>(other.get(), filetype::database_directory,
                                       (folder / "db").string(), log);
     },
     "Bulk copy needs documents of one schema"},
};

class BulkCopyRefusal : public ::testing::TestWithParam<bulk_copy_refusal> {};

TEST_P(BulkCopyRefusal, ThrowsAndWritesNothing) {
    test::temporary_directory folder;
    test::stored_log source_log;
    std::unique_ptr<file> source = new_memory_document(source_log);
    bench::fill_building(*source, test_schema(), 50);
    test::stored_log log;
    std::unique_ptr<file> target = GetParam().target(folder.path(), log.get());
    const std::string header_before = test::header_text(*target);
    // The cast yields null for the in-memory target, which has no RocksDB storage; that case
    // checks only the header and the log.
    auto* storage = dynamic_cast<impl::rocks_db_file_storage*>(
        impl::file_internals::state(*target).storage.get());
    const contents before =
        storage != nullptr ? test::database_snapshot(storage->database()) : contents();

    // The call must throw with exactly the text in the table and leave the header, the stored keys
    // and the log as they were before it.
    EXPECT_EQ(test::error_of<exception>([&] { target->copy_model_from(*source); }),
              GetParam().error);
    EXPECT_EQ(test::header_text(*target), header_before);
    if (storage != nullptr) {
        EXPECT_EQ(test::database_snapshot(storage->database()), before);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

std::string refusal_name(const ::testing::TestParamInfo<bulk_copy_refusal>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, BulkCopyRefusal, ::testing::ValuesIn(bulk_copy_refusals),
                         refusal_name);

// ---- Failures while writing -------------------------------------------------

// A table file that cannot be made (a directory stands where the file of
// one family would go, after others were written): the call throws with
// RocksDB's message, the files made are gone, the document holds no
// instance and its header is what it was; once the way is clear the copy
// succeeds.
TEST_F(BulkCopy, TableFileThatCannotBeWrittenLeavesTheDocumentEmpty) {
    std::unique_ptr<file> source = new_memory_document(source_log_);
    fill_references_both_ways(*source);
    const fs::path path = (folder_ / "db");
    test::stored_log log;
    file target(&test_schema(), filetype::database_directory, path.string(), log.get());
    const std::string header_before = test::header_text(target);
    // A directory is made under this file name after the target is open, so opening the document
    // is not disturbed. The message and the directory listing below are checked against this path.
    const fs::path blocker = path / "korvane-bulk-copy-v.sst";
    fs::create_directory(blocker);

    const std::string error = test::error_of<exception>([&] { target.copy_model_from(*source); });
    EXPECT_NE(error.find("IO error"), std::string::npos) << error;
    EXPECT_NE(error.find(blocker.string()), std::string::npos) << error;
    EXPECT_EQ(test::header_text(target), header_before);
    const contents stored = test::database_snapshot(test::database_of(target).database());
    // Every key that starts with "i|" sorts between "i|" and "i}", because '}' (0x7d) follows '|'
    // (0x7c). Equal lower bounds therefore mean no such key is stored; the next two lines check
    // the "g|" and "v|" keys the same way.
    EXPECT_EQ(stored.lower_bound("i|"), stored.lower_bound("i}"));
    EXPECT_EQ(stored.lower_bound("g|"), stored.lower_bound("g}"));
    EXPECT_EQ(stored.lower_bound("v|"), stored.lower_bound("v}"));
    // Instance #10 was in the source, so finding it here would mean the failed call left an
    // instance behind.
    EXPECT_THROW(target.instance_by_id(10), exception);
    // Any file in the database directory whose name contains korvane-bulk-copy, other than the
    // blocker itself, is reported as stray.
    for (const auto& [name, size] : test::directory_listing(path)) {
        if (name.find("korvane-bulk-copy") != std::string::npos) {
            EXPECT_EQ(fs::path(path / name), blocker) << "stray " << name;
        }
    }

    // The blocker is still a directory after the failure. Once it is removed, the same document
    // completes the copy, which shows the failed call left it usable.
    EXPECT_TRUE(fs::is_directory(blocker));
    fs::remove(blocker);
    target.copy_model_from(*source);
    EXPECT_EQ(test::describe_model(target), test::describe_model(*source));
    EXPECT_EQ(test::header_text(target), test::header_text(*source));
}

}  // namespace
