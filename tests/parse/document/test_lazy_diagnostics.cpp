// A lazy opening whose instances are all read logs what a full load of the
// same file logs, each message once: the header's diagnostics, what the
// literals say, the instances passed over, and what building and resolving
// values says (which comes when an instance is first read, so the order
// differs). The GlobalId index holds the same keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/schema.h"
#include "korvane/plugin/manager.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using lines = std::vector<std::string>;

// Names both the schema built by the fixture and the one each model's FILE_SCHEMA asks for, so
// every test model resolves to that schema.
const char* const schema_name = "LAZY_DIAGNOSTICS_TEST";

// Builds a header whose FILE_DESCRIPTION takes `header_description` as its arguments, then opens
// DATA and appends `data` unclosed. Callers add `end` themselves, so a model can also stop right
// after its last instance.
std::string model(const std::string& header_description, const std::string& data) {
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(" + header_description +
           ");\nFILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('" + schema_name +
           "'));\nENDSEC;\nDATA;\n" + data;
}

// Closes the DATA section and the exchange structure.
const std::string end = "ENDSEC;\nEND-ISO-10303-21;\n";

// One model with what both logs and both GlobalId indexes must show for it.
struct row {
    // Shown by SCOPED_TRACE when a row fails.
    const char* name;
    std::string text;
    // Lines each log must hold exactly once.
    lines once;
    // GlobalIds both documents must find, and the id they find.
    std::vector<std::pair<std::string, unsigned>> global_ids;
};

std::vector<row> rows() {
    return {
        {"header diagnostics",
         model("('a\\X\\e9'),'2;1','extra'",
               "#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n" + end),
         {"warning SYN002: Lowercase hexadecimal character 'e' found at offset 45. It is "
          "recommended to use uppercase for hexadecimal.",
          "warning VAL015: Expected 2 attribute values, found 3 for header entity "
          "file_description"},
         {}},
        {"data literals",
         model("(''),'2;1'",
               "#1=IFCWALL('0abcdefghijklmnopqrstu','caf\xe9',$,1.);\n"
               "#2=IFCWALL('1abcdefghijklmnopqrstu','\\X2\\00e9\\X0\\',$,2.);\n"
               "#3=IFCWALL('2abcdefghijklmnopqrstu','\\X2\\00E\\X0\\',$,3.);\n" +
                   end),
         {},
         {{"0abcdefghijklmnopqrstu", 1}, {"2abcdefghijklmnopqrstu", 3}}},
        {"instances passed over",
         model("(''),'2;1'",
               "#1=IFCFOO();\n#2=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n#3=IFCFOO((1));\n"
               "#4=IFCLABEL('x');\n#5=(IFCWALL()IFCPROJECT());\n#6=IFCWALL;\n" +
                   end),
         {"warning: 3 instances of unknown types skipped"},
         {}},
        {"values and references",
         model("(''),'2;1'",
               "#1=IFCWALL('0abcdefghijklmnopqrstu',$,#9,1.,2.);\n"
               "#2=IFCSIUNIT(*,.NOUNIT.,$,.METRE.);\n"
               "#3=IFCPROJECT('1abcdefghijklmnopqrstu',$,#8);\n" +
                   end),
         {},
         {}},
        {"GlobalIds read as a full load reads them",
         model("(''),'2;1'",
               // 21 bytes, 22 characters once the Latin-1 byte is read.
               "#1=IFCWALL('abcdefghijklmnopqrst\xe9',$,$,1.);\n"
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
         model("(''),'2;1'",
               "#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n"
               "#2=IFCWALL('0abcdefghijklmnopqrstu',$,$,2.);\n"
               "#2=IFCWALL('3abcdefghijklmnopqrstu',$,$,3.);\n" +
                   end),
         {"warning: Overwriting instance with name #2",
          "warning: Instance encountered with non-unique GlobalId 0abcdefghijklmnopqrstu"},
         {{"3abcdefghijklmnopqrstu", 2}}},
        {"model cut at an instance boundary",
         model("(''),'2;1'", "#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n"),
         {},
         {}},
    };
}

// A multiset ignores order but keeps counts. A lazy log may list lines in another order and still
// pass, but a line logged twice lazily and once in full fails.
std::multiset<std::string> as_multiset(const lines& all) { return {all.begin(), all.end()}; }

// The log of a lazy opening of `path` whose instances are all read; empty
// with `declined` set when lazy indexing gave up.
lines lazy_log_lines(const std::string& path, bool& declined) {
    test::stored_log log;
    file lazy(uninitialized_tag{}, log.get());
    // Set before initialize. Afterwards it reads back false when indexing gave up and fell back to
    // a full read.
    lazy.lazy_loading(true);
    lazy.initialize(path, filetype::guess, false);
    declined = !lazy.lazy_loading();
    // Writing each instance out forces it to be parsed. Building and resolving diagnostics only
    // reach the log then. The text itself is discarded.
    for (auto it = lazy.begin(); it != lazy.end(); ++it) {
        std::ostringstream text;
        it->second.to_string(text, true);
    }
    return log.lines();
}

class LazyDiagnostics : public ::testing::Test {
  protected:
    // Search paths are set in the constructor, so they are in place before any file of a test is
    // opened.
    LazyDiagnostics() : schema_(test::build_test_schema(schema_name)) {
        plugin::set_search_paths({test::test_plugin_directory("schema/good").string(),
                                  test::test_plugin_directory("ifc").string()});
    }

    std::unique_ptr<schema_definition> schema_;
    // Each row rewrites the same model.ifc in this directory.
    test::temporary_directory folder_;
};

TEST_F(LazyDiagnostics, LazyOpeningLogsWhatAFullLoadLogsEachOnce) {
    for (const row& r : rows()) {
        SCOPED_TRACE(r.name);
        const std::string path = (folder_ / "model.ifc").string();
        test::write_file(path, r.text);

        test::stored_log full_log;
        // The full load gets its own log, so its lines can be compared with the lazy ones.
        file full(path, filetype::guess, false, full_log.get());
        ASSERT_TRUE(full.good());

        bool declined = false;
        const lines lazy_lines = lazy_log_lines(path, declined);
        // A declined row would compare two full reads and prove nothing, so the test stops there.
        ASSERT_FALSE(declined);
        const lines full_lines = full_log.lines();
        EXPECT_EQ(as_multiset(lazy_lines), as_multiset(full_lines));
        // Counted in the full log only. Multiset equality above carries the count of one over to
        // the lazy log.
        for (const std::string& line : r.once) {
            EXPECT_EQ(std::count(full_lines.begin(), full_lines.end(), line), 1) << line;
        }
        // A second lazy opening whose instances are left unread. Its GlobalId index is checked as
        // indexing left it, not as reads may have changed it. It logs to the root logger so its
        // lines stay out of the stored logs.
        file lazy(uninitialized_tag{}, logger::root());
        lazy.lazy_loading(true);
        lazy.initialize(path, filetype::guess, false);
        for (const auto& [global_id, id] : r.global_ids) {
            EXPECT_EQ(full.instance_by_guid(global_id).id(), id) << global_id;
            EXPECT_EQ(lazy.instance_by_guid(global_id).id(), id) << global_id;
        }
    }
}

// A group of an extended escape closed before its digits are complete
// keeps its digits and is said once, in every way of loading.
TEST_F(LazyDiagnostics, ShortExtendedEscapeGroupInEveryLoad) {
    const std::string text =
        model("(''),'2;1'", "#1=IFCWALL('0abcdefghijklmnopqrstu','\\X2\\00E\\X0\\',$,1.);\n" + end);
    const std::string path = (folder_ / "escape.ifc").string();
    test::write_file(path, text);
    // The offset is that of the group's first digit in the written text.
    const std::string warning =
        "warning: Malformed extended escape at offset " + std::to_string(text.find("00E\\X0"));
    // Way 0 is a plain read, 1 paged reading, 2 lazy loading, and 3 a document read from the
    // string in memory rather than from the file.
    for (const int way : {0, 1, 2, 3}) {
        SCOPED_TRACE(way);
        test::stored_log log;
        std::unique_ptr<file> doc;
        if (way == 3) {
            doc = std::make_unique<file>(text.data(), static_cast<int>(text.size()), log.get());
        } else {
            doc = std::make_unique<file>(uninitialized_tag{}, log.get());
            doc->paged_reading(way == 1);
            doc->lazy_loading(way == 2);
            doc->initialize(path, filetype::guess, true);
        }
        ASSERT_TRUE(doc->good());
        // In the lazy way this read parses #1. The log below must still hold the warning only
        // once, from when the literal was scanned.
        EXPECT_EQ(static_cast<std::string>(doc->instance_by_id(1).get_attribute_value(1)), "00E");
        // Exactly one line: the warning, with nothing else and no repeat.
        EXPECT_EQ(log.lines(), lines{warning});
    }
}

// The same for every fixture that opens and indexes lazily.
TEST_F(LazyDiagnostics, EveryFixtureThatIndexesLogsAsAFullLoad) {
    std::size_t compared = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(KORVANE_TEST_DATA_DIR))) {
        // Only regular files ending in .ifc are loaded.
        if (!entry.is_regular_file() || entry.path().extension() != ".ifc") continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        bool declined = false;
        const lines lazy_lines = lazy_log_lines(path, declined);
        // A declined file's lazy log is the notice plus the full read's own lines, which would not
        // match and would test nothing lazy.
        if (declined) continue;
        test::stored_log full_log;
        const file full(path, filetype::guess, false, full_log.get());
        EXPECT_EQ(as_multiset(lazy_lines), as_multiset(full_log.lines()));
        ++compared;
    }
    // Requires more than ten files actually compared, so the test cannot pass merely because
    // indexing declines nearly every fixture.
    EXPECT_GT(compared, 10u);
}

}  // namespace
