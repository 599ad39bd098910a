// A whole file or memory block read in parts on several threads gives what
// reading it on one thread gives: every fixture of the test data and a few
// made to trap a careless split, loaded once on one thread and once split
// at every instance boundary the splitter finds, read by several workers,
// from a path and from a memory block. Everything a host can observe is
// compared: status, the model written out, every instance's values, the
// iteration order of the document, of its type lists and of its GlobalId
// index, the inverse queries, every log record in order and the text of
// the status stream (progress marks and status lines).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "korvane/plugin/manager.h"
#include "parse/document/file_state.h"
#include "parse/document/reader/parts/part_reading.h"
#include "parse/document/reader/workers/load_threads.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/document/storage/instance_id_map.h"
#include "tests/parse/document/forced_split.h"
#include "tests/parse/document/model_text.h"
#include "tests/support/document_comparison.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"
#include "tests/support/test_schema.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using text_lines = std::vector<std::string>;
using test::forced_split;
using test::read_bytes;

// The schemas the fixtures name: the test schema's plugins, the published
// IFC4 one and the geometry tests' one, all found through the plugin
// search paths, and STREAMER_TEST built here.
class schemas {
  public:
    schemas() : streamer_(test::build_test_schema("STREAMER_TEST")) {
        plugin::set_search_paths({test::test_plugin_directory("schema/good").string(),
                                  test::test_plugin_directory("ifc").string(),
                                  test::test_plugin_directory("geometry/schema").string()});
    }

  private:
    std::unique_ptr<schema_definition> streamer_;
};

std::string severity_text(int severity) { return std::to_string(severity); }

// Everything observable of one load, as text.
struct load_outcome {
    std::unique_ptr<file> document;
    std::string thrown;
    int status = -1;
    std::string written;
    text_lines id_order;
    text_lines type_lists;
    text_lines global_ids;
    text_lines inverses;
    text_lines log;
    std::string status_stream;
    std::string bypassed;
    std::string counts;
};

void render_storage(const file& document, impl::in_memory_file_storage& storage,
                    load_outcome& outcome) {
    for (auto it = storage.by_id.begin(); it != storage.by_id.end(); ++it) {
        outcome.id_order.push_back("#" + std::to_string(it.key()) + " " +
                                   it.value()->declaration().name());
    }
    for (const auto& [type, list] : storage.by_type) {
        std::string text = type->name() + ":";
        for (const express::base& handle : list) text += " #" + std::to_string(handle.id());
        outcome.type_lists.push_back(text);
    }
    for (const auto& entry : storage.by_guid) {
        outcome.global_ids.push_back(std::string(entry.first.begin(), entry.first.end()) + " #" +
                                     std::to_string(entry.second.id()));
    }
    for (auto it = storage.by_id.begin(); it != storage.by_id.end(); ++it) {
        const unsigned id = it.key();
        std::string text = "#" + std::to_string(id) + " <-";
        for (const express::base& by : document.instances_by_reference(id)) {
            text += " #" + std::to_string(by.id());
        }
        text += " at";
        for (int index : document.get_inverse_indices_by_id(id))
            text += " " + std::to_string(index);
        outcome.inverses.push_back(text);
    }
    for (std::uint32_t id : storage.bypassed_ids) outcome.bypassed += " " + std::to_string(id);
    outcome.counts = "typed values " + std::to_string(storage.instances.size()) + ", max id " +
                     std::to_string(document.get_max_id());
}

template <class Open>
load_outcome load(Open open) {
    load_outcome outcome;
    logger log;
    std::ostringstream status_stream;
    log.set_output(&status_stream, nullptr);
    log.output_format(logger::format::stored);
    log.verbosity(logger::severity::debug);
    try {
        outcome.document = open(log);
    } catch (const std::exception& e) {
        outcome.thrown = e.what();
    }
    if (outcome.document) {
        file& document = *outcome.document;
        outcome.status = document.good().value();
        try {
            std::ostringstream written;
            written << document;
            outcome.written = written.str();
        } catch (const std::exception& e) {
            outcome.written = std::string("writing threw: ") + e.what();
        }
        if (auto* storage = impl::file_internals::state(document).in_memory()) {
            render_storage(document, *storage, outcome);
        }
    }
    for (const log_message& m : log.log_messages()) {
        outcome.log.push_back(severity_text(m.severity) + " [" + m.code + "] " + m.message + " {" +
                              m.instance + "} {" + m.product + "}");
    }
    outcome.status_stream = status_stream.str();
    return outcome;
}

load_outcome load_path(const fs::path& path) {
    return load([&](logger& log) {
        return std::make_unique<file>(path.string(), filetype::step_physical_file, true, log);
    });
}

load_outcome load_block(const std::string& bytes) {
    return load([&](logger& log) {
        return std::make_unique<file>(bytes.data(), static_cast<int>(bytes.size()), log);
    });
}

void expect_same(const load_outcome& one, const load_outcome& split, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(one.thrown, split.thrown);
    EXPECT_EQ(one.status, split.status);
    EXPECT_EQ(one.written, split.written);
    EXPECT_EQ(one.id_order, split.id_order);
    EXPECT_EQ(one.type_lists, split.type_lists);
    EXPECT_EQ(one.global_ids, split.global_ids);
    EXPECT_EQ(one.inverses, split.inverses);
    EXPECT_EQ(one.log, split.log);
    EXPECT_EQ(one.status_stream, split.status_stream);
    EXPECT_EQ(one.bypassed, split.bypassed);
    EXPECT_EQ(one.counts, split.counts);
    ASSERT_EQ(one.document == nullptr, split.document == nullptr);
    if (one.document && one.status == 0) {
        EXPECT_EQ(test::compare_documents(*one.document, *split.document), text_lines{});
    }
}

// Loads `path` (and its bytes as a memory block) on one thread, then split
// (at every instance, or in a few large parts) with `workers` workers, and
// compares.
void expect_split_reads_alike(const fs::path& path, std::size_t workers,
                              bool every_instance = true) {
    const std::string bytes = read_bytes(path);
    const load_outcome one_path = load_path(path);
    const load_outcome one_block = load_block(bytes);
    const forced_split forced(workers, every_instance);
    const std::string name = path.filename().string() + " with " + std::to_string(workers);
    expect_same(one_path, load_path(path), name + " workers, from a path");
    expect_same(one_block, load_block(bytes), name + " workers, from a memory block");
}

const char* const header =
    "ISO-10303-21;\n"
    "HEADER;\n"
    "FILE_DESCRIPTION((''),'2;1');\n"
    "FILE_NAME('','',(''),(''),'','','');\n"
    "FILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));\n"
    "ENDSEC;\n"
    "DATA;\n";
const char* const footer = "ENDSEC;\nEND-ISO-10303-21;\n";

std::string global_id(unsigned n) {
    std::string text = std::to_string(n);
    return std::string(22 - text.size(), '0') + text;
}

std::string wall(unsigned id, unsigned guid, const std::string& name = "w") {
    return "#" + std::to_string(id) + "=IFCWALL('" + global_id(guid) + "','" + name + "',$,$);\n";
}

// Models made to trap a split that trusts bytes alone: what looks like an
// instance start inside literals, comments and skipped lists, names and
// GlobalIds met again in later parts, unknown types on both sides of cuts,
// errors that stop reading early, and enough instances for progress marks.
struct made_model {
    const char* name;
    std::string text;
};

std::string many_instances(unsigned count) {
    std::string text;
    for (unsigned id = 1; id <= count; ++id) {
        if (id % 97 == 0) {
            text += "#" + std::to_string(id) + "=IFCUNKNOWN(" + std::to_string(id) + ");\n";
        } else if (id % 331 == 0) {
            // A name given before, and a GlobalId held before.
            text += wall(id - 5, id - 7, "again");
        } else if (id % 7 == 0) {
            text += "#" + std::to_string(id) + "=IFCRELAGGREGATES('" + global_id(id) + "',$,#" +
                    std::to_string(id - 1) + ",(#" + std::to_string(id - 2) + ",#" +
                    std::to_string(id - 3) + "));\n";
        } else {
            text += wall(id, id);
        }
    }
    return text;
}

std::vector<made_model> made_models() {
    std::vector<made_model> models;
    models.push_back(
        {"literals_and_comments",
         std::string(header) + wall(1, 1, "a ; and\n#12=IFCWALL(''x'',$,$,$);\nENDSEC;") +
             wall(2, 2, "ENDSEC;") + wall(3, 3, "x; #14=IFCWALL(;") +
             "/* a comment ;\n#13=IFCWALL('" + global_id(13) +
             "',$,$,$);\nENDSEC;\n*/\n#4=IFCPROJECT('" + global_id(4) +
             "','p',$);\n#5=IFCRELAGGREGATES('" + global_id(5) +
             "',$,#4,(#1,\n#2,\n#3));\n#6=IFCUNKNOWN((1,\n#4),'\n#7=IFCWALL(');\n" + wall(7, 7) +
             "/* no cut before the next one */ " + wall(8, 8) + wall(9, 9) + footer});
    models.push_back({"repeats_across_parts",
                      std::string(header) + wall(1, 1) + wall(2, 2) + wall(3, 1, "same id") +
                          wall(2, 4, "second two") + wall(5, 2, "same id again") +
                          "#6=IFCRELAGGREGATES('" + global_id(6) + "',$,#1,(#2,#3));\n" +
                          wall(2, 7, "third two") + footer});
    models.push_back({"unknown_types_across_parts",
                      std::string(header) + wall(1, 1) +
                          "#2=IFCFOO(1);\n#3=IFCFOO(2);\n#4=IFCBAR('a');\n#5=IFCFOO(3);\n"
                          "#6=IfcFoo(4);\n#7=IFCLABEL('no entity');\n#8=IFCLABEL('again');\n" +
                          wall(9, 9) + "#10=IFCFOO(4);\n#11=IFCBAR(5);\n" + wall(12, 12) +
                          "#13=(IFCWALL('" + global_id(13) + "',$,$,$)\nIFCPROJECT($,$,$));\n" +
                          "#14=IFCWALL;\n#15\n" + wall(16, 16) + footer});
    models.push_back({"stopping_error_early", std::string(header) + wall(1, 1) + "#2=IFCFOO(1;\n" +
                                                  wall(3, 3) + wall(1, 4, "never read") +
                                                  "#5=IFCFOO(2);\n" + wall(6, 6) + footer});
    models.push_back({"error_in_a_value_early", std::string(header) + wall(1, 1) + "#2=IFCWALL('" +
                                                    global_id(2) + "','x',;\n" + wall(3, 3) +
                                                    wall(1, 4, "again") + footer});
    models.push_back({"two_data_sections", std::string(header) + wall(1, 1) + wall(2, 2) +
                                               "ENDSEC;\nDATA;\n" + wall(3, 3) + wall(1, 4) +
                                               footer});
    models.push_back({"cut_inside_an_instance", std::string(header) + wall(1, 1) + wall(2, 2) +
                                                    "#3=IFCWALL('" + global_id(3) + "','cut\n"});
    models.push_back({"no_endsec", std::string(header) + wall(1, 1) + wall(2, 2)});
    models.push_back({"ids_falling_across_parts", std::string(header) + wall(5, 5) + wall(3, 3) +
                                                      wall(4, 4) + wall(9, 9) + "#2=IFCPROJECT('" +
                                                      global_id(2) + "','p',$);\n" + wall(8, 8) +
                                                      wall(10, 10) + "#1=IFCPROJECT('" +
                                                      global_id(1) + "','q',$);\n" + footer});
    models.push_back({"progress_marks", std::string(header) + many_instances(2600) + footer});
    return models;
}

// Every ISO 10303-21 file of the test data.
std::vector<fs::path> data_files() {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(KORVANE_TEST_DATA_DIR)) {
        if (!entry.is_regular_file()) continue;
        const std::string start = read_bytes(entry.path()).substr(0, 12);
        if (entry.path().extension() == ".ifc" || start == "ISO-10303-21") {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(LoadThreads, EveryDataFileReadsAlikeSplitAtEveryInstance) {
    const schemas bound;
    const std::vector<fs::path> paths = data_files();
    ASSERT_GT(paths.size(), 30u);
    for (const fs::path& path : paths) expect_split_reads_alike(path, 3);
}

TEST(LoadThreads, MadeModelsReadAlikeSplitAtEveryInstance) {
    const schemas bound;
    test::temporary_directory folder;
    for (const made_model& model : made_models()) {
        const fs::path path = folder.path() / (std::string(model.name) + ".ifc");
        test::write_file(path, model.text);
        for (std::size_t workers : {1u, 2u, 7u}) expect_split_reads_alike(path, workers);
    }
}

// A model large enough to be cut in a few large parts, as loads of real
// models are, and to have its references resolved in ranges.
TEST(LoadThreads, LargeModelReadsAlikeInLargeParts) {
    const schemas bound;
    test::temporary_directory folder;
    const fs::path path = folder.path() / "large.ifc";
    test::write_file(path, std::string(header) + many_instances(90000) + footer);
    ASSERT_GT(fs::file_size(path), 4u << 20);
    expect_split_reads_alike(path, 3, false);
}

// A model whose long string literals are full of what looks like instance
// starts, large enough that its pages go back to the system as it is read:
// the cuts land inside the literals, so the reader of the part before goes
// on over the parts they started, and the bytes it reads there must still
// be whole while the pages behind it are gone.
TEST(LoadThreads, LargeModelWithFalseStartsReadsAlikeInLargeParts) {
    const schemas bound;
    test::temporary_directory folder;
    std::string false_starts;
    while (false_starts.size() < (700u << 10)) {
        false_starts += "\n#" + std::to_string(false_starts.size()) + "=IFCWALL(;\nENDSEC;";
    }
    std::string text = header;
    unsigned id = 0;
    for (unsigned block = 0; block < 12; ++block) {
        for (unsigned k = 0; k < 3000; ++k) {
            ++id;
            text += wall(id, id);
        }
        ++id;
        text += wall(id, id, false_starts + std::to_string(block));
    }
    const fs::path path = folder.path() / "false_starts.ifc";
    test::write_file(path, text + footer);
    ASSERT_GT(fs::file_size(path), 8u << 20);
    for (std::size_t workers : {3u, 7u}) expect_split_reads_alike(path, workers, false);
    const load_outcome outcome = load_path(path);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.id_order.size(), id);
    EXPECT_NE(outcome.written.find("ENDSEC;11'"), std::string::npos);
    EXPECT_EQ(outcome.written.find("ENDSEC;12'"), std::string::npos);
}

// A load takes room in the id map ahead of need once it can project the
// model's size; the model must still be walked in the order of a map grown
// one name at a time: dense names, a name far beyond the rest, a name given
// twice, then dense again in instances so long that the projection takes
// far more room than the map grows to.
TEST(LoadThreads, RoomTakenAheadKeepsTheWalkOfAMapGrownOneNameAtATime) {
    const schemas bound;
    test::temporary_directory folder;
    std::string text = header;
    std::vector<std::uint32_t> names;
    const auto add = [&](std::uint32_t name, unsigned guid, const std::string& label) {
        text += wall(name, guid, label);
        names.push_back(name);
    };
    for (std::uint32_t name = 1; name <= 50000; ++name) add(name, name, "w");
    add(3000000, 50001, "w");
    add(17, 50002, "w");
    const std::string long_label(2000, 'x');
    for (std::uint32_t name = 50001; name <= 55000; ++name) add(name, name + 2, long_label);
    const fs::path path = folder.path() / "names.ifc";
    test::write_file(path, text + footer);

    impl::instance_id_map grown;
    for (std::uint32_t name : names) grown.try_emplace(name, nullptr);
    text_lines expected;
    for (auto it = grown.begin(); it != grown.end(); ++it) {
        expected.push_back("#" + std::to_string(it.key()));
    }
    const auto walked = [](const load_outcome& outcome) {
        text_lines names_only;
        for (const std::string& line : outcome.id_order) {
            names_only.push_back(line.substr(0, line.find(' ')));
        }
        return names_only;
    };
    EXPECT_EQ(walked(load_path(path)), expected) << "one thread";
    const forced_split forced(3, false);
    EXPECT_EQ(walked(load_path(path)), expected) << "three workers";
}

// What a part lets go of is kept only while parts that have not started
// may take it; the rest goes at once.
TEST(LoadThreads, LeftoversAreKeptOnlyForPartsStillToStart) {
    impl::part_leftovers<std::unique_ptr<int>> leftovers;
    EXPECT_EQ(leftovers.take(), nullptr);
    struct giving {
        int value;
        std::size_t wanted;
    };
    for (const giving& g : {giving{1, 2}, giving{2, 2}, giving{3, 2}, giving{4, 0}}) {
        leftovers.give(std::make_unique<int>(g.value), g.wanted);
    }
    std::vector<int> taken;
    while (std::unique_ptr<int> kept = leftovers.take()) taken.push_back(*kept);
    EXPECT_EQ(taken, (std::vector<int>{2, 1}));
}

// The made models say what they are made to say; otherwise the comparison
// above would pass on models that trap nothing.
TEST(LoadThreads, MadeModelsHoldWhatTheyTrap) {
    const schemas bound;
    test::temporary_directory folder;
    const auto outcome_of = [&](const char* name) {
        for (const made_model& model : made_models()) {
            if (std::string(model.name) != name) continue;
            const fs::path path = folder.path() / (std::string(name) + ".ifc");
            test::write_file(path, model.text);
            const forced_split forced(3);
            return load_path(path);
        }
        return load_outcome{};
    };
    const auto count_of = [](const text_lines& log, const std::string& part) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    };

    const load_outcome literals = outcome_of("literals_and_comments");
    EXPECT_EQ(literals.status, 0);
    EXPECT_EQ(literals.id_order.size(), 8u)
        << ::testing::PrintToString(literals.id_order) << ::testing::PrintToString(literals.log);
    EXPECT_EQ(literals.counts, "typed values 0, max id 9");

    const load_outcome repeats = outcome_of("repeats_across_parts");
    EXPECT_EQ(count_of(repeats.log, "Overwriting instance with name #2"), 2);
    // #5 takes the GlobalId #2 held before #2 was replaced: no duplicate.
    EXPECT_EQ(count_of(repeats.log, "non-unique GlobalId"), 1);

    const load_outcome unknown = outcome_of("unknown_types_across_parts");
    // Once per text per scan: IFCFOO, IFCBAR, IfcFoo and IFCLABEL before #9,
    // then IFCFOO and IFCBAR again before #12.
    EXPECT_EQ(count_of(unknown.log, "'IFCFOO' not found"), 2);
    EXPECT_EQ(count_of(unknown.log, "'IFCBAR' not found"), 2);
    EXPECT_EQ(count_of(unknown.log, "Non-entity type"), 1);
    EXPECT_EQ(count_of(unknown.log, "instances of unknown types skipped"), 1);

    const load_outcome stopped = outcome_of("stopping_error_early");
    EXPECT_EQ(stopped.status, 4);
    EXPECT_EQ(stopped.id_order, (text_lines{"#1 IfcWall"}));

    const load_outcome progress = outcome_of("progress_marks");
    const std::string& shown = progress.status_stream;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '#'), 2) << shown;
    EXPECT_NE(progress.status_stream.find("Done resolving references"), std::string::npos);
}

}  // namespace
}  // namespace korvane
