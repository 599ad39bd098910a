// Lazy indexing split into parts read on several threads gives what the
// one-thread indexing gives: the same status, notice, instances in the same
// iteration order, type lists, GlobalId index (in its own order), inverse
// answers in their order, what is left to be parsed later, attribute values
// and the log, line for line. The split is forced at every instance start
// the splitter finds, so that cuts fall inside literals, comments and
// instances, and the parts are read by several workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"
#include "parse/document/file_state.h"
#include "parse/document/reader/workers/load_threads.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/parse/document/model_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using text_lines = std::vector<std::string>;
using test::model_file;

// Every case runs in its own process: the thread limit is read once, so it
// is set before the first load.
void one_thread_by_default() {
    ::setenv("KORVANE_THREADS", "1", 1);
    plugin::set_search_paths(
        {test::test_plugin_directory("schema/good").string(),
         (fs::path(KORVANE_TEST_BINARY_DIR) / "test_plugins" / "ifc").string()});
}

// Restores the default split when a case ends, also when it fails.
struct forced_split {
    explicit forced_split(const impl::load_split_override& forced) {
        impl::set_load_split_override(forced);
    }
    ~forced_split() { impl::set_load_split_override({}); }
};

std::string join(const std::vector<int>& values) {
    std::string text;
    for (int value : values) text += " " + std::to_string(value);
    return text;
}

// Everything the lazily opened document answers, in the order it answers:
// what indexing logged and left for later, the instances in iteration
// order, the type lists, the GlobalId index in its own order with what each
// GlobalId finds, the inverse answers of every id, then every attribute
// value, and the log once everything is read.
text_lines render(const std::string& path, const std::vector<std::string>& bypassed) {
    test::stored_log log;
    auto doc = std::make_unique<file>(uninitialized_tag{}, log.get());
    doc->lazy_loading(true);
    for (const std::string& name : bypassed) doc->bypass_type(name);
    doc->initialize(path, filetype::step_physical_file, true);

    text_lines out;
    out.push_back("status " + std::to_string(doc->good().value()));
    out.push_back(std::string("lazy ") + (doc->lazy_loading() ? "yes" : "no"));
    out.push_back("max id " + std::to_string(doc->get_max_id()));
    for (const std::string& line : log.lines()) out.push_back("opened: " + line);
    impl::file_state& state = impl::file_internals::state(*doc);
    impl::in_memory_file_storage* storage = state.in_memory();
    if (storage == nullptr) return out;

    std::string deferred = "bypassed";
    for (std::uint32_t id : storage->bypassed_ids) deferred += " " + std::to_string(id);
    deferred += "; unsettled";
    for (std::uint32_t id : storage->unsettled_ids) deferred += " " + std::to_string(id);
    deferred += "; referring";
    for (const auto& [name, by] : storage->unsettled_references)
        deferred += " " + std::to_string(name) + "<" + std::to_string(by);
    out.push_back(deferred);

    std::vector<unsigned> ids;
    std::string order = "order";
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        const auto element = *it;
        order += " #" + std::to_string(element.first) + "=" + element.second.declaration().name();
        ids.push_back(element.first);
    }
    out.push_back(order);
    out.push_back("types " + test::render_type_lists(*storage));
    for (const auto& entry : storage->by_guid) {
        const std::string global_id(entry.first.begin(), entry.first.end());
        std::string found;
        try {
            found = test::short_name(doc->instance_by_guid(global_id));
        } catch (const std::exception& e) {
            found = e.what();
        }
        out.push_back("guid " + global_id + " " + test::short_name(entry.second) + " " + found);
    }
    std::vector<unsigned> sorted_ids = ids;
    std::sort(sorted_ids.begin(), sorted_ids.end());
    for (unsigned id : sorted_ids) {
        std::string text = "inverses #" + std::to_string(id) + ":";
        try {
            text += test::short_names(doc->instances_by_reference(id));
            text += " at" + join(doc->get_inverse_indices_by_id(id));
        } catch (const std::exception& e) {
            text += std::string(" ") + e.what();
        }
        out.push_back(text);
    }
    for (unsigned id : ids) {
        std::ostringstream text;
        text << "#" << id << " ";
        try {
            doc->instance_by_id(static_cast<int>(id)).to_string(text, true);
        } catch (const std::exception& e) {
            text << "cannot be read: " << e.what();
        }
        out.push_back(text.str());
    }
    for (const std::string& line : log.lines()) out.push_back("read: " + line);
    return out;
}

void expect_split_like_whole(const text_lines& split, const text_lines& whole,
                             const std::string& what) {
    for (std::size_t i = 0; i < std::min(split.size(), whole.size()); ++i) {
        ASSERT_EQ(split[i], whole[i]) << what << ", line " << i;
    }
    ASSERT_EQ(split.size(), whole.size()) << what;
}

// Opens `path` on one thread and split as each of the forced splits says,
// with and without `bypassed`; every answer must match.
void compare_splits(const std::string& path, const std::vector<std::string>& bypassed = {}) {
    const impl::load_split_override splits[] = {
        {true, 1},   // every instance start, one worker beside the caller
        {true, 3},   // every instance start, three workers
        {false, 3},  // a few large parts
        // More threads than filing stages, so that parts are scanned, have
        // their records made and are filed in each stage all at once.
        {true, 7},
        {false, 7},
    };
    for (const std::vector<std::string>& types : {std::vector<std::string>{}, bypassed}) {
        const text_lines whole = render(path, types);
        for (const impl::load_split_override& split : splits) {
            forced_split forced(split);
            expect_split_like_whole(
                render(path, types), whole,
                path + (split.every_instance ? " split at every instance" : " split") + ", " +
                    std::to_string(split.workers) + " workers" +
                    (types.empty() ? "" : ", types bypassed"));
        }
        if (bypassed.empty()) break;
    }
}

std::vector<fs::path> fixtures_under(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".ifc")
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(LazyIndexingThreads, EveryFixtureIndexesAsOnOneThread) {
    one_thread_by_default();
    const std::vector<fs::path> paths = fixtures_under(KORVANE_TEST_DATA_DIR);
    ASSERT_GE(paths.size(), 20u);
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        compare_splits(path.string(), {"IfcProduct", "NoSuchType"});
    }
}

const std::string end_of_file = "ENDSEC;\nEND-ISO-10303-21;\n";

// Files whose bytes hold instance starts that are none: each cut there must
// be seen as false, and what the parts find must be filed as the one scan
// files it.
TEST(LazyIndexingThreads, CutsThatFallInsideLiteralsCommentsAndInstances) {
    one_thread_by_default();
    struct row {
        const char* name;
        std::string text;
    };
    const row rows[] = {
        {"instance starts and semicolons inside a literal",
         model_file("#1=IFCWALL('0abcdefghijklmnopqrstu','a;\n#12=IFCWALL(''x'');\n#13=',$,1.);\n"
                    "#2=IFCCARTESIANPOINT((1.,2.));\n" +
                    end_of_file)},
        {"ENDSEC and the end marker inside a literal",
         model_file("#1=IFCWALL('0abcdefghijklmnopqrstu','x;\nENDSEC;\nEND-ISO-10303-21;\n"
                    "#7=IFCWALL();',$,1.);\n#2=IFCCARTESIANPOINT((1.,2.));\n" +
                    end_of_file)},
        {"instance starts and ENDSEC inside a comment",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n/* ;\n#5=IFCWALL('1abcdefghijklmnopqrstu');\n"
                    "ENDSEC;\n*/\n#2=IFCWALL('0abcdefghijklmnopqrstu',$,#1,1.);\n" +
                    end_of_file)},
        {"a reference at a line start inside an instance",
         model_file("#1=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,\n#2,\n(#3,\n#4));\n"
                    "#2=IFCCARTESIANPOINT((1.,2.));\n#3=IFCCARTESIANPOINT((3.,4.));\n"
                    "#4=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n" +
                    end_of_file)},
        {"repeated names and GlobalIds in different parts",
         model_file("#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n"
                    "#2=IFCWALL('1abcdefghijklmnopqrstu',$,#1,2.);\n"
                    "#3=IFCWALL('0abcdefghijklmnopqrstu',$,#2,3.);\n"
                    "#1=IFCWALL('2abcdefghijklmnopqrstu',$,#3,4.);\n"
                    "#4=IFCWALL('2abcdefghijklmnopqrstu',$,#1,5.);\n"
                    "#2=IFCCARTESIANPOINT((1.,2.));\n"
                    "#5=IFCWALL('1abcdefghijklmnopqrstu',$,#2,6.);\n" +
                    end_of_file)},
        {"repeated GlobalIds between the warnings of literals",
         // No repeated name: each part is filed in two stages, and the
         // GlobalId warnings must still come between the others in order.
         model_file("#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n"
                    "#2=IFCWALL('1abcdefghijklmnopqrstu','caf\xe9',$,2.);\n"
                    "#3=IFCWALL('0abcdefghijklmnopqrstu',$,#1,3.);\n"
                    "#4=IFCWALL('2abcdefghijklmnopqrstu','\\X2\\00e9\\X0\\',$,4.);\n"
                    "#5=IFCNOSUCH(1);\n#6=IFCWALL('1abcdefghijklmnopqrstu','d\xe9j\xe0',$,5.);\n"
                    "#7=IFCWALL('2abcdefghijklmnopqrstu',$,#6,6.);\n" +
                    end_of_file)},
        {"runs of unknown types across cuts",
         model_file("#1=IFCNOSUCH(1);\n#2=IFCNOSUCH(2);\n#3=IFCOTHER();\n#4=IFCNOSUCH(3);\n"
                    "#5=IFCCARTESIANPOINT((1.,2.));\n#6=IFCNOSUCH(4);\n#7=IFCOTHER((1));\n"
                    "#8=IFCLABEL('x');\n#9=IFCLABEL('y');\n#10=IFCCARTESIANPOINT((1.,2.));\n"
                    "#11=IFCOTHER(3);\n" +
                    end_of_file)},
        {"instances passed over between indexed ones",
         model_file(
             "#1=(IFCWALL()IFCPROJECT());\n#2=IFCWALL;\n#3=IFCWALL('0abcdefghijklmnopqrstu',"
             "$,$,1.);\n#4=IFCFOO((1,(2)));\n#5=IFCWALL('1abcdefghijklmnopqrstu',$,#3,1.);\n" +
             end_of_file)},
        {"literals that warn in several parts",
         model_file("#1=IFCWALL('0abcdefghijklmnopqrstu','caf\xe9',$,1.);\n"
                    "#2=IFCWALL('1abcdefghijklmnopqrstu','\\X2\\00e9\\X0\\',$,2.);\n"
                    "#3=IFCWALL('abcdefghijklmnopqrst\xe9',$,$,3.);\n"
                    "#4=IFCWALL('ab''cdefghijklmnopqrstu',$,#3,4.);\n" +
                    end_of_file)},
        {"a semicolon inside a late instance",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n#2=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n"
                    "#3=IFCCARTESIANPOINT((1.;2.));\n#4=IFCCARTESIANPOINT((1.,2.));\n" +
                    end_of_file)},
        {"something else than a semicolon after a late instance",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n#2=IFCCARTESIANPOINT((1.,2.)),\n"
                    "#3=IFCCARTESIANPOINT((1.,2.));\n" +
                    end_of_file)},
        {"an invalid instance name in a late part",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n#2=IFCWALL('0abcdefghijklmnopqrstu',#x,$,1.);"
                    "\n#3=IFCCARTESIANPOINT((1.,2.));\n" +
                    end_of_file)},
        {"data after the closing ENDSEC",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\nENDSEC;\n#2=IFCCARTESIANPOINT((1.,2.));\n" +
                    end_of_file)},
        {"a model cut inside its last instance",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n#2=IFCWALL('0abcdefghijklmnopqrstu',$,")},
        {"a model cut inside a literal",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n#2=IFCWALL('0abcdefghij\n#3=")},
        {"a model cut inside a skipped list",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n#2=IFCNOSUCH((1,\n#3,")},
        {"a model without ENDSEC",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n#2=IFCCARTESIANPOINT((1.,2.));\n")},
        {"a semicolon inside a skipped list",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n#2=IFCNOSUCH((1;\n#3=IFCWALL());\n" +
                    end_of_file)},
    };
    test::temporary_directory folder;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path path = folder.path() / "model.ifc";
        test::write_file(path, r.text);
        compare_splits(path.string(), {"IfcWall"});
    }
}

// A model large enough to be cut into a few large parts, whose literals
// and comments hold lines that look like instance starts, so that some of
// the evenly spaced cuts fall inside them.
TEST(LazyIndexingThreads, EvenlySpacedCutsInALargerModel) {
    one_thread_by_default();
    std::string data;
    for (int id = 1; id <= 12000; ++id) {
        const std::string name = std::to_string(id);
        switch (id % 5) {
            case 0:
                data += "#" + name + "=IFCWALL('" + std::string(22 - name.size(), 'g') + name +
                        "','a;\n#" + name + "=IFCWALL();\n',#" + std::to_string(id / 2 + 1) +
                        ",$,1.);\n";
                break;
            case 1:
                data +=
                    "/* \n#" + name + "=IFCFOO(); */\n#" + name + "=IFCCARTESIANPOINT((1.,2.));\n";
                break;
            case 2:
                data += "#" + name + "=IFCUNITASSIGNMENT((#" + std::to_string(id - 1) + ",\n#" +
                        std::to_string(id / 3 + 1) + "));\n";
                break;
            case 3:
                data += "#" + name + "=IFCNOSUCH(#" + std::to_string(id - 1) + ");\n";
                break;
            default:
                // Every fourth wall repeats a GlobalId of one before it.
                data += "#" + name + "=IFCWALL('" + std::string(22 - 1, 'r') +
                        std::to_string(id % 7) + "',$,#" + std::to_string(id - 2) + ",2.);\n";
                break;
        }
    }
    test::temporary_directory folder;
    const fs::path path = folder.path() / "large.ifc";
    test::write_file(path, model_file(data + end_of_file));
    compare_splits(path.string(), {"IfcWall"});
}

// A model large enough that the id map's last growth takes arrays made on a
// worker while filing goes on, and that the offset table's next pages are
// faulted in on workers: the result is still that of one thread.
TEST(LazyIndexingThreads, TablesGrownWithRoomMadeOnWorkers) {
    one_thread_by_default();
    std::string data;
    for (int id = 1; id <= 100000; ++id) {
        const std::string name = std::to_string(id);
        data += id % 2 == 0
                    ? "#" + name + "=IFCCARTESIANPOINT((1.,2.));\n"
                    : "#" + name + "=IFCUNITASSIGNMENT((#" + std::to_string(id / 2 + 1) + "));\n";
    }
    test::temporary_directory folder;
    const fs::path path = folder.path() / "grown.ifc";
    test::write_file(path, model_file(data + end_of_file));
    const text_lines whole = render(path.string(), {});
    for (const impl::load_split_override split :
         {impl::load_split_override{false, 3}, impl::load_split_override{false, 7}}) {
        forced_split forced(split);
        expect_split_like_whole(render(path.string(), {}), whole,
                                "split, " + std::to_string(split.workers) + " workers");
    }
}

// Which GlobalId entry a repeated name expires depends on when the name is
// filed: a GlobalId met again before the name of the record that had it is
// repeated finds that record still there (a warning), met after it finds
// it gone (none). Both orders, in every part of a model cut into a few large
// parts and at every instance, must end as on one thread.
TEST(LazyIndexingThreads, RepeatedNamesBeforeAndAfterRepeatedGlobalIds) {
    one_thread_by_default();
    const auto global_id = [](int id) {
        const std::string name = std::to_string(id);
        return "'" + std::string(22 - name.size(), 'w') + name + "'";
    };
    const auto wall = [](int id, const std::string& key) {
        return "#" + std::to_string(id) + "=IFCWALL(" + key + ",$,$,1.);\n";
    };
    std::string data;
    for (int id = 1; id <= 9000; ++id) {
        if (id % 3 != 0) {
            data += "#" + std::to_string(id) + "=IFCCARTESIANPOINT((1.,2.));\n";
            continue;
        }
        data += wall(id, global_id(id));
        if (id % 150 == 0) {
            // The GlobalId of an earlier wall again, then that wall's name.
            data += wall(id + 100000, global_id(id - 48));
            data += "#" + std::to_string(id - 48) + "=IFCCARTESIANPOINT((3.,4.));\n";
        } else if (id % 150 == 75) {
            // An earlier wall's name again, then its GlobalId.
            data += "#" + std::to_string(id - 48) + "=IFCCARTESIANPOINT((3.,4.));\n";
            data += wall(id + 100000, global_id(id - 48));
        }
    }
    test::temporary_directory folder;
    const fs::path path = folder.path() / "repeated.ifc";
    test::write_file(path, model_file(data + end_of_file));
    compare_splits(path.string(), {"IfcWall"});
}

}  // namespace
