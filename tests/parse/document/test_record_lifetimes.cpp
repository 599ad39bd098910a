// The lifetimes of the records a load makes: they are made in chunks shared
// by many records, yet each keeps its own lifetime. A removed instance's
// handles expire at once, a handle that outlives its document tests false
// and keeps only its chunk, a document loaded on one thread may be
// destroyed on another, its handles released on a third, and a model
// destroyed on several threads at once leaves the same behind.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/reader/workers/load_threads.h"
#include "parse/model/record_chunks.h"
#include "parse/model/variant_array_impl.h"
#include "tests/parse/document/query_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace korvane;
using impl::chunk_arena;
using test::error_of;
using test::opened_document;

const char* const deleted_reference = "Trying to access deleted instance reference";

// Instances with references among them (one forward), lists of them, a
// typed value written inline and strings that live apart from their slots.
const char* const model_text =
    "#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','Project',#2);\n"
    "#2=IFCUNITASSIGNMENT((#3));\n"
    "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
    "#10=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOH','Wall one with a long name',#21,2.5);\n"
    "#11=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOI','Wall two',#20,$);\n"
    "#20=IFCCARTESIANPOINT((0.,0.,0.));\n"
    "#21=IFCCARTESIANPOINT((1.,0.,0.));\n"
    "#30=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#1,(#10,#11));\n";

std::unique_ptr<opened_document> open_model() {
    auto opened = opened_document::from_data(model_text);
    EXPECT_TRUE(opened->doc->good());
    return opened;
}

// Handles of a loaded model that a caller may keep: found by id, read out of
// an attribute and out of a list of references.
struct kept_handles {
    express::base by_id;
    express::base from_attribute;
    std::vector<express::base> from_list;

    explicit kept_handles(const file& doc)
        : by_id(doc.instance_by_id(10)),
          from_attribute(doc.instance_by_id(1).get_attribute_value(2)) {
        from_list =
            static_cast<std::vector<express::base>>(doc.instance_by_id(30).get_attribute_value(3));
    }

    std::vector<express::base> all() const {
        std::vector<express::base> handles{by_id, from_attribute};
        handles.insert(handles.end(), from_list.begin(), from_list.end());
        return handles;
    }
};

void expect_all_expired(const std::vector<express::base>& handles) {
    for (const express::base& handle : handles) {
        EXPECT_FALSE(handle);
        EXPECT_EQ(error_of([&] { (void)handle.id(); }), deleted_reference);
        EXPECT_EQ(error_of([&] { (void)handle.get_attribute_value(0); }), deleted_reference);
    }
}

TEST(RecordLifetimes, HandlesOutlivingTheirDocumentExpireAndKeepOnlyTheirChunk) {
    const std::size_t chunks_before = chunk_arena::live_chunks();
    std::vector<express::base> handles;
    {
        auto opened = open_model();
        EXPECT_GT(chunk_arena::live_chunks(), chunks_before);
        const kept_handles kept(*opened->doc);
        handles = kept.all();
        ASSERT_EQ(handles.size(), 4u);
        for (const express::base& handle : handles) ASSERT_TRUE(handle);
        EXPECT_EQ(kept.from_attribute.id(), 2u);
        EXPECT_EQ(kept.from_list[1].id(), 11u);
    }
    expect_all_expired(handles);
    // Equality still tells the records apart once they are gone.
    EXPECT_EQ(handles[0], handles[2]);
    EXPECT_NE(handles[2], handles[3]);
    // The values are gone with their chunk; the handles keep the chunk of
    // the records' shared-ownership blocks, and only that one.
    EXPECT_EQ(chunk_arena::live_chunks(), chunks_before + 1);
    handles.clear();
    EXPECT_EQ(chunk_arena::live_chunks(), chunks_before);
}

TEST(RecordLifetimes, RecordsACallerStillOwnsKeepTheirValuesWhenTheirDocumentGoes) {
    const std::size_t chunks_before = chunk_arena::live_chunks();
    // Owned through the handles' own records: the project (naming #2), the
    // unit assignment (listing #3) and the wall (naming the point #21,
    // which nobody keeps).
    std::shared_ptr<instance_data> project;
    std::shared_ptr<instance_data> units;
    std::shared_ptr<instance_data> unit;
    std::shared_ptr<instance_data> wall;
    {
        auto opened = open_model();
        const file& doc = *opened->doc;
        project = doc.instance_by_id(1).data_weak().lock();
        units = doc.instance_by_id(2).data_weak().lock();
        unit = doc.instance_by_id(3).data_weak().lock();
        wall = doc.instance_by_id(10).data_weak().lock();
    }
    ASSERT_NE(project->attributes(), nullptr);
    ASSERT_NE(units->attributes(), nullptr);
    ASSERT_NE(wall->attributes(), nullptr);
    // Their values are theirs still: references to records that live on
    // name them, those to records that went test false.
    const express::base& named = project->attributes()->ref<express::base>(2);
    ASSERT_TRUE(named);
    EXPECT_EQ(named.id(), 2u);
    const auto& listed = units->attributes()->ref<std::vector<express::base>>(0);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(listed[0]);
    EXPECT_EQ(listed[0].id(), 3u);
    EXPECT_EQ(wall->attributes()->ref<std::string>(1), "Wall one with a long name");
    EXPECT_FALSE(wall->attributes()->ref<express::base>(2));
    EXPECT_EQ(wall->attributes()->ref<double>(3), 2.5);

    project.reset();
    units.reset();
    unit.reset();
    wall.reset();
    EXPECT_EQ(chunk_arena::live_chunks(), chunks_before);
}

// Values written inline are records of their own, owned apart from the id
// map, which go with their document whatever order their holders' names
// come in.
TEST(RecordLifetimes, ValuesWrittenInlineGoWithTheirDocument) {
    struct model_case {
        const char* name;
        const char* instances;
    };
    const model_case cases[] = {
        {"names rising",
         "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
         "#40=IFCMEASUREWITHUNIT(IFCLABEL('first'),#3);\n"
         "#41=IFCMEASUREWITHUNIT(IFCLABEL('second value, held apart'),#3);\n"
         "#42=IFCMEASUREWITHUNIT(IFCLABEL('third'),#3);\n"},
        {"names falling",
         "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
         "#42=IFCMEASUREWITHUNIT(IFCLABEL('third'),#3);\n"
         "#41=IFCMEASUREWITHUNIT(IFCLABEL('second value, held apart'),#3);\n"
         "#40=IFCMEASUREWITHUNIT(IFCLABEL('first'),#3);\n"},
    };
    // The schema plugin is bound once here, before the chunks are counted.
    open_model();
    const std::size_t chunks_before = chunk_arena::live_chunks();
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.name);
        express::base kept;
        std::shared_ptr<instance_data> owned;
        {
            auto opened = opened_document::from_data(c.instances);
            ASSERT_TRUE(opened->doc->good());
            kept = opened->doc->instance_by_id(40).get_attribute_value(0);
            owned =
                static_cast<express::base>(opened->doc->instance_by_id(41).get_attribute_value(0))
                    .data_weak()
                    .lock();
            ASSERT_TRUE(kept);
            ASSERT_NE(owned, nullptr);
        }
        EXPECT_FALSE(kept);
        ASSERT_NE(owned->attributes(), nullptr);
        EXPECT_EQ(owned->attributes()->ref<std::string>(0), "second value, held apart");
        owned.reset();
        kept = express::base();
        EXPECT_EQ(chunk_arena::live_chunks(), chunks_before);
    }
}

TEST(RecordLifetimes, RemovingAnInstanceExpiresItsHandlesAtOnce) {
    auto opened = open_model();
    file& doc = *opened->doc;
    const kept_handles kept(doc);
    const express::base neighbour = doc.instance_by_id(11);
    const express::base point = doc.instance_by_id(21);

    doc.remove_entity(kept.by_id);
    EXPECT_FALSE(kept.by_id);
    EXPECT_FALSE(kept.from_list[0]);
    EXPECT_EQ(error_of([&] { (void)kept.from_list[0].id(); }), deleted_reference);
    // Its neighbours in the same chunks live on, values and all.
    ASSERT_TRUE(neighbour);
    EXPECT_EQ(static_cast<std::string>(neighbour.get_attribute_value(1)), "Wall two");
    ASSERT_TRUE(point);
    EXPECT_EQ(static_cast<std::vector<double>>(point.get_attribute_value(0)),
              (std::vector<double>{1., 0., 0.}));
    EXPECT_EQ(error_of([&] { doc.instance_by_id(10); }), "Instance #10 not found");

    // A removed record is not made again by anything that reads on.
    doc.remove_entity(neighbour);
    EXPECT_FALSE(neighbour);
    EXPECT_TRUE(point);
}

TEST(RecordLifetimes, RecordsMadeOnOneThreadAreDestroyedOnAnother) {
    // The schema plugin is bound once here, before the threads load.
    open_model();
    const std::size_t chunks_before = chunk_arena::live_chunks();

    constexpr int documents = 4;
    std::vector<std::unique_ptr<opened_document>> loaded(documents);
    {
        std::vector<std::thread> loaders;
        for (int i = 0; i < documents; ++i) {
            loaders.emplace_back(
                [&loaded, i] { loaded[i] = opened_document::from_data(model_text); });
        }
        for (std::thread& loader : loaders) loader.join();
    }
    std::vector<express::base> handles;
    for (const auto& opened : loaded) {
        ASSERT_TRUE(opened->doc->good());
        const std::vector<express::base> kept = kept_handles(*opened->doc).all();
        handles.insert(handles.end(), kept.begin(), kept.end());
    }
    for (const express::base& handle : handles) ASSERT_TRUE(handle);

    // Destroyed crosswise: each by a thread that did not make it.
    {
        std::vector<std::thread> destroyers;
        for (int i = 0; i < documents; ++i) {
            destroyers.emplace_back([&loaded, i] { loaded[(i + 1) % documents].reset(); });
        }
        for (std::thread& destroyer : destroyers) destroyer.join();
    }
    expect_all_expired(handles);
    // The last handles go on yet another thread, and the chunks with them.
    std::thread([moved = std::move(handles)]() mutable { moved.clear(); }).join();
    EXPECT_EQ(chunk_arena::live_chunks(), chunks_before);
}

// A model of `groups` groups of instances whose references reach far back
// and forward (so that the parts a destruction is split in name each
// other's records), in lists too, with GlobalIds and strings that live apart
// from their slots.
std::string many_instances(int groups) {
    const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    std::string text;
    const int step = 5;
    const int last = 100 + step * (groups - 1);
    for (int g = 0; g < groups; ++g) {
        const int base = 100 + step * g;
        std::string guid(22, '0');
        for (int k = 0, rest = g; k < 6; ++k, rest /= 64) guid[21 - k] = digits[rest % 64];
        const int far_back = base - step * (groups / 2) > 100 ? base - step * (groups / 2) : last;
        text += "#" + std::to_string(base) + "=IFCWALL('" + guid + "','Wall number " +
                std::to_string(g) + " with a long name',#" + std::to_string(base + 1) + ",2.5);\n";
        text += "#" + std::to_string(base + 1) + "=IFCCARTESIANPOINT((" + std::to_string(g) +
                ".,0.,1.));\n";
        guid[0] = 'R';
        text += "#" + std::to_string(base + 2) + "=IFCRELAGGREGATES('" + guid + "',$,#" +
                std::to_string(base) + ",(#" + std::to_string(far_back) + ",#" +
                std::to_string(base) + ",#" + std::to_string(last) + "));\n";
    }
    return text;
}

// Forces every load, however small, to be split over three workers, so
// that a model's records lie in several readers' chunks; restores the
// default when the case ends.
struct read_on_workers {
    read_on_workers() { impl::set_load_split_override({false, 3}); }
    ~read_on_workers() { impl::set_load_split_override({}); }
};

// Every 7th wall and relationship of a model of many_instances, and the
// walls its relationships list.
std::vector<express::base> kept_from(const file& doc, int groups) {
    std::vector<express::base> handles;
    for (int g = 0; g < groups; g += 7) {
        const express::base rel = doc.instance_by_id(100 + 5 * g + 2);
        handles.push_back(doc.instance_by_id(100 + 5 * g));
        handles.push_back(rel);
        const auto listed = static_cast<std::vector<express::base>>(rel.get_attribute_value(3));
        handles.insert(handles.end(), listed.begin(), listed.end());
    }
    return handles;
}

TEST(RecordLifetimes, AModelReadInPartsAndDestroyedLeavesKeptHandlesSafe) {
    constexpr int groups = 3000;
    const std::string instances = many_instances(groups);
    test::temporary_directory folder;
    const std::string path = (folder / "many.ifc").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
               "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));\n"
               "ENDSEC;\nDATA;\n"
            << instances << "ENDSEC;\nEND-ISO-10303-21;\n";
    }
    // The schema plugin is bound once here, before the chunks are counted.
    open_model();
    const std::size_t chunks_before = chunk_arena::live_chunks();

    // Loaded whole, and indexed lazily with some records parsed and others
    // not.
    for (const bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazy" : "full");
        std::vector<express::base> handles;
        {
            test::stored_log log;
            auto doc = std::make_unique<file>(uninitialized_tag{}, log.get());
            doc->lazy_loading(lazy);
            // Opened on the test's own thread, which lives on: no chunk of
            // the model may stay with it once the records are gone.
            const read_on_workers forced;
            ASSERT_TRUE(doc->initialize(path, filetype::step_physical_file, true));
            ASSERT_EQ(doc->lazy_loading(), lazy);
            handles = kept_from(*doc, groups);
            ASSERT_EQ(handles.size(), 5u * ((groups + 6) / 7));
            for (const express::base& handle : handles) ASSERT_TRUE(handle);
            EXPECT_EQ(static_cast<std::string>(handles[0].get_attribute_value(1)),
                      "Wall number 0 with a long name");

            doc.reset();
        }
        expect_all_expired(handles);
        // The records are gone; the handles keep only the chunks of their
        // shared-ownership blocks, until they go too.
        EXPECT_GT(chunk_arena::live_chunks(), chunks_before);
        handles.clear();
        EXPECT_EQ(chunk_arena::live_chunks(), chunks_before);
    }
}

}  // namespace
