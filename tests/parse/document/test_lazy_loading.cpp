// Lazy loading: a lazily indexed document answers as the same file read in
// full, instances are parsed on first access, and whatever indexing cannot
// take exactly makes it give up with its notice and read the file in full.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/file_state.h"
#include "parse/document/reader/lazy/lazy_extent_scan.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/parse/document/model_text.h"
#include "tests/parse/document/plugin_paths.h"
#include "tests/parse/document/storage_snapshot.h"
#include "tests/support/error_text.h"
#include "tests/support/shared_data.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using text_lines = std::vector<std::string>;

using test::model_file;
using test::use_test_and_ifc_plugins;

std::unique_ptr<file> open_document(const std::string& path, bool lazy, logger& log,
                                    const std::vector<std::string>& bypassed = {}) {
    auto doc = std::make_unique<file>(uninitialized_tag{}, log);
    doc->lazy_loading(lazy);
    for (const auto& name : bypassed) doc->bypass_type(name);
    doc->initialize(path, filetype::step_physical_file, true);
    return doc;
}

// The references to `id` as "#referrer.attribute", sorted: the order of the
// answers depends on when each record was made (a lazily indexed instance
// may file its references when it is parsed), so it is not compared.
std::string sorted_references_to(const file& doc, unsigned id) {
    const std::vector<express::base> referrers = doc.instances_by_reference(id);
    const std::vector<int> positions = doc.get_inverse_indices_by_id(id);
    EXPECT_EQ(referrers.size(), positions.size()) << id;
    std::vector<std::pair<unsigned, int>> pairs;
    for (std::size_t k = 0; k < std::min(referrers.size(), positions.size()); ++k)
        pairs.emplace_back(referrers[k].id(), positions[k]);
    std::sort(pairs.begin(), pairs.end());
    std::string text;
    for (const auto& [referrer, position] : pairs) {
        if (!text.empty()) text += " ";
        text += "#" + std::to_string(referrer) + "." + std::to_string(position);
    }
    return text;
}

// Everything a document answers, one line per fact: status, schema, largest
// id, every instance in iteration order with its values (or the error that
// reading it gives), each type list, the GlobalId index and the inverse
// records of every id.
text_lines render(file& doc) {
    text_lines out;
    impl::file_state& state = impl::file_internals::state(doc);
    out.push_back("status " + std::to_string(doc.good().value()));
    out.push_back(std::string("schema ") + (state.schema != nullptr ? state.schema->name() : "-"));
    out.push_back("max id " + std::to_string(doc.get_max_id()));
    impl::in_memory_file_storage* storage = state.in_memory();
    if (storage == nullptr) {
        out.push_back("no storage");
        return out;
    }
    std::vector<unsigned> ids;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const auto element = *it;
        std::ostringstream text;
        text << "#" << element.first << " " << element.second.declaration().name() << " ";
        try {
            element.second.to_string(text, true);
        } catch (const std::exception& e) {
            text << "cannot be read: " << e.what();
        }
        out.push_back(text.str());
        ids.push_back(element.first);
    }
    out.push_back("types " + test::render_type_lists(*storage));
    std::map<std::string, std::string> guids;
    for (const auto& entry : storage->by_guid) {
        guids[std::string(entry.first.begin(), entry.first.end())] = test::short_name(entry.second);
    }
    for (const auto& entry : guids) out.push_back("guid " + entry.first + " " + entry.second);
    std::sort(ids.begin(), ids.end());
    for (unsigned id : ids) {
        const std::string inverses = sorted_references_to(doc, id);
        if (!inverses.empty()) out.push_back("inverses #" + std::to_string(id) + ": " + inverses);
    }
    return out;
}

// Compares line by line, so that a difference in a large model shows where.
void expect_same(const text_lines& lazy, const text_lines& full, const std::string& what) {
    ASSERT_EQ(lazy.size(), full.size()) << what;
    for (std::size_t i = 0; i < lazy.size(); ++i) {
        ASSERT_EQ(lazy[i], full[i]) << what << ", line " << i;
    }
}

text_lines sorted(text_lines l) {
    std::sort(l.begin(), l.end());
    return l;
}

// "#id" of the instance a GlobalId finds, or the error of the look-up.
std::string holder_of(const file& doc, const std::string& global_id) {
    std::string found;
    const std::string error =
        test::error_of([&] { found = "#" + std::to_string(doc.instance_by_guid(global_id).id()); });
    return found.empty() ? error : found;
}

// A line's count in a log.
std::size_t count_of(const text_lines& log, const std::string& line) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
}

// Opens `path` in full and lazily, with the types `bypassed`. The lazy
// document must answer the same (status, instances and values, indexes,
// inverse references) and, once every instance has been read, have logged
// the same lines (in another order: values are read, and their problems
// logged, at first access), each as often as a full load logs it: the
// header's diagnostics, what literals say (once, not again when the
// instance is read), the instances passed over, and what building and
// resolving values says. Each line of `once` must be logged exactly once,
// and each GlobalId of `global_ids` must find the instance of that id in
// both documents (the lazy index is keyed by the decoded text, as a full
// load's).
// The one status the two may differ in: a value the lazy scan cannot judge
// without parsing (a malformed token) stops a full read (status 4), while
// the lazy opening succeeds and reading that instance throws; the models
// are then not compared.
// Returns whether the lazy opening indexed the file (rather than giving it
// to the full read) and was compared.
bool compare_lazy_with_full(const std::string& path, const std::vector<std::string>& bypassed = {},
                            const text_lines& once = {},
                            const std::vector<std::pair<std::string, unsigned>>& global_ids = {}) {
    SCOPED_TRACE(path);
    test::stored_log full_log;
    auto full = open_document(path, false, full_log.get(), bypassed);
    test::stored_log lazy_log;
    auto lazy = open_document(path, true, lazy_log.get(), bypassed);
    const int full_status = full->good().value();
    const int lazy_status = lazy->good().value();
    if (full_status == 4 && lazy_status == 0 && lazy->lazy_loading()) return false;
    EXPECT_EQ(lazy_status, full_status);
    const text_lines full_model = render(*full);
    const text_lines lazy_model = render(*lazy);
    expect_same(lazy_model, full_model, path);
    text_lines lazy_lines = lazy_log.lines();
    if (!lazy->lazy_loading()) {
        // Indexing gave up: its notice (none for a file without schema or
        // without content), then what the full read logs.
        const auto notice = std::find_if(lazy_lines.begin(), lazy_lines.end(), [](const auto& l) {
            return l.rfind("notice: Lazy loading not possible (", 0) == 0;
        });
        if (notice != lazy_lines.end()) lazy_lines.erase(notice);
    }
    const text_lines full_lines = full_log.lines();
    EXPECT_EQ(sorted(lazy_lines), sorted(full_lines));
    for (const std::string& line : once) {
        EXPECT_EQ(count_of(full_lines, line), 1u) << line;
        EXPECT_EQ(count_of(lazy_lines, line), 1u) << line;
    }
    for (const auto& [global_id, id] : global_ids) {
        const std::string expected = "#" + std::to_string(id);
        EXPECT_EQ(holder_of(*full, global_id), expected) << global_id;
        EXPECT_EQ(holder_of(*lazy, global_id), expected) << global_id;
    }
    return lazy->lazy_loading();
}

std::vector<fs::path> files_under(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == extension) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(LazyLoading, EveryHandWrittenFileAnswersAsWhenReadInFull) {
    use_test_and_ifc_plugins();
    std::size_t indexed = 0;
    for (const fs::path& path : files_under(KORVANE_TEST_DATA_DIR, ".ifc")) {
        if (compare_lazy_with_full(path.string())) ++indexed;
        compare_lazy_with_full(path.string(), {"IfcProduct", "NoSuchType"});
    }
    // Most fixtures index lazily, so the comparison is not of two full reads.
    EXPECT_GT(indexed, 10u);
}

// The schema FILE_SCHEMA names, read from the text of the header.
std::string schema_named_in(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t at = head.find("FILE_SCHEMA");
    const std::size_t open = head.find('\'', at);
    const std::size_t close = head.find('\'', open + 1);
    if (at == std::string::npos || open == std::string::npos || close == std::string::npos)
        return std::string();
    return head.substr(open + 1, close - open - 1);
}

TEST(LazyLoading, EverySharedIfcFileAnswersAsWhenReadInFull) {
    use_test_and_ifc_plugins();
    test::temporary_directory folder;
    std::vector<fs::path> paths = files_under(KORVANE_SHARED_DATA_DIR, ".ifc");
    for (const fs::path& packed : files_under(KORVANE_SHARED_DATA_DIR, ".gz"))
        paths.push_back(test::readable_shared_file(packed.filename().string(), folder.path()));
    ASSERT_GE(paths.size(), 5u);
    std::vector<std::string> skipped;
    for (const fs::path& path : paths) {
        const std::string schema = schema_named_in(path);
        if (!test::has_ifc_schema_plugin(schema)) {
            skipped.push_back(path.filename().string() + " (" + schema + ")");
            continue;
        }
        compare_lazy_with_full(path.string());
    }
    if (!skipped.empty())
        GTEST_SKIP() << "no schema plugin built for " << ::testing::PrintToString(skipped);
}

// References are gathered by ranges of the name they refer to before they
// are sorted: names at the edges of the ranges, and names far past them,
// which share the last range, must answer as a full read does.
TEST(LazyLoading, ReferencesToNamesAtRangeEdgesAndFarPastThemAnswerAsWhenReadInFull) {
    use_test_and_ifc_plugins();
    const std::vector<std::uint64_t> names = {
        1, 4095, 4096, 4097, 65536, 67104767, 67104768, 67104769, 99999999, 2147483646, 2000000000};
    std::string data;
    for (const std::uint64_t name : names)
        data += "#" + std::to_string(name) + "=IFCCARTESIANPOINT((1.,2.));\n";
    std::string all;
    for (const std::uint64_t name : names) {
        if (!all.empty()) all += ",";
        all += "#" + std::to_string(name);
    }
    // Every name referred to from lists and single references, in both
    // orders, and a name nothing defines past the last range.
    data += "#5=IFCUNITASSIGNMENT((" + all + "));\n";
    data += "#6=IFCUNITASSIGNMENT((#2000000000,#67104768,#4096,#1,#2000000001));\n";
    for (std::size_t k = 0; k < names.size(); ++k) {
        data += "#" + std::to_string(7 + k) + "=IFCWALL('" + std::string(21, 'e') +
                static_cast<char>('a' + k) + "',$,#" + std::to_string(names[k]) + ",1.);\n";
    }
    test::temporary_directory folder;
    const fs::path path = folder.path() / "names.ifc";
    test::write_file(path, model_file(data + "ENDSEC;\nEND-ISO-10303-21;\n"));
    EXPECT_TRUE(compare_lazy_with_full(path.string()));
}

// Files whose loading logs problems, each opened in full and lazily: the
// same answers and, once every instance is read, the same log lines, each
// as often as a full load logs it: a lazy opening logs the header's
// diagnostics as a full load does, each data literal's warnings once (when
// it is scanned, not again when the instance is read), and both log each
// header literal's warnings once. `once`
// names lines that must be logged exactly once, `global_ids` GlobalIds that
// must find the instance of that id. Each file is also compared with its
// walls bypassed.
TEST(LazyLoading, FilesWhoseLoadLogsProblemsAnswerAndLogAsWhenReadInFull) {
    use_test_and_ifc_plugins();
    struct row {
        const char* name;
        std::string text;
        text_lines once;
        std::vector<std::pair<std::string, unsigned>> global_ids;
    };
    const std::string end = "ENDSEC;\nEND-ISO-10303-21;\n";
    const row rows[] = {
        {"references to missing names",
         model_file("#1=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#99,(#98,#1));\n" + end),
         {},
         {}},
        {"an enumeration literal the type lacks",
         model_file("#1=IFCSIUNIT(*,.NOSUCHUNIT.,$,.METRE.);\n" + end),
         {},
         {}},
        {"a list of mixed kinds",
         model_file("#1=IFCCARTESIANPOINT((1.,'a',#1));\n#2=IFCUNITASSIGNMENT((#1,1));\n" + end),
         {},
         {}},
        {"too many and too few values",
         model_file("#1=IFCCARTESIANPOINT((1.,2.),3.);\n#2=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA');\n" +
                    end),
         {},
         {}},
        {"an unknown type",
         model_file("#1=IFCNOSUCHTYPE(1);\n#2=IFCCARTESIANPOINT((1.,2.));\n" + end),
         {},
         {}},
        {"a repeated name and a repeated GlobalId",
         model_file("#1=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA',$,$,$);\n"
                    "#2=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA',$,$,$);\n"
                    "#2=IFCCARTESIANPOINT((1.,2.));\n" +
                    end),
         {},
         {}},
        {"a header entity with too many values",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n" + end, "(''),'2;1','extra'"),
         {"warning VAL015: Expected 2 attribute values, found 3 for header entity "
          "file_description"},
         {}},
        {"a header literal with a byte that is no UTF-8",
         model_file("#1=IFCCARTESIANPOINT((1.,2.));\n" + end,
                    "('a\xE9"
                    "b'),'2;1'"),
         {"warning SYN003: Invalid UTF-8 byte 0xE9 at offset 42 read as ISO 8859-1"},
         {}},
        {"a data literal with a byte that is no UTF-8",
         model_file("#1=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','w\xE9',$,$);\n" + end),
         {"warning SYN003: Invalid UTF-8 byte 0xE9 at offset 178 read as ISO 8859-1"},
         {{"2O2Fr$t4X7Zf8NOew3FLOA", 1}}},
        {"header diagnostics",
         model_file("#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n" + end,
                    "('a\\X\\e9'),'2;1','extra'"),
         {"warning SYN002: Lowercase hexadecimal character 'e' found at offset 45. It is "
          "recommended to use uppercase for hexadecimal.",
          "warning VAL015: Expected 2 attribute values, found 3 for header entity "
          "file_description"},
         {}},
        {"data literals",
         model_file("#1=IFCWALL('0abcdefghijklmnopqrstu','caf\xe9',$,1.);\n"
                    "#2=IFCWALL('1abcdefghijklmnopqrstu','\\X2\\00e9\\X0\\',$,2.);\n"
                    "#3=IFCWALL('2abcdefghijklmnopqrstu','\\X2\\00E\\X0\\',$,3.);\n" +
                    end),
         {},
         {{"0abcdefghijklmnopqrstu", 1}, {"2abcdefghijklmnopqrstu", 3}}},
        {"instances passed over",
         model_file("#1=IFCFOO();\n#2=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n#3=IFCFOO((1));\n"
                    "#4=IFCLABEL('x');\n#5=(IFCWALL()IFCPROJECT());\n#6=IFCWALL;\n" +
                    end),
         {"warning: 3 instances of unknown types skipped"},
         {}},
        {"values and references",
         model_file("#1=IFCWALL('0abcdefghijklmnopqrstu',$,#9,1.,2.);\n"
                    "#2=IFCSIUNIT(*,.NOUNIT.,$,.METRE.);\n"
                    "#3=IFCPROJECT('1abcdefghijklmnopqrstu',$,#8);\n" +
                    end),
         {},
         {}},
        {"GlobalIds read as a full load reads them",
         // 21 bytes, 22 characters once the Latin-1 byte is read.
         model_file("#1=IFCWALL('abcdefghijklmnopqrst\xe9',$,$,1.);\n"
                    "#2=IFCWALL('\\X2\\00E9\\X0\\bcdefghijklmnopqrstu',$,$,2.);\n"
                    "#3=IFCWALL('ab''cdefghijklmnopqrstu',$,$,3.);\n"
                    "#4=IFCWALL($,$,$,4.);\n#5=IFCWALL(12,$,$,5.);\n" +
                    end),
         {},
         {{"abcdefghijklmnopqrst\xc3\xa9", 1},
          {"\xc3\xa9"
           "bcdefghijklmnopqrstu",
           2},
          {"ab'cdefghijklmnopqrstu", 3}}},
        {"repeated names and GlobalIds",
         model_file("#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n"
                    "#2=IFCWALL('0abcdefghijklmnopqrstu',$,$,2.);\n"
                    "#2=IFCWALL('3abcdefghijklmnopqrstu',$,$,3.);\n" +
                    end),
         {"warning: Overwriting instance with name #2",
          "warning: Instance encountered with non-unique GlobalId 0abcdefghijklmnopqrstu"},
         {{"3abcdefghijklmnopqrstu", 2}}},
        {"a model cut at an instance boundary",
         model_file("#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n"),
         {},
         {}},
    };
    test::temporary_directory folder;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path path = folder.path() / "model.ifc";
        test::write_file(path, r.text);
        EXPECT_TRUE(compare_lazy_with_full(path.string(), {}, r.once, r.global_ids));
        compare_lazy_with_full(path.string(), {"IfcWall"});
    }
}

const std::string sample_data =
    "#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','Project',#2);\n"
    "#2=IFCUNITASSIGNMENT((#3));\n"
    "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
    "#10=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOH','Wall one',#20,2.5);\n"
    "#20=IFCCARTESIANPOINT((0.,0.,0.));\n"
    "#30=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#1,(#10));\n";

TEST(LazyLoading, FirstAccessParsesOnlyThatInstanceAndResolvesToIndexedRecords) {
    use_test_and_ifc_plugins();
    test::temporary_directory folder;
    const fs::path path = folder.path() / "model.ifc";
    test::write_file(path, model_file(sample_data + "ENDSEC;\nEND-ISO-10303-21;\n"));
    test::stored_log log;
    auto doc = open_document(path.string(), true, log.get());
    ASSERT_TRUE(doc->good());
    ASSERT_TRUE(doc->lazy_loading());
    impl::in_memory_file_storage& storage = *impl::file_internals::state(*doc).in_memory();
    const auto parsed = [&](unsigned id) {
        return storage.by_id.find(id)->get()->attributes() != nullptr;
    };
    for (unsigned id : {1u, 2u, 3u, 10u, 20u, 30u}) EXPECT_FALSE(parsed(id)) << id;

    const express::base wall = doc->instance_by_id(10);
    const express::base placement = wall.get_attribute_value(2);
    EXPECT_EQ(placement, doc->instance_by_id(20));
    EXPECT_TRUE(parsed(10));
    for (unsigned id : {1u, 2u, 3u, 20u, 30u}) EXPECT_FALSE(parsed(id)) << id;

    // Inverses come from the index, without parsing the referring instance.
    const auto decomposed =
        doc->instance_by_id(1).as<express::entity>().get_inverse("IsDecomposedBy");
    ASSERT_EQ(decomposed.size(), 1u);
    EXPECT_EQ(decomposed[0], doc->instance_by_id(30));
    EXPECT_FALSE(parsed(30));
    EXPECT_EQ(log.lines(), text_lines{});
}

struct fallback_case {
    const char* name;
    std::string data;
    // The notice's reason, and a text that its offset is the position of
    // (the position after it when `after` is set).
    const char* reason;
    const char* at;
    bool after;
};

TEST(LazyLoading, EachReasonToGiveUpLogsItsNoticeAndTheFullReadFollows) {
    use_test_and_ifc_plugins();
    const fallback_case cases[] = {
        {"comma after the list", "#1=IFCPROJECT('a',$,$),;\n#2=IFCSIUNIT(*,$,$,$);\nENDSEC;\n",
         "expected ; after )", ",;\n#2", false},
        {"token after the list", "#1=IFCPROJECT('a',$,$) 5;\nENDSEC;\n", "expected ; after )", "5;",
         false},
        {"semicolon inside", "#1=IFCPROJECT('a';\n#2=IFCSIUNIT(*,$,$,$);\nENDSEC;\n",
         "; inside an instance", ";\n#2", false},
        {"cut inside an instance", "#1=IFCPROJECT('a',$,$);\n#2=IFCSIUNIT(*,$,",
         "file ends inside an instance", "IFCSIUNIT(", true},
        {"cut inside a literal", "#1=IFCPROJECT('a',$,$);\n#2=IFCPROJECT('abc",
         "file ends inside an instance", "#2=IFCPROJECT(", true},
        {"cut inside a list passed over", "#1=IFCNOSUCHTYPE('a',(1,2",
         "file ends inside an instance", "IFCNOSUCHTYPE(", true},
        {"semicolon inside a list passed over", "#1=IFCNOSUCHTYPE('a';\nENDSEC;\n", "invalid token",
         "';", true},
        {"invalid reference", "#1=IFCPROJECT('a',$,#x);\nENDSEC;\n", "invalid token", "#x", true},
        {"instances after an ENDSEC",
         "#1=IFCPROJECT('a',$,$);\nENDSEC;\n#2=IFCSIUNIT(*,$,$,$);\nENDSEC;\n", "data after ENDSEC",
         "#2=IFCSIUNIT", false},
    };
    for (const fallback_case& c : cases) {
        test::temporary_directory folder;
        const fs::path path = folder.path() / "model.ifc";
        const std::string text = model_file(c.data);
        test::write_file(path, text);

        test::stored_log full_log;
        auto full = open_document(path.string(), false, full_log.get());
        test::stored_log lazy_log;
        auto lazy = open_document(path.string(), true, lazy_log.get());
        EXPECT_FALSE(lazy->lazy_loading()) << c.name;

        std::size_t offset = text.find(c.at);
        ASSERT_NE(offset, std::string::npos) << c.name;
        if (c.after) offset += std::string(c.at).size();
        const std::string notice = "notice: Lazy loading not possible (" + std::string(c.reason) +
                                   " at offset " + std::to_string(offset) +
                                   "), parsing the file in full";
        // What the scan logged before it gave up (type names it could not
        // find), then the notice, then exactly what a full read logs.
        const text_lines logged = lazy_log.lines();
        const auto at_notice = std::find(logged.begin(), logged.end(), notice);
        ASSERT_NE(at_notice, logged.end()) << c.name << ": " << ::testing::PrintToString(logged);
        const text_lines full_lines = full_log.lines();
        EXPECT_EQ(text_lines(at_notice + 1, logged.end()), full_lines) << c.name;
        for (auto it = logged.begin(); it != at_notice; ++it) {
            EXPECT_NE(std::find(full_lines.begin(), full_lines.end(), *it), full_lines.end())
                << c.name << ": " << *it;
        }
        expect_same(render(*lazy), render(*full), c.name);
    }
}

// No lazy-loading notice: only what a full load says of an empty file (the
// decision that opening failures say what failed).
TEST(LazyLoading, EmptyFileFailsWithoutNotice) {
    use_test_and_ifc_plugins();
    test::temporary_directory folder;
    const fs::path path = folder.path() / "empty.ifc";
    test::write_file(path, "");
    test::stored_log log;
    auto doc = open_document(path.string(), true, log.get());
    EXPECT_EQ(doc->good().value(), 1);
    EXPECT_EQ(log.lines(), text_lines{"error SYS404: Empty input: " + path.string()});
}

TEST(LazyLoading, RepeatedNameGivesTheLastDefinitionLazilyAndInFull) {
    use_test_and_ifc_plugins();
    test::temporary_directory folder;
    const fs::path path = folder.path() / "repeated.ifc";
    test::write_file(path, model_file("#5=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOH','first',$,1.);\n"
                                      "#6=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#5,(#5));\n"
                                      "#5=IFCCARTESIANPOINT((1.,2.,3.));\n"
                                      "#7=IFCWALL('3O2Fr$t4X7Zf8NOew3FLOH','second',$,2.);\n"
                                      "ENDSEC;\nEND-ISO-10303-21;\n"));
    for (bool lazy : {true, false}) {
        test::stored_log log;
        auto doc = open_document(path.string(), lazy, log.get());
        ASSERT_TRUE(doc->good()) << lazy;
        EXPECT_EQ(doc->lazy_loading(), lazy);
        const express::base five = doc->instance_by_id(5);
        EXPECT_EQ(five.declaration().name(), "IfcCartesianPoint") << lazy;
        std::ostringstream text;
        five.to_string(text, true);
        EXPECT_EQ(text.str(), "#5=IFCCARTESIANPOINT((1.,2.,3.))") << lazy;
        impl::in_memory_file_storage& storage = *impl::file_internals::state(*doc).in_memory();
        EXPECT_EQ(test::render_type_lists(storage),
                  "IfcCartesianPoint: #5; IfcRelAggregates: #6; IfcWall: #7")
            << lazy;
        // The first definition's GlobalId left with it.
        EXPECT_EQ(storage.by_guid.size(), 2u) << lazy;
        EXPECT_EQ(log.lines(), text_lines{"warning: Overwriting instance with name #5"}) << lazy;
    }
}

// Names and GlobalIds repeated many times, near and far apart: the lazy
// index ends as a full load does (last definition of a name wins; a
// GlobalId names the last instance that carried it, unless that instance
// was itself redefined; the same warnings). The first lines are the cases
// that matter, the rest is a seeded mix in bulk.
TEST(LazyLoading, ManyRepeatedNamesAndGlobalIdsEndAsAFullLoad) {
    use_test_and_ifc_plugins();
    const auto guid = [](unsigned n) {
        std::string text = "0000000000000000000000";
        for (std::size_t i = text.size(); n != 0; n /= 10)
            text[--i] = static_cast<char>('0' + n % 10);
        return text;
    };
    const auto wall = [&](unsigned id, unsigned global_id) {
        return "#" + std::to_string(id) + "=IFCWALL('" + guid(global_id) + "','w" +
               std::to_string(id) + "',$,1.);\n";
    };
    const auto point = [](unsigned id) {
        return "#" + std::to_string(id) + "=IFCCARTESIANPOINT((" + std::to_string(id) + ".,0.));\n";
    };
    // A GlobalId whose holder was redefined is free again, with no warning
    // for the next instance that carries it.
    std::string data = wall(1, 1) + point(1) + wall(2, 1);
    // Redefining an instance whose GlobalId another instance took since
    // leaves that entry alone.
    data += wall(3, 2) + wall(4, 2) + wall(3, 3);
    // Redefining the last holder empties the entry, though an earlier
    // holder is still there.
    data += wall(5, 4) + wall(6, 4) + point(6);
    // The same name and GlobalId twice.
    data += wall(7, 5) + wall(7, 5);

    std::mt19937 random(18);
    const unsigned count = 6000;
    std::uniform_int_distribution<unsigned> name(10, 10 + count / 3);
    std::uniform_int_distribution<unsigned> global_id(10, 10 + count / 4);
    std::uniform_int_distribution<int> kind(0, 4);
    std::uniform_int_distribution<unsigned> early(1, 7);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned id = name(random);
        switch (kind(random)) {
            case 0:
                data += point(id);
                break;
            case 1:
                data += "#" + std::to_string(id) + "=IFCRELAGGREGATES('" + guid(global_id(random)) +
                        "',$,#" + std::to_string(early(random)) + ",(#" +
                        std::to_string(early(random)) + "));\n";
                break;
            default:
                data += wall(id, global_id(random));
        }
    }
    // The repeated names are referenced from far behind their definitions.
    data += "#100000=IFCRELAGGREGATES('" + guid(999999) + "',$,#1,(#3,#6,#7));\n";

    test::temporary_directory folder;
    const fs::path path = folder.path() / "repeated_many.ifc";
    test::write_file(path, model_file(data + "ENDSEC;\nEND-ISO-10303-21;\n"));
    compare_lazy_with_full(path.string());

    test::stored_log log;
    auto doc = open_document(path.string(), true, log.get());
    ASSERT_TRUE(doc->lazy_loading());
    const auto holder = [&](unsigned number) {
        return test::short_name(doc->instance_by_guid(guid(number)));
    };
    EXPECT_EQ(holder(1), "#2");
    EXPECT_EQ(holder(2), "#4");
    EXPECT_EQ(holder(3), "#3");
    EXPECT_EQ(test::error_of([&] { doc->instance_by_guid(guid(4)); }),
              "Instance with GlobalId '" + guid(4) + "' not found");
    EXPECT_EQ(holder(5), "#7");
    const text_lines records = log.lines();
    const auto warnings_of = [&](const std::string& text) {
        return std::count(records.begin(), records.end(), "warning: " + text);
    };
    EXPECT_EQ(warnings_of("Instance encountered with non-unique GlobalId " + guid(1)), 0);
    EXPECT_EQ(warnings_of("Instance encountered with non-unique GlobalId " + guid(2)), 1);
    EXPECT_EQ(warnings_of("Instance encountered with non-unique GlobalId " + guid(4)), 1);
    EXPECT_EQ(warnings_of("Instance encountered with non-unique GlobalId " + guid(5)), 1);
    EXPECT_EQ(warnings_of("Overwriting instance with name #7"), 1);
}

// Reduced from two fuzz findings where lazy and full opening disagreed. In
// both the only cause is an ENDSEC between instances of the data section:
// the lazy scan runs over the whole data section at once and ends at the
// first ENDSEC after an instance, while a full load starts a fresh scan for
// every instance and passes over one ENDSEC met before the next instance
// name. The repeated name and the references to missing names play no
// part: without that ENDSEC both openings give the same model.
// A full load passes over a stray ENDSEC (and a DATA after it) and reads the
// instances that follow; lazy indexing, which stops at an ENDSEC, gives the
// file to the full read whenever anything but the end of the file follows.
TEST(LazyLoading, DataAfterTheClosingEndsecGivesTheFileToTheFullRead) {
    use_test_and_ifc_plugins();
    struct reduced_case {
        const char* name;
        const char* before;  // the instances before the stray ENDSEC
        const char* after;   // the text after it
        text_lines ids;
    };
    const reduced_case cases[] = {
        {"repeated name in a second data section",
         "#5=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','first',$,$);\n",
         "DATA;\n#5=IFCPROJECT('2O2Fr$t4X7Zf8NOew3FLOC','second',$);\n",
         {"#5 IfcProject"}},
        {"header record and missing references after the ENDSEC",
         "#5=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','wall',$,$);\n"
         "FILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));\n",
         "#9=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#5,(#6,#7));\n",
         {"#5 IfcWall", "#9 IfcRelAggregates"}},
    };
    const auto ids_of = [](const file& doc) {
        text_lines ids;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const auto element = *it;
            ids.push_back("#" + std::to_string(element.first) + " " +
                          element.second.declaration().name());
        }
        return sorted(ids);
    };
    test::temporary_directory folder;
    for (const reduced_case& c : cases) {
        const std::string tail = std::string(c.after) + "ENDSEC;\nEND-ISO-10303-21;\n";
        const fs::path stray = folder.path() / "stray.ifc";
        const std::string text = model_file(std::string(c.before) + "ENDSEC;\n" + tail);
        test::write_file(stray, text);
        test::stored_log lazy_log;
        test::stored_log full_log;
        auto lazy = open_document(stray.string(), true, lazy_log.get());
        auto full = open_document(stray.string(), false, full_log.get());
        ASSERT_TRUE(lazy->good()) << c.name;
        ASSERT_TRUE(full->good()) << c.name;
        EXPECT_FALSE(lazy->lazy_loading()) << c.name;
        EXPECT_EQ(ids_of(*lazy), c.ids) << c.name;
        EXPECT_EQ(ids_of(*full), c.ids) << c.name;
        expect_same(render(*lazy), render(*full), c.name);
        // The first byte after the stray "ENDSEC;" and the line break.
        const std::size_t offset = text.find(c.after, text.find(c.before) + 1);
        const std::string notice = "Lazy loading not possible (data after ENDSEC at offset " +
                                   std::to_string(offset) + "), parsing the file in full";
        const text_lines records = lazy_log.lines();
        EXPECT_NE(
            std::find_if(records.begin(), records.end(),
                         [&](const std::string& r) { return r.find(notice) != std::string::npos; }),
            records.end())
            << c.name;

        // The same text without that ENDSEC: both read everything, alike.
        const fs::path joined = folder.path() / "joined.ifc";
        std::string after = c.after;
        if (after.rfind("DATA;\n", 0) == 0) after.erase(0, 6);
        test::write_file(
            joined, model_file(std::string(c.before) + after + "ENDSEC;\nEND-ISO-10303-21;\n"));
        test::stored_log joined_lazy_log;
        test::stored_log joined_full_log;
        auto joined_lazy = open_document(joined.string(), true, joined_lazy_log.get());
        auto joined_full = open_document(joined.string(), false, joined_full_log.get());
        EXPECT_TRUE(joined_lazy->lazy_loading()) << c.name;
        expect_same(render(*joined_lazy), render(*joined_full), c.name);
        EXPECT_EQ(sorted(joined_lazy_log.lines()), sorted(joined_full_log.lines())) << c.name;
    }
}

// Only blanks, comments and the end marker may follow the closing ENDSEC of
// a lazily indexed file; anything else sends it to the full read.
TEST(LazyLoading, WhatFollowsTheClosingEndsecDecidesWhetherTheFileStaysLazy) {
    use_test_and_ifc_plugins();
    struct tail_case {
        const char* tail;
        bool lazy;
    };
    const tail_case cases[] = {
        {"ENDSEC;\nEND-ISO-10303-21;\n", true},
        {"ENDSEC;END-ISO-10303-21;", true},
        {"ENDSEC /* a */ ;\n/* b */ END-ISO-10303-21 ;\n/* c */\n", true},
        {"ENDSEC;\n", true},
        {"ENDSEC;\nEND-ISO-10303-21;\n#40=IFCCARTESIANPOINT((1.,0.,0.));\n", false},
        {"ENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n", false},
        {"ENDSEC;\nEND-ISO-10303-21;\n/", false},
    };
    test::temporary_directory folder;
    for (const tail_case& c : cases) {
        const fs::path path = folder.path() / "model.ifc";
        test::write_file(path, model_file(sample_data + c.tail));
        test::stored_log log;
        auto doc = open_document(path.string(), true, log.get());
        EXPECT_EQ(doc->lazy_loading(), c.lazy) << c.tail << ::testing::PrintToString(log.lines());
        if (c.lazy) {
            EXPECT_EQ(log.lines(), text_lines{}) << c.tail;
        }
        test::stored_log full_log;
        auto full = open_document(path.string(), false, full_log.get());
        EXPECT_EQ(doc->good().value(), full->good().value()) << c.tail;
        expect_same(render(*doc), render(*full), c.tail);
    }
}

test::storage_snapshot state_of(const impl::in_memory_file_storage& storage,
                                const test::stored_log& log) {
    return test::snapshot_of(storage, log);
}

// Every query of the document, for every id up to the largest plus one.
void ask_everything(const file& doc) {
    for (unsigned id = 0; id <= doc.get_max_id() + 1; ++id) {
        test::error_of([&] { doc.instance_by_id(static_cast<int>(id)); });
        test::error_of([&] { doc.instances_by_reference(id); });
        test::error_of([&] { doc.get_inverse_indices_by_id(id); });
        test::error_of([&] { doc.get_inverse(id, nullptr, -1); });
        test::error_of(
            [&] { doc.get_inverse(id, doc.schema().declaration_by_name("IfcRoot"), 2); });
        test::error_of([&] { doc.get_total_inverses(id); });
        test::error_of(
            [&] { doc.all_referencing_instances(id, [](std::uint32_t) { return true; }); });
    }
    for (const entity* type : doc.schema().entities()) doc.instances_by_type(type);
    test::error_of([&] { doc.instance_by_guid("2O2Fr$t4X7Zf8NOew3FLOA"); });
}

// Once every instance of a lazily opened document has been read, no query
// changes the document any more: the inverse index holds what it will hold,
// so several threads may ask at once. Before that, a query about an
// instance may first parse instances that refer to it (their references
// were left to be filed when parsed).
TEST(LazyLoading, OnceEveryInstanceIsReadQueriesChangeNothing) {
    use_test_and_ifc_plugins();
    const std::string data =
        // Unsettled: a list of mixed kinds, a surplus typed value, a
        // repeated name; settled: plain references, one to a missing name.
        "#1=IFCCARTESIANPOINT((1.,2.));\n"
        "#2=IFCUNITASSIGNMENT((1,#1));\n"
        "#3=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA',$,#1,1.,IFCLABEL('x',#1));\n"
        "#4=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#3,(#1,#99));\n"
        "#5=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOB',$,#1,1.);\n"
        "#5=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4C',$,#3,(#4,#1));\n";
    test::temporary_directory folder;
    const fs::path path = folder.path() / "model.ifc";
    test::write_file(path, model_file(data + "ENDSEC;\nEND-ISO-10303-21;\n"));
    test::stored_log log;
    auto doc = open_document(path.string(), true, log.get());
    ASSERT_TRUE(doc->lazy_loading());
    impl::in_memory_file_storage& storage = *impl::file_internals::state(*doc).in_memory();

    const test::storage_snapshot opened = state_of(storage, log);
    ask_everything(*doc);
    // Queries parsed the instances whose references were not filed yet.
    EXPECT_FALSE(state_of(storage, log) == opened);

    render(*doc);
    const test::storage_snapshot read = state_of(storage, log);
    ask_everything(*doc);
    ask_everything(*doc);
    EXPECT_TRUE(state_of(storage, log) == read);
}

// An instance whose text cannot be read is parsed once: later reads throw
// the same error, and queries about the instances it names pass over it,
// without moving the shared reader or logging its problems again. The list
// of #6 mixes kinds (logged while it is built) and ends in a malformed
// real, so #6 is left to be parsed when a query asks about #1.
TEST(LazyLoading, AnInstanceThatCannotBeReadIsParsedOnce) {
    use_test_and_ifc_plugins();
    test::temporary_directory folder;
    const fs::path path = folder.path() / "unreadable.ifc";
    test::write_file(path, model_file("#1=IFCCARTESIANPOINT((1.,2.));\n"
                                      "#6=IFCUNITASSIGNMENT((1,#1,1.2.3));\n"
                                      "ENDSEC;\nEND-ISO-10303-21;\n"));
    test::stored_log log;
    auto doc = open_document(path.string(), true, log.get());
    ASSERT_TRUE(doc->lazy_loading());
    impl::in_memory_file_storage& storage = *impl::file_internals::state(*doc).in_memory();
    const express::base unreadable = doc->instance_by_id(6);
    const auto read_it = [&] {
        std::ostringstream text;
        unreadable.to_string(text, true);
    };

    // The first query about #1 parses #6, which fails and refers to nothing.
    EXPECT_EQ(doc->instances_by_reference(1).size(), 0u);
    const text_lines first_log = log.lines();
    const std::string error = test::error_of(read_it);
    EXPECT_NE(error, "<no error>");
    EXPECT_TRUE(storage.read_failed(6));
    const test::storage_snapshot failed = state_of(storage, log);

    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(test::error_of(read_it), error);
        EXPECT_EQ(test::error_of([&] { unreadable.get_attribute_value(0).type(); }), error);
        EXPECT_EQ(doc->instances_by_reference(1).size(), 0u);
        EXPECT_EQ(doc->get_total_inverses(1), 0u);
        ask_everything(*doc);
    }
    EXPECT_TRUE(state_of(storage, log) == failed);
    EXPECT_EQ(log.lines(), first_log);
    EXPECT_EQ(count_of(log.lines(),
                       "error: Inconsistent aggregate valuation while attempting to append "
                       "ENTITY INSTANCE to an aggregate of INT"),
              1u)
        << ::testing::PrintToString(log.lines());
    // #1 was never part of the failure.
    EXPECT_EQ(test::error_of([&] { doc->instance_by_id(1).get_attribute_value(0).size(); }),
              "<no error>");
}

TEST(LazyLoading, ReferenceInAPositionTheEntityLacksIsNoInverse) {
    use_test_and_ifc_plugins();
    test::temporary_directory folder;
    const fs::path path = folder.path() / "surplus.ifc";
    // IfcProject has three attributes: the fourth value is surplus.
    test::write_file(path, model_file("#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','p',#2,(#3));\n"
                                      "#2=IFCUNITASSIGNMENT((#3));\n"
                                      "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
                                      "ENDSEC;\nEND-ISO-10303-21;\n"));
    compare_lazy_with_full(path.string());
    test::stored_log log;
    auto doc = open_document(path.string(), true, log.get());
    ASSERT_TRUE(doc->lazy_loading());
    impl::in_memory_file_storage& storage = *impl::file_internals::state(*doc).in_memory();
    EXPECT_EQ(test::render_inverses(storage, 2), "#1.2");
    EXPECT_EQ(test::render_inverses(storage, 3), "#2.0");
}

TEST(LazyLoading, EscapedGlobalIdIsDecodedBeforeIndexing) {
    use_test_and_ifc_plugins();
    test::temporary_directory folder;
    const fs::path path = folder.path() / "escaped.ifc";
    // \X\24 is "$".
    test::write_file(path, model_file("#1=IFCWALL('2O2Fr\\X\\24t4X7Zf8NOew3FLOH','w',$,$);\n"
                                      "ENDSEC;\nEND-ISO-10303-21;\n"));
    test::stored_log log;
    auto doc = open_document(path.string(), true, log.get());
    ASSERT_TRUE(doc->lazy_loading());
    impl::in_memory_file_storage& storage = *impl::file_internals::state(*doc).in_memory();
    ASSERT_EQ(storage.by_guid.size(), 1u);
    const auto& entry = *storage.by_guid.begin();
    EXPECT_EQ(std::string(entry.first.begin(), entry.first.end()), "2O2Fr$t4X7Zf8NOew3FLOH");
    EXPECT_EQ(storage.by_id.find(1)->get()->attributes(), nullptr);
}

// The extent scan over one parameter list, from just behind its "(".
struct scanned {
    impl::lazy_extent_record record;
    std::string references;  // "#id@attribute" in order
    std::string global_id;
    std::uint64_t end = 0;
};

scanned scan(const std::string& list) {
    using reader_type = file_reader<full_buffer_impl>;
    reader_type reader(std::make_shared<full_buffer_impl>(list, caller_fed_tag{}));
    spf_lexer<reader_type> lexer(&reader, logger::root());
    scanned result;
    result.end = impl::scan_extent(lexer, 0, result.record, [&](std::int32_t id, std::uint32_t a) {
        result.references += "#" + std::to_string(id) + "@" + std::to_string(a) + " ";
    });
    if (result.record.global_id_end > result.record.global_id_start) {
        result.global_id = list.substr(result.record.global_id_start,
                                       result.record.global_id_end - result.record.global_id_start);
    }
    return result;
}

TEST(LazyExtentScan, ReferencesGlobalIdSpanAndWhereTheInstanceEnds) {
    struct extent_case {
        const char* list;
        const char* references;
        const char* global_id;
        const char* error;
        std::uint64_t end;  // where the scan stopped
        bool terminated;
    };
    const extent_case cases[] = {
        {"'abc',#12,((#3),#4));#9", "#12@1 #3@2 #4@2 ", "abc", nullptr, 21, true},
        {" /* c */ 'x''y' , $ ) ;", "", "x''y", nullptr, 23, true},
        {"IFCLABEL('abc'),#1);", "#1@1 ", "", nullptr, 20, true},
        {"$,'abc');", "", "", nullptr, 9, true},
        {"('abc'),'d');", "", "", nullptr, 13, true},
        {"#1,'abc');", "#1@0 ", "", nullptr, 10, true},
        {"# 1 2,'a(b)c;');", "#12@0 ", "", nullptr, 16, true},
        {"1.5E3,.T.,\"0F\",#7)\n;", "#7@3 ", "", nullptr, 20, true},
        {"'a'),;", "", "a", "expected ; after )", 4, false},
        {"'a') 'b';", "", "a", "expected ; after )", 5, false},
        {"'a') #5;", "", "a", "expected ; after )", 5, false},
        {"'a';", "", "a", "; inside an instance", 3, false},
        {"'a',(1,2", "", "a", nullptr, 8, false},
    };
    for (const extent_case& c : cases) {
        const scanned s = scan(c.list);
        EXPECT_EQ(s.references, c.references) << c.list;
        EXPECT_EQ(s.global_id, c.global_id) << c.list;
        EXPECT_STREQ(s.record.error != nullptr ? s.record.error : "",
                     c.error != nullptr ? c.error : "")
            << c.list;
        if (c.error != nullptr) {
            EXPECT_EQ(s.record.error_offset, c.end) << c.list;
        } else {
            EXPECT_EQ(s.end, c.end) << c.list;
        }
        EXPECT_EQ(s.record.terminated, c.terminated) << c.list;
    }
}

TEST(LazyExtentScan, ErrorsOfTheLexerLeaveAsItsExceptions) {
    EXPECT_THROW(scan("#-5);"), invalid_token_exception);
    EXPECT_THROW(scan("1,/"), std::out_of_range);
    // A literal without its closing quote ends with the input.
    const scanned s = scan("'abc");
    EXPECT_FALSE(s.record.terminated);
    EXPECT_EQ(s.record.error, nullptr);
}

}  // namespace
