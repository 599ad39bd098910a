// Database documents used from several threads at once. Two documents, each
// on its own thread, are read, searched, added to and removed from; one
// document is read from two threads, which share its instance caches. The
// thread sanitizer build (scripts/tsan_lane.sh) runs these to show that the
// caches, the schema registry and everything the documents share in the
// process are free of data races; the plain build checks the results.
//
// The header-section schema is built without a lock on its first use, so a
// document is opened before any thread starts.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/plugin/manager.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
using korvane::test::temporary_directory;
using text_lines = std::vector<std::string>;

const char* const global_ids[] = {"0YvctVUKr0kugbFTf53O9L", "2O2Fr$t4X7Zf8NOew3FLOH",
                                  "2O2Fr$t4X7Zf8NOew3FLOI", "1kTvXnbbzCWw8lcMd1dR4o"};

// The sample model in memory, and what reading it gives.
struct in_memory_sample_model {
    in_memory_sample_model() {
        plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
        memory = std::make_unique<file>(
            std::string(KORVANE_TEST_DATA_DIR) + "/document/sample_model.ifc", filetype::guess,
            false, log.get());
        EXPECT_EQ(memory->good(), file_open_status::opened);
    }

    // A database directory at `path` holding the model, closed again.
    void store(const std::string& path) {
        test::stored_log fill_log;
        file database(&memory->schema(), filetype::database_directory, path, fill_log.get());
        database.header().assign(memory->header());
        test::database_copier(database).copy(*memory);
        EXPECT_EQ(fill_log.lines(), text_lines{});
    }

    test::stored_log log;
    std::unique_ptr<file> memory;
};

// Every entity instance as its text, and every GlobalId with its id.
text_lines read_texts(const file& doc) {
    text_lines texts;
    for (const express::base& instance : test::instances_by_id(doc)) {
        std::ostringstream text;
        instance.to_string(text, true);
        texts.push_back(text.str());
    }
    for (const char* guid : global_ids)
        texts.push_back(std::string(guid) + " #" + std::to_string(doc.instance_by_guid(guid).id()));
    return texts;
}

// What one thread does with its own document, a few rounds: read it all,
// add a wall that refers to the model and another new instance that refers
// to the wall, remove both again. The model read is the same every round.
struct document_work {
    text_lines first_read;
    text_lines last_read;
    text_lines added;
    text_lines after_removal;

    void run(file& doc, int rounds) {
        const declaration* wall_type = doc.schema().declaration_by_name("IfcWall");
        const declaration* every_type = doc.schema().declaration_by_name("IfcEveryKind");
        for (int round = 0; round < rounds; ++round) {
            (round == 0 ? first_read : last_read) = read_texts(doc);
            express::base wall = doc.create(wall_type);
            wall.set_attribute_value(1, std::string("added ") + std::to_string(round));
            wall.set_attribute_value(2, doc.instance_by_id(20));
            express::base every = doc.create(every_type);
            every.set_attribute_value(7, wall);
            std::ostringstream text;
            wall.to_string(text, true);
            added.push_back(text.str() + " held by #" + std::to_string(every.id()));
            doc.remove_entity(wall);
            const attribute_value held = every.get_attribute_value(7);
            after_removal.push_back(held.isNull() ? "unset" : test::describe(held));
            doc.remove_entity(every);
        }
    }
};

TEST(DatabaseThreads, TwoDocumentsOnTwoThreadsAtOnce) {
    temporary_directory dir;
    in_memory_sample_model model;
    const std::string first_path = (dir / "first").string();
    const std::string second_path = (dir / "second").string();
    model.store(first_path);
    model.store(second_path);
    const text_lines expected = read_texts(*model.memory);

    constexpr int rounds = 3;
    test::stored_log first_log;
    test::stored_log second_log;
    // Opened here: its opening builds the header-section schema before any
    // thread runs. The second is opened on its own thread.
    file first(first_path, filetype::guess, false, first_log.get());
    ASSERT_EQ(first.good(), file_open_status::opened);
    document_work first_work;
    document_work second_work;
    std::thread first_thread([&] { first_work.run(first, rounds); });
    std::thread second_thread([&] {
        file second(second_path, filetype::guess, false, second_log.get());
        if (second.good() == file_open_status::opened) second_work.run(second, rounds);
    });
    first_thread.join();
    second_thread.join();

    for (const document_work* work : {&first_work, &second_work}) {
        EXPECT_EQ(work->first_read, expected);
        EXPECT_EQ(work->last_read, expected);
        // Ids go on above the model's largest id, 41; removal frees none.
        EXPECT_EQ(work->added, (text_lines{"#42=IFCWALL($,'added 0',#20,$) held by #43",
                                           "#44=IFCWALL($,'added 1',#20,$) held by #45",
                                           "#46=IFCWALL($,'added 2',#20,$) held by #47"}));
        EXPECT_EQ(work->after_removal, text_lines(rounds, "unset"));
    }
    EXPECT_EQ(first_log.lines(), text_lines{});
    EXPECT_EQ(second_log.lines(), text_lines{});
}

TEST(DatabaseThreads, OneDocumentReadFromTwoThreadsSharesItsRecords) {
    temporary_directory dir;
    in_memory_sample_model model;
    const std::string path = (dir / "model").string();
    model.store(path);
    const text_lines expected = read_texts(*model.memory);

    // Writable: first look-ups also write the markers of derived values.
    test::stored_log log;
    file doc(path, filetype::guess, false, log.get());
    ASSERT_EQ(doc.good(), file_open_status::opened);
    struct reader {
        text_lines texts;
        text_lines model;
        std::vector<express::base> handles;
    };
    reader readers[2];
    std::vector<std::thread> threads;
    for (reader& r : readers) {
        threads.emplace_back([&doc, &r] {
            r.texts = read_texts(doc);
            r.model = test::describe_model(doc);
            r.handles = test::instances_by_id(doc);
        });
    }
    for (std::thread& t : threads) t.join();

    const text_lines described = test::describe_model(*model.memory);
    for (const reader& r : readers) {
        EXPECT_EQ(r.texts, expected);
        EXPECT_EQ(r.model, described);
    }
    // One record per instance, whichever thread looked it up first.
    ASSERT_EQ(readers[0].handles.size(), readers[1].handles.size());
    for (std::size_t i = 0; i < readers[0].handles.size(); ++i) {
        EXPECT_EQ(readers[0].handles[i], readers[1].handles[i]);
        EXPECT_EQ(readers[0].handles[i].identity(), readers[1].handles[i].identity());
    }
    EXPECT_EQ(log.lines(), text_lines{});
}

}  // namespace
