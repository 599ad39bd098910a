// A database document written through its write buffer stores exactly what
// it stores when every write goes to RocksDB at once: the same keys and
// values, the same log, whether the buffer is written out after every
// write, every few hundred bytes or only when the document closes; for a
// copy of a model, for edits and deletions after it, and for a copy that
// fails part way.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"
#include "parse/database/buffered_database.h"
#include "parse/database/rocks_db_file_storage.h"
#include "tests/parse/database/add_entity_copy.h"
#include "tests/parse/database/database_contents.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
using korvane::test::temporary_directory;

std::unique_ptr<file> load_sample_model(test::stored_log& log) {
    plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
    auto memory =
        std::make_unique<file>(std::string(KORVANE_TEST_DATA_DIR) + "/document/sample_model.ifc",
                               filetype::guess, true, log.get());
    EXPECT_EQ(memory->good(), file_open_status::opened);
    return memory;
}

// What a document left behind: every stored key and value, what it logged,
// and the text of every instance read back read-only.
struct outcome {
    std::map<std::string, std::string> keys;
    std::vector<std::string> log;
    std::vector<std::string> texts;
};

// Runs `work` on a new database document of the sample model's schema,
// with buffers written out at `limit` bytes, then closes it.
outcome run(std::size_t limit, const std::function<void(const file&, file&)>& work) {
    test::stored_log memory_log;
    std::unique_ptr<file> memory = load_sample_model(memory_log);
    temporary_directory dir;
    const std::string path = (dir / "db").string();
    outcome result;
    const std::size_t previous = impl::write_buffer_limit();
    impl::set_write_buffer_limit(limit);
    {
        test::stored_log log;
        file database(&memory->schema(), filetype::database_directory, path, log.get());
        work(*memory, database);
        result.log = log.lines();
    }
    impl::set_write_buffer_limit(previous);
    {
        impl::rocks_db_file_storage stored(path, {}, true);
        result.keys = test::database_snapshot(stored.database());
    }
    test::stored_log log;
    file reopened(path, filetype::database_directory, true, log.get());
    for (const express::base& instance : test::instances_by_id(reopened)) {
        std::ostringstream text;
        instance.to_string(text, true);
        result.texts.push_back(text.str());
    }
    return result;
}

// Deletes some instances one by one and some in a batch, sets and unsets
// values, and records a duplicate GlobalId.
void edit(file& database) {
    database.remove_entity(database.instance_by_id(21));
    database.batch();
    database.remove_entity(database.instance_by_id(11));
    database.remove_entity(database.instance_by_id(41));
    database.unbatch();
    express::base wall = database.instance_by_id(10);
    wall.set_attribute_value(1, std::string("Renamed"));
    wall.set_attribute_value(3, korvane::blank());
    express::base copy = database.create(&wall.declaration());
    copy.set_attribute_value(0, static_cast<std::string>(wall.get_attribute_value(0)));
    copy.set_attribute_value(2, database.instance_by_id(20));
}

// A chain of type instances too deep to store, held by one instance.
express::base too_deep_holder(file& scratch) {
    const schema_definition& schema = scratch.schema();
    express::base inner = scratch.create(schema.declaration_by_name("IfcLabel"));
    inner.set_attribute_value(0, std::string("x"));
    for (int i = 1; i < 300; ++i) {
        express::base outer = scratch.create(schema.declaration_by_name("IfcLabel"));
        outer.set_attribute_value(0, inner);
        inner = outer;
    }
    express::base holder = scratch.create(schema.declaration_by_name("IfcEveryKind"));
    holder.set_attribute_value("ASelect", inner);
    holder.set_attribute_value("AnInstance", scratch.instance_by_id(10));
    return holder;
}

struct scenario {
    const char* name;
    std::function<void(const file&, file&)> work;
};

const scenario scenarios[] = {
    {"copy with add_entity",
     [](const file& memory, file& database) { test::copy_model(memory, database); }},
    {"copy by create and set",
     [](const file& memory, file& database) {
         database.header().assign(memory.header());
         test::database_copier(database).copy(memory);
     }},
    {"copy then edit",
     [](const file& memory, file& database) {
         test::copy_model(memory, database);
         edit(database);
     }},
    {"copy that fails part way",
     [](const file& memory, file& database) {
         test::copy_model(memory, database);
         test::stored_log log;
         file scratch(&memory.schema(), filetype::step_physical_file, std::string(), log.get());
         scratch.add_entity(memory.instance_by_id(10), 10);
         express::base holder = too_deep_holder(scratch);
         EXPECT_EQ(test::error_of([&] { database.add_entity(holder); }),
                   "Nesting deeper than 256 levels");
         edit(database);
     }},
};

void PrintTo(const scenario& s, std::ostream* out) { *out << s.name; }

class DatabaseWriteBuffer : public ::testing::TestWithParam<scenario> {};

TEST_P(DatabaseWriteBuffer, StoresWhatUnbufferedWritesStore) {
    const outcome unbuffered = run(0, GetParam().work);
    EXPECT_FALSE(unbuffered.keys.empty());
    EXPECT_FALSE(unbuffered.texts.empty());
    for (std::size_t limit : {std::size_t(300), std::size_t(4000), impl::write_buffer_limit()}) {
        SCOPED_TRACE("written out at " + std::to_string(limit) + " bytes");
        const outcome buffered = run(limit, GetParam().work);
        EXPECT_EQ(buffered.keys, unbuffered.keys);
        EXPECT_EQ(buffered.log, unbuffered.log);
        EXPECT_EQ(buffered.texts, unbuffered.texts);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DatabaseWriteBuffer, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<scenario>& param_info) {
                             std::string name = param_info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
