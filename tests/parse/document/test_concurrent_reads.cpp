// Reading one document from several threads. After prepare_concurrent_reads,
// and until the document next changes, threads that read every attribute and
// ask every query at once each see what one thread sees before and after the
// call, and what a full load of the same model answers. Three documents take
// part: one opened lazily, one built in memory (its inverse index never
// sorted) and one edited after loading (pending inverse records and
// tombstones). The thread sanitizer lane (scripts/tsan_lane.sh) runs these to
// show that such reads change nothing shared; the plain build checks the
// answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "korvane/parse/attribute.h"
#include "korvane/parse/attribute_value.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/file_state.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/parse/document/model_text.h"
#include "tests/parse/document/plugin_paths.h"
#include "tests/parse/document/storage_snapshot.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using text_lines = std::vector<std::string>;

constexpr int thread_count = 4;

using test::use_test_plugins;
using test::written_text;

// A whole model file of the test schema plugin: `data` in a closed data
// section.
std::string closed_model_file(const std::string& data) {
    return test::model_file(data + "ENDSEC;\nEND-ISO-10303-21;\n");
}

// A few hundred walls, each placed at #20, one relation listing them all,
// and instances with an empty inner list (#500 on) that refer to two walls
// each: enough instances that threads reading at once overlap.
std::string bulk_data() {
    std::string data;
    std::string related;
    for (int id = 100; id < 400; ++id) {
        data += "#" + std::to_string(id) + "=IFCWALL($,'w" + std::to_string(id) + "',#20,1.);\n";
        related += (related.empty() ? "#" : ",#") + std::to_string(id);
    }
    data += "#400=IFCRELAGGREGATES($,$,#1,(" + related + "));\n";
    for (int id = 500; id < 550; ++id)
        data += "#" + std::to_string(id) +
                "=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,((),(#" +
                std::to_string(id - 400) + ",#" + std::to_string(id - 300) + ")),$,$,*);\n";
    return data;
}

// A model with references of every shape: single ones, lists, lists of
// lists, one to a missing name, typed values, units. A lazy opening files
// the references of #40 (a list of mixed kinds), #41 (a surplus typed
// value), #52 and #500 on (an empty inner list) only when they are parsed;
// the references #52 and #500 on keep then become pending records of the
// sorted index.
const std::string model_data =
    bulk_data() +
    "#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','Project',#2);\n"
    "#2=IFCUNITASSIGNMENT((#3,#4));\n"
    "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
    "#4=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n"
    "#10=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOH','Wall one',#20,2.5);\n"
    "#11=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOI','Wall two',#20,3.);\n"
    "#20=IFCCARTESIANPOINT((0.,0.,0.));\n"
    "#30=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#1,(#10,#11));\n"
    "#31=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4p','Nested',#10,(#11,#11));\n"
    "#40=IFCUNITASSIGNMENT((1,#3));\n"
    "#41=IFCWALL('3abcdefghijklmnopqrstu',$,#20,1.,IFCLABEL('x',#20));\n"
    "#50=IFCEVERYKIND(7,1.5,.T.,.U.,'text',\"0A\",.AREAUNIT.,#10,IFCLABEL('sel'),'label',2.,"
    "(1,2),(1.,2.),('a','b'),(\"0A\",\"0F\"),(#10,#11),((1,2),(3)),((1.),(2.,3.)),"
    "((#10),(#11,#1)),(.T.,.F.),(IFCINTEGER(1),IFCLABEL('z')),*);\n"
    "#51=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#20,#99),$,$,$,$,$,*);\n"
    "#52=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,((),(#11,#10)),$,$,*);\n";

const char* const asked_global_ids[] = {"0YvctVUKr0kugbFTf53O9L", "2O2Fr$t4X7Zf8NOew3FLOH",
                                        "2O2Fr$t4X7Zf8NOew3FLOI", "1kTvXnbbzCWw8lcMd1dR4o",
                                        "3abcdefghijklmnopqrstu", "2O2Fr$t4X7Zf8NOew3FLOZ"};

// Whether the inverse answers are kept in the order given, or sorted: a
// lazy opening files some references when their instance is parsed, and an
// edit adds pending ones, so only their set is a full load's.
enum class inverse_order { as_answered, sorted };

// What `answer` gives, or "error: " and the text of what it throws.
template <typename Answer>
std::string text_or_error(Answer&& answer) {
    try {
        return answer();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

std::string ids_of(std::vector<std::string> names, inverse_order order) {
    if (order == inverse_order::sorted) std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
}

// "#id" of an entity instance, the text of an instance of a defined type
// (whose identity differs from one document to the next), "<none>".
std::string name_of(const express::base& handle) {
    if (!handle) return "<none>";
    if (handle.declaration().as_entity() != nullptr) return "#" + std::to_string(handle.id());
    std::ostringstream text;
    handle.to_string(text, true);
    return text.str();
}

template <typename Handles>
std::string ids_of(const Handles& handles, inverse_order order) {
    std::vector<std::string> names;
    for (const auto& handle : handles) names.push_back(name_of(handle));
    return ids_of(std::move(names), order);
}

// One line per attribute of `instance`: its kind and size, the instances
// it holds, and the same read by name.
void read_attributes(const express::base& instance, text_lines& out) {
    const entity* type = instance.declaration().as_entity();
    const std::size_t count = type != nullptr ? type->attribute_count() : 1;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(text_or_error([&] {
            attribute_value value = instance.get_attribute_value(i);
            std::string text = "  " + std::to_string(i) + " kind " +
                               std::to_string(static_cast<int>(value.type())) + " null " +
                               std::to_string(value.isNull()) + " size " +
                               std::to_string(value.size());
            switch (value.type()) {
                case argument_entity_instance:
                    text += " " + name_of(static_cast<express::base>(value));
                    break;
                case argument_aggregate_of_entity_instance:
                    text += " " + ids_of(static_cast<std::vector<express::base>>(value),
                                         inverse_order::as_answered);
                    break;
                case argument_aggregate_of_aggregate_of_entity_instance:
                    for (const auto& inner :
                         static_cast<std::vector<std::vector<express::base>>>(value))
                        text += " (" + ids_of(inner, inverse_order::as_answered) + ")";
                    break;
                default:
                    break;
            }
            if (type != nullptr) {
                const std::string& name = type->all_attributes()[i]->name();
                const auto entity = instance.as<express::entity>();
                text += " by name " + std::to_string(static_cast<int>(entity.get(name).type()));
            }
            return text;
        }));
    }
    const auto entity = instance.as<express::entity>();
    if (type == nullptr) return;
    for (const inverse_attribute* inverse : type->all_inverse_attributes()) {
        out.push_back("  " + inverse->name() + ": " + text_or_error([&] {
                          return ids_of(entity.get_inverse(inverse->name()), inverse_order::sorted);
                      }));
    }
}

// Every instance by id: its text (or the error reading it gives), each
// attribute read, and the traversals that start from it.
void read_instances(const file& doc, text_lines& out) {
    std::vector<unsigned> ids;
    for (auto it = doc.begin(); it != doc.end(); ++it) ids.push_back(it->first);
    std::sort(ids.begin(), ids.end());
    for (unsigned id : ids) {
        const express::base instance = doc.instance_by_id(static_cast<int>(id));
        out.push_back(text_or_error([&] {
            std::ostringstream text;
            instance.to_string(text, true);
            return text.str();
        }));
        read_attributes(instance, out);
        out.push_back("  traversed " + text_or_error([&] {
                          return ids_of(file::traverse(instance, 0), inverse_order::as_answered) +
                                 "/ " +
                                 ids_of(file::traverse_breadth_first(instance, 2),
                                        inverse_order::as_answered);
                      }));
    }
}

// Every inverse query for every id from 0 to the largest plus one.
void ask_inverses(const file& doc, inverse_order order, text_lines& out) {
    const declaration* root = doc.schema().declaration_by_name("IfcRoot");
    const declaration* aggregates = doc.schema().declaration_by_name("IfcRelAggregates");
    for (unsigned id = 0; id <= doc.get_max_id() + 1; ++id) {
        const std::string answers = text_or_error([&] {
            const std::vector<express::base> referring = doc.instances_by_reference(id);
            const std::vector<int> positions = doc.get_inverse_indices_by_id(id);
            std::vector<std::string> pairs;
            for (std::size_t k = 0; k < referring.size(); ++k)
                pairs.push_back(name_of(referring[k]) + "." +
                                (k < positions.size() ? std::to_string(positions[k]) : "?"));
            std::vector<std::string> visited;
            doc.all_referencing_instances(id, [&](std::uint32_t referrer) {
                visited.push_back("#" + std::to_string(referrer));
                return true;
            });
            return ids_of(pairs, order) + "| " + ids_of(doc.get_inverse(id, nullptr, -1), order) +
                   "| " + ids_of(doc.get_inverse(id, root, -1), order) + "| " +
                   ids_of(doc.get_inverse(id, aggregates, 3), order) + "| " +
                   ids_of(doc.get_inverse(id, nullptr, 2), order) + "| " + ids_of(visited, order) +
                   "| " + std::to_string(doc.get_total_inverses(id));
        });
        out.push_back("references to #" + std::to_string(id) + ": " + answers);
    }
}

// The type queries, the type iteration, the GlobalId look-ups and the units.
void ask_types(const file& doc, inverse_order order, text_lines& out) {
    for (const entity* type : doc.schema().entities()) {
        const std::string all = ids_of(doc.instances_by_type(type), inverse_order::as_answered);
        const std::string own =
            ids_of(doc.instances_by_type_excl_subtypes(type), inverse_order::as_answered);
        if (!all.empty()) out.push_back(type->name() + ": " + all + "| " + own);
    }
    std::vector<std::string> present;
    for (auto it = doc.types_begin(); it != doc.types_end(); ++it) present.push_back((*it)->name());
    out.push_back("types " + ids_of(present, order));
    for (const char* guid : asked_global_ids) {
        out.push_back(std::string(guid) + " " +
                      text_or_error([&] { return name_of(doc.instance_by_guid(guid)); }));
    }
    for (const char* unit_type : {"LENGTHUNIT", "AREAUNIT", "VOLUMEUNIT"}) {
        out.push_back(std::string(unit_type) + " " + text_or_error([&] {
                          const auto unit = doc.get_unit(unit_type);
                          return name_of(unit.first) + " " + std::to_string(unit.second);
                      }));
    }
}

// Everything a document answers to reads.
text_lines answers(const file& doc, inverse_order order) {
    text_lines out;
    read_instances(doc, out);
    ask_inverses(doc, order, out);
    ask_types(doc, order, out);
    return out;
}

// The answers of `thread_count` threads that ask at once.
std::vector<text_lines> answers_on_threads(const file& doc, inverse_order order) {
    std::vector<text_lines> results(thread_count);
    std::vector<std::thread> threads;
    for (int i = 0; i < thread_count; ++i)
        threads.emplace_back([&doc, &results, order, i] { results[i] = answers(doc, order); });
    for (std::thread& thread : threads) thread.join();
    return results;
}

// Compares line by line, so that a difference shows where.
void expect_same_answers(const text_lines& actual, const text_lines& expected,
                         const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << what;
}

impl::in_memory_file_storage& storage_of(file& doc) {
    return *impl::file_internals::state(doc).in_memory();
}

test::storage_snapshot state_of(file& doc, const test::stored_log& log) {
    return test::snapshot_of(storage_of(doc), log);
}

// Prepares `doc` and checks that a second call changes nothing. Then
// threads ask at once, on the document as the call left it: each answers
// what one thread answers afterwards, which is `before` (inverse answers in
// the order given: what was, or would have been, answered before the call)
// and, inverse answers sorted, `full` (a full load's answers); either may be
// empty when not known. Nothing changes in the storage meanwhile, and
// nothing is logged.
void expect_threads_answer(file& doc, const test::stored_log& log, const text_lines& before,
                           const text_lines& full) {
    doc.prepare_concurrent_reads();
    const test::storage_snapshot prepared = state_of(doc, log);
    doc.prepare_concurrent_reads();
    EXPECT_TRUE(state_of(doc, log) == prepared) << "a second call changed the storage";

    const std::vector<text_lines> in_order = answers_on_threads(doc, inverse_order::as_answered);
    const std::vector<text_lines> sorted = answers_on_threads(doc, inverse_order::sorted);
    EXPECT_TRUE(state_of(doc, log) == prepared) << "the reads changed the storage";

    const text_lines after = answers(doc, inverse_order::as_answered);
    const text_lines after_sorted = answers(doc, inverse_order::sorted);
    if (!before.empty()) expect_same_answers(after, before, "one thread, after the call");
    if (!full.empty()) expect_same_answers(after_sorted, full, "one thread against the full load");
    for (const text_lines& result : in_order)
        expect_same_answers(result, after, "a thread, in order");
    for (const text_lines& result : sorted)
        expect_same_answers(result, after_sorted, "a thread, sorted");
}

// The answers of a full load of `text`, inverse answers sorted.
text_lines full_load_answers(const std::string& text) {
    test::stored_log log;
    file full(text.data(), static_cast<int>(text.size()), log.get());
    EXPECT_EQ(full.good(), file_open_status::opened);
    return answers(full, inverse_order::sorted);
}

std::unique_ptr<file> open_lazily(const fs::path& path, logger& log) {
    auto doc = std::make_unique<file>(uninitialized_tag{}, log);
    doc->lazy_loading(true);
    doc->initialize(path.string(), filetype::step_physical_file, true);
    EXPECT_TRUE(doc->lazy_loading());
    return doc;
}

TEST(ConcurrentReads, LazilyOpenedDocumentIsParsedWholeAndAnswersAsAFullLoad) {
    use_test_plugins();
    const std::string text = closed_model_file(model_data);
    const text_lines full = full_load_answers(text);
    test::temporary_directory folder;
    test::write_file(folder / "model.ifc", text);

    // Asked before the call (which parses as it goes) and after it, one
    // thread gets the same answers, in the same order.
    test::stored_log asked_log;
    auto asked = open_lazily(folder / "model.ifc", asked_log.get());
    const text_lines before = answers(*asked, inverse_order::as_answered);
    expect_same_answers(answers(*asked, inverse_order::sorted), full, "lazy against the full load");
    expect_threads_answer(*asked, asked_log, before, full);

    // Prepared untouched: every instance is parsed by the call.
    test::stored_log log;
    auto doc = open_lazily(folder / "model.ifc", log.get());
    ASSERT_EQ(state_of(*doc, log).parsed, 0u);
    expect_threads_answer(*doc, log, {}, full);
    EXPECT_EQ(state_of(*doc, log).parsed, storage_of(*doc).by_id.size());
    // What parsing filed stays pending: no merge reorders the answers.
    EXPECT_NE(storage_of(*doc).inverses.pending_count(), 0u);
    // The same problems logged, each once, if in another order.
    text_lines logged = log.lines();
    text_lines asked_logged = asked_log.lines();
    std::sort(logged.begin(), logged.end());
    std::sort(asked_logged.begin(), asked_logged.end());
    EXPECT_EQ(logged, asked_logged);
}

TEST(ConcurrentReads, DocumentBuiltInMemoryIsSortedOnceAndAnswersAsAFullLoad) {
    test::new_document built;
    file& doc = built.doc;
    auto make = [&](const char* type) { return doc.create(built.decl(type)); };
    express::base point = make("IfcCartesianPoint");
    point.set_attribute_value("Coordinates", std::vector<double>{1., 2., 3.});
    std::vector<express::base> walls;
    for (int i = 0; i < 3; ++i) {
        express::base wall = make("IfcWall");
        wall.set_attribute_value("GlobalId",
                                 std::string("2O2Fr$t4X7Zf8NOew3FLO") + static_cast<char>('A' + i));
        wall.set_attribute_value("ObjectPlacement", point);
        walls.push_back(wall);
    }
    express::base relation = make("IfcRelAggregates");
    relation.set_attribute_value("GlobalId", std::string("1kTvXnbbzCWw8lcMd1dR4o"));
    relation.set_attribute_value("RelatingObject", walls[2]);
    relation.set_attribute_value("RelatedObjects",
                                 std::vector<express::base>{walls[1], walls[0], walls[1]});
    // Enough instances that threads reading at once overlap.
    std::vector<express::base> many;
    for (int i = 0; i < 300; ++i) {
        express::base wall = make("IfcWall");
        wall.set_attribute_value("ObjectPlacement", point);
        many.push_back(wall);
    }
    express::base all = make("IfcRelAggregates");
    all.set_attribute_value("RelatingObject", walls[0]);
    all.set_attribute_value("RelatedObjects", many);
    express::base every = make("IfcEveryKind");
    every.set_attribute_value(
        "InstanceListList", std::vector<std::vector<express::base>>{{walls[0]}, {point, walls[2]}});
    ASSERT_FALSE(built.storage().inverses.finalized());

    // Asked before the call, the first query would sort the index, and the
    // answers would come in a full load's order: the call sorts it instead.
    test::stored_log reload_log;
    const std::string text = written_text(doc);
    file reloaded(text.data(), static_cast<int>(text.size()), reload_log.get());
    ASSERT_EQ(reloaded.good(), file_open_status::opened);
    doc.prepare_concurrent_reads();
    EXPECT_TRUE(built.storage().inverses.finalized());
    expect_threads_answer(doc, built.log, answers(reloaded, inverse_order::as_answered),
                          answers(reloaded, inverse_order::sorted));
}

TEST(ConcurrentReads, EditedDocumentKeepsItsPendingRecordsAndTombstones) {
    use_test_plugins();
    test::stored_log log;
    const std::string text = closed_model_file(model_data);
    file doc(text.data(), static_cast<int>(text.size()), log.get());
    ASSERT_EQ(doc.good(), file_open_status::opened);
    const auto instance = [&](int id) { return doc.instance_by_id(id); };
    // New references go to pending buckets, dropped ones become tombstones.
    instance(31).set_attribute_value("RelatedObjects",
                                     std::vector<express::base>{instance(11), instance(41)});
    instance(10).set_attribute_value("ObjectPlacement", express::base());
    express::base added = doc.create(doc.schema().declaration_by_name("IfcRelAggregates"));
    added.set_attribute_value("RelatingObject", instance(41));
    added.set_attribute_value("RelatedObjects",
                              std::vector<express::base>{instance(10), instance(1)});
    doc.remove_entity(instance(30));
    const impl::inverse_index& index = storage_of(doc).inverses;
    ASSERT_NE(index.pending_count(), 0u);
    ASSERT_NE(index.tombstones(), 0u);

    // Queries before the call neither merge nor open pending buckets.
    const test::storage_snapshot edited = state_of(doc, log);
    const text_lines before = answers(doc, inverse_order::as_answered);
    EXPECT_TRUE(state_of(doc, log) == edited);

    doc.prepare_concurrent_reads();
    EXPECT_TRUE(state_of(doc, log) == edited) << "the call merged or changed the index";
    expect_threads_answer(doc, log, before, full_load_answers(written_text(doc)));
}

// An instance whose text cannot be read does not stop the call: it is
// passed over, and every thread that reads it gets the error its parse gave,
// without parsing it again.
TEST(ConcurrentReads, InstanceThatCannotBeReadIsPassedOver) {
    use_test_plugins();
    test::temporary_directory folder;
    test::write_file(folder / "model.ifc",
                     closed_model_file(model_data + "#60=IFCUNITASSIGNMENT((1,#20,1.2.3));\n"));
    test::stored_log log;
    auto doc = open_lazily(folder / "model.ifc", log.get());
    expect_threads_answer(*doc, log, {}, {});
    impl::in_memory_file_storage& storage = storage_of(*doc);
    EXPECT_TRUE(storage.read_failed(60));
    EXPECT_EQ(state_of(*doc, log).parsed, storage.by_id.size() - 1);
    const text_lines read = answers(*doc, inverse_order::as_answered);
    const std::string error = "error: " + test::error_of([&] {
                                  std::ostringstream text;
                                  doc->instance_by_id(60).to_string(text, true);
                              });
    EXPECT_NE(std::find(read.begin(), read.end(), error), read.end()) << error;
}

// Without storage, and with a database storage, the call has nothing to do:
// it changes nothing, and handles taken before stay alive.
TEST(ConcurrentReads, DocumentsWithoutInMemoryStorageAreLeftAsTheyAre) {
    test::stored_log log;
    file unopened(uninitialized_tag{}, log.get());
    EXPECT_NO_THROW(unopened.prepare_concurrent_reads());
    EXPECT_EQ(unopened.good(), file_open_status::not_opened);
    EXPECT_TRUE(unopened.begin() == unopened.end());

    test::temporary_directory folder;
    const std::unique_ptr<schema_definition> schema =
        test::build_test_schema(test::current_test_name());
    file database(schema.get(), filetype::database_directory, (folder / "db").string(), log.get());
    express::base point = database.create(schema->declaration_by_name("IfcCartesianPoint"));
    point.set_attribute_value("Coordinates", std::vector<double>{1., 2.});
    express::base wall = database.create(schema->declaration_by_name("IfcWall"));
    wall.set_attribute_value("GlobalId", std::string("2O2Fr$t4X7Zf8NOew3FLOA"));
    wall.set_attribute_value("ObjectPlacement", point);

    const text_lines before = answers(database, inverse_order::as_answered);
    database.prepare_concurrent_reads();
    database.prepare_concurrent_reads();
    EXPECT_TRUE(point && wall);
    expect_same_answers(answers(database, inverse_order::as_answered), before, "database");
    EXPECT_EQ(log.lines(), text_lines{});
}

}  // namespace
