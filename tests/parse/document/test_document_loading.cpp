/*
 * Checks that loading a step model gives the same instances, status and log lines whichever way
 * its bytes arrive: by path, read whole or paged, from a stream with a byte count, or from a
 * memory buffer. The helper open builds a file in one of these ways, and render_model turns the
 * loaded state into text (status, schema, largest id, instances in id order, type lists, GlobalId
 * index and inverse records), so two loads can be compared as strings. Tests call use_test_plugins
 * before opening, read data files or text written to a temporary directory, and check the stored
 * log lines, the open status and the instances read. Failures opened through initialize are logged
 * as error SYS404, while stream and memory constructors that meet a refused plugin or schema throw
 * that same message and log nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/file_state.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/parse/document/model_text.h"
#include "tests/parse/document/plugin_paths.h"
#include "tests/support/denied_access.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using text_lines = std::vector<std::string>;

// Joins the compile-time test data folder with the document subfolder; nothing checks that the
// named file exists.
std::string data_path(const std::string& name) {
    return std::string(KORVANE_TEST_DATA_DIR) + "/document/" + name;
}

using test::error_of;
using test::read_bytes;
using test::use_test_plugins;

// The ways of opening the same bytes.
enum class source { path, paged_path, stream, memory };
// Path must stay first: EverySourceGivesTheSameModelAndLog keeps the path load as its reference
// and compares each later way against it.
const source all_sources[] = {source::path, source::paged_path, source::stream, source::memory};

// Used to label failed expectations; "?" is reached only by a value outside the enum.
const char* source_name(source s) {
    switch (s) {
        case source::path:
            return "path";
        case source::paged_path:
            return "paged path";
        case source::stream:
            return "stream";
        case source::memory:
            return "memory";
    }
    return "?";
}

// Opens `path` one way; bypassed types apply to the ways through initialize.
std::unique_ptr<file> open(source how, const std::string& path, logger& log,
                           const std::vector<std::string>& bypassed = {}) {
    // Path ways go through an uninitialized file and initialize, so paged reading and bypassed
    // types can be set before anything is read; the stream and memory ways use the constructors
    // that take a byte count, which is why bypassed applies only to the path ways.
    switch (how) {
        case source::path:
        case source::paged_path: {
            auto doc = std::make_unique<file>(uninitialized_tag{}, log);
            doc->paged_reading(how == source::paged_path);
            for (const auto& name : bypassed) doc->bypass_type(name);
            doc->initialize(path, filetype::guess, true);
            return doc;
        }
        case source::stream: {
            // The stream is destroyed on return, so the constructor has to read all of it before
            // this returns.
            std::ifstream in(path, std::ios::binary);
            return std::make_unique<file>(in, static_cast<int>(fs::file_size(path)), log);
        }
        case source::memory: {
            // Same for the buffer: bytes is destroyed on return, so only what the constructor read
            // survives.
            const std::string bytes = read_bytes(path);
            return std::make_unique<file>(bytes.data(), static_cast<int>(bytes.size()), log);
        }
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

// Everything a load decides, as text: status, schema, largest id, every
// instance in id order in exchange form, type lists, GlobalId index and
// inverse records.
std::string render_model(file& doc) {
    std::ostringstream out;
    out << "status " << doc.good().value() << "\n";
    // Reaches the file's private state through file_internals to see the schema and storage the
    // public interface does not expose.
    impl::file_state& state = impl::file_internals::state(doc);
    out << "schema " << (state.schema != nullptr ? state.schema->name() : "-") << "\n";
    out << "max id " << doc.get_max_id() << "\n";
    impl::in_memory_file_storage* storage = state.in_memory();
    // A failed open may leave no in-memory storage; then only status, schema and largest id are
    // rendered.
    if (storage == nullptr) return out.str() + "no storage\n";
    // Copying into a std::map sorts by id, so the output does not depend on the storage's own
    // iteration order.
    std::map<unsigned, express::base> by_id;
    for (auto it = storage->by_id.begin(); it != storage->by_id.end(); ++it) {
        by_id.emplace(it.key(), impl::record_handle(it.value()));
    }
    for (const auto& entry : by_id) {
        // With true the instance is written in exchange form, for example
        // "#2=IFCUNITASSIGNMENT((#3,#4))".
        entry.second.to_string(out, true);
        out << "\n";
    }
    out << "types " << test::render_type_lists(*storage) << "\n";
    // Sorted by GlobalId text; short_name yields the "#id" form seen in the expected "guid ... #1"
    // lines.
    std::map<std::string, std::string> guids;
    for (const auto& entry : storage->by_guid) {
        guids[std::string(entry.first.begin(), entry.first.end())] = test::short_name(entry.second);
    }
    for (const auto& entry : guids) out << "guid " << entry.first << " " << entry.second << "\n";
    for (const auto& entry : by_id) {
        const std::string inverses = test::render_inverses(*storage, entry.first);
        // Ids that nothing refers to print no line, which is why #30 and #40's other referrers are
        // absent below.
        if (!inverses.empty()) out << "inverses #" << entry.first << ": " << inverses << "\n";
    }
    return out.str();
}

// Gives the byte offset as text for building expected "at offset N" messages; a missing substring
// yields npos written in decimal.
std::string offset_of(const std::string& text, const std::string& what, std::size_t from = 0) {
    return std::to_string(text.find(what, from));
}

TEST(DocumentLoading, EverySourceGivesTheSameModelAndLog) {
    use_test_plugins();
    const std::string path = data_path("sample_model.ifc");
    std::string first_model;
    text_lines first_log;
    for (source how : all_sources) {
        test::stored_log log;
        auto doc = open(how, path, log.get());
        const std::string model = render_model(*doc);
        if (how == source::path) {
            first_model = model;
            first_log = log.lines();
            continue;
        }
        // Each later way must match the path load exactly, both model and log.
        EXPECT_EQ(model, first_model) << source_name(how);
        EXPECT_EQ(log.lines(), first_log) << source_name(how);
    }
    EXPECT_EQ(first_log, text_lines{});
    // In the inverse lines, "#30.2" means instance #30 refers to this one at zero-based attribute
    // index 2: in #30=IFCRELAGGREGATES('...',$,#1,(#10,#11)) index 0 is the GlobalId, 1 is $ and 2
    // is #1. A reference inside a nested list counts once per attribute, so #40's
    // ((#10),(#11,#20)) gives #10, #11 and #20 one "#40.18" each.
    EXPECT_EQ(first_model,
              "status 0\n"
              "schema TEST_PLUGIN_SCHEMA\n"
              "max id 41\n"
              "#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','Project',#2)\n"
              "#2=IFCUNITASSIGNMENT((#3,#4))\n"
              "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)\n"
              "#4=IFCCONVERSIONBASEDUNIT(#5,.LENGTHUNIT.,'foot',#6)\n"
              "#5=IFCDIMENSIONALEXPONENTS(1,0,0)\n"
              "#6=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#3)\n"
              "#10=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOH','Wall one',#20,2.5)\n"
              "#11=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOI','Wall \\X2\\00E9\\X0\\',#21,$)\n"
              "#20=IFCCARTESIANPOINT((0.,0.,0.))\n"
              "#21=IFCCARTESIANPOINT((1.5,0.,0.))\n"
              "#30=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#1,(#10,#11))\n"
              "#40=IFCEVERYKIND(42,3.5,.T.,.U.,'text',\"0F\",.AREAUNIT.,#10,IFCLABEL('label'),"
              "'a label',1.25,(1,2,3),(1.,2.),('a','b'),(\"0\",\"20C\"),(#10,#11),((1,2),(3)),"
              "((1.,2.)),((#10),(#11,#20)),$,(IFCINTEGER(7),IFCLABEL('x')),*)\n"
              "#41=IFCEVERYKIND($,$,$,$,$,$,$,#40,IFCRATIOMEASURE(0.5),$,$,(),$,$,$,(#41),$,$,$,"
              "(),$,*)\n"
              "types IfcCartesianPoint: #20 #21; IfcConversionBasedUnit: #4; "
              "IfcDimensionalExponents: #5; IfcEveryKind: #40 #41; IfcMeasureWithUnit: #6; "
              "IfcProject: #1; IfcRelAggregates: #30; IfcSIUnit: #3; IfcUnitAssignment: #2; "
              "IfcWall: #10 #11\n"
              "guid 0YvctVUKr0kugbFTf53O9L #1\n"
              "guid 1kTvXnbbzCWw8lcMd1dR4o #30\n"
              "guid 2O2Fr$t4X7Zf8NOew3FLOH #10\n"
              "guid 2O2Fr$t4X7Zf8NOew3FLOI #11\n"
              "inverses #1: #30.2\n"
              "inverses #2: #1.2\n"
              "inverses #3: #6.1 #2.0\n"
              "inverses #4: #2.0\n"
              "inverses #5: #4.0\n"
              "inverses #6: #4.3\n"
              "inverses #10: #40.7 #40.15 #40.18 #30.3\n"
              "inverses #11: #40.15 #40.18 #30.3\n"
              "inverses #20: #40.18 #10.2\n"
              "inverses #21: #11.2\n"
              "inverses #40: #41.7\n"
              "inverses #41: #41.15\n");
}

TEST(DocumentLoading, ReferencesResolveToTheInstancesAndInverseAttributesAnswer) {
    use_test_plugins();
    test::stored_log log;
    file doc(data_path("sample_model.ifc"), filetype::guess, true, log.get());
    ASSERT_TRUE(doc.good());
    // The largest name in sample_model.ifc is #41, so the next created instance is 41 + 1 = 42.
    const express::entity project = doc.instance_by_id(1).as<express::entity>();
    // The attribute value resolves to the very instance stored under #2, not to a copy with that
    // name.
    const express::base units = project.get_value<express::base>("UnitsInContext");
    EXPECT_EQ(units, doc.instance_by_id(2));
    // Answered from the inverse records: #30 refers to #1 at index 2, its relating object.
    const auto decomposed = project.get_inverse("IsDecomposedBy");
    ASSERT_EQ(decomposed.size(), 1u);
    EXPECT_EQ(decomposed[0], doc.instance_by_id(30));
    EXPECT_EQ(units.file(), &doc);
    // New ids continue after the largest name read.
    EXPECT_EQ(doc.create(doc.schema().declaration_by_name("IfcWall")).id(), 42u);
}

// One failing input: its data file name, the expected status as an integer, and the exact log
// lines.
struct outcome_case {
    const char* name;
    int status;
    text_lines log;
};

// An empty input says so (the decision that opening failures say what
// failed): "Empty input", with the path when a path was opened.
TEST(DocumentLoading, EachOutcomeHasItsStatusAndLog) {
    use_test_plugins();
    // Before a schema is found missing, where its plugin was looked for.
    const std::string searched =
        "notice: No usable plugin file korvane_parse_schema_no_such_schema.so in the folders "
        "searched, in order: \"" +
        test::test_plugin_directory("schema/good").string() + "\" (no such file)";
    // Statuses rise from 1 for an empty input to 2 for a header cut short and 3 when no single
    // known schema is named; two schemas in FILE_SCHEMA are refused as one message listing both.
    const outcome_case cases[] = {
        {"empty.ifc", 1, {"error SYS404: Empty input"}},
        {"incomplete_header.ifc",
         2,
         {"error: Unexpected end of file in the header section",
          "error: No support for file schema encountered ()"}},
        {"unknown_schema.ifc",
         3,
         {searched, "error: No schema named NO_SUCH_SCHEMA",
          "error: No support for file schema encountered (NO_SUCH_SCHEMA)"}},
        {"two_schemas.ifc",
         3,
         {"error: No support for file schema encountered (TEST_PLUGIN_SCHEMA, "
          "TEST_PLUGIN_SCHEMA_TWO)"}},
    };
    for (const outcome_case& c : cases) {
        for (source how : all_sources) {
            test::stored_log log;
            auto doc = open(how, data_path(c.name), log.get());
            EXPECT_EQ(static_cast<int>(doc->good().value()), c.status)
                << c.name << " " << source_name(how);
            text_lines expected = c.log;
            const bool from_path = how == source::path || how == source::paged_path;
            // Only a path can be named in the empty-input message; a stream or a buffer has none,
            // so their line stays bare.
            if (c.status == 1 && from_path) expected[0] += ": " + data_path(c.name);
            EXPECT_EQ(log.lines(), expected) << c.name << " " << source_name(how);
            // None of these outcomes leaves any instance to iterate.
            EXPECT_TRUE(doc->begin() == doc->end());
        }
    }
}

// Both say what failed and where (the decision that opening failures say
// what failed); a directory given as the unrecognised kind stays silent.
TEST(DocumentLoading, MissingFileAndPlainDirectoryFailToOpen) {
    test::temporary_directory folder;
    test::stored_log log;
    const std::string path = (folder / "missing.ifc").string();
    file missing(path, filetype::guess, true, log.get());
    EXPECT_EQ(missing.good().value(), file_open_status::open_failed);
    EXPECT_EQ(log.lines(), text_lines{"error SYS404: Failed to open file: " + path +
                                      " (No such file or directory)"});
    EXPECT_TRUE(missing.begin() == missing.end());
    // A file whose open failed has no storage, so a lookup throws this rather than an
    // instance-not-found error.
    EXPECT_EQ(error_of([&] { missing.instance_by_id(1); }), "Storage not initialized");

    test::stored_log directory_log;
    file directory(folder.path().string(), filetype::guess, true, directory_log.get());
    EXPECT_EQ(directory.good().value(), file_open_status::open_failed);
    EXPECT_EQ(
        directory_log.lines(),
        text_lines{"error SYS404: Not a file: " + folder.path().string() + " (Is a directory)"});

    test::stored_log quiet;
    // Told the path is an unrecognised directory, the file still fails to open, but logs nothing.
    file unrecognised(folder.path().string(), filetype::unrecognised_directory, true, quiet.get());
    EXPECT_EQ(unrecognised.good().value(), file_open_status::open_failed);
    EXPECT_EQ(quiet.lines(), text_lines{});
}

// Every opening that fails says what failed, with the path and the reason,
// as the error SYS404 and status 1, lazily, paged or in full alike; a path
// that holds a NUL character never opens the file its prefix names, and a
// FIFO or a device is refused at once (a stream is the way to read a pipe).
TEST(DocumentLoading, OpeningFailuresSayWhatFailed) {
    test::temporary_directory folder;
    const std::string model = read_bytes(data_path("sample_model.ifc"));
    const std::string missing = (folder / "missing.ifc").string();
    const std::string denied = (folder / "denied.ifc").string();
    test::write_unreadable_file(denied, model);
    const std::string empty = (folder / "empty.ifc").string();
    test::write_file(empty, "");
    const std::string directory = (folder / "directory").string();
    std::filesystem::create_directories(directory);
    const std::string no_database = (folder / "no_database").string();
    // A folder holding a CURRENT file is treated as a database; the manifest it names does not
    // exist, so the open fails with the store's IO error instead of "Not a file".
    test::write_file(folder / "no_database" / "CURRENT", "MANIFEST-000001\n");
    const std::string prefix = (folder / "model.ifc").string();
    test::write_file(prefix, model);
    // Opened for reading, a FIFO without a writer would wait for ever.
    const std::string fifo = (folder / "fifo.ifc").string();
    // Created with mode 0600; if creation fails the test stops here rather than testing a missing
    // path.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct row {
        const char* name;
        std::string path;
        std::string message;
    };
    const row rows[] = {
        {"missing", missing, "Failed to open file: " + missing + " (No such file or directory)"},
        {"empty path", "", "Failed to open file:  (No such file or directory)"},
        {"denied", denied, "Failed to open file: " + denied + " (Permission denied)"},
        {"empty file", empty, "Empty input: " + empty},
        {"directory", directory, "Not a file: " + directory + " (Is a directory)"},
        {"FIFO", fifo, "Failed to open file: " + fifo + " (Not a regular file: a FIFO)"},
        {"device", "/dev/null",
         "Failed to open file: /dev/null (Not a regular file: a character device)"},
        {"no database", no_database,
         "Not a database: " + no_database +
             " (IO error: No such file or directory: While opening a file for sequentially "
             "reading: " +
             no_database + "/MANIFEST-000001: No such file or directory)"},
        {"NUL in the path", prefix + std::string(1, '\0') + ".bak", "Invalid path: NUL character"},
    };
    use_test_plugins();
    enum class opening { whole, paged, lazy };
    for (const row& r : rows) {
        // Each row is tried whole, paged and lazily, and must give the same status and single log
        // line each time.
        for (const opening way : {opening::whole, opening::paged, opening::lazy}) {
            SCOPED_TRACE(std::string(r.name) + (way == opening::lazy    ? ", lazily"
                                                : way == opening::paged ? ", paged"
                                                                        : ""));
            test::stored_log log;
            file doc(uninitialized_tag{}, log.get());
            doc.lazy_loading(way == opening::lazy);
            doc.paged_reading(way == opening::paged);
            // initialize reports failure by returning false for every row.
            const auto open = [&] { EXPECT_FALSE(doc.initialize(r.path, filetype::guess, true)); };
            if (r.path == denied) {
                // Only the denied row needs its opening run under enforced permissions.
                test::with_permissions_enforced(open);
            } else {
                open();
            }
            EXPECT_EQ(doc.good().value(), file_open_status::open_failed);
            EXPECT_EQ(log.lines(), text_lines{"error SYS404: " + r.message});
            EXPECT_TRUE(doc.begin() == doc.end());
        }
    }
    // A directory given as a file says the same.
    test::stored_log log;
    // Naming the file type explicitly does not skip the directory check.
    file doc(directory, filetype::step_physical_file, true, log.get());
    EXPECT_EQ(log.lines(),
              text_lines{"error SYS404: Not a file: " + directory + " (Is a directory)"});
}

// However many instances of a type the schema lacks follow one another,
// their type is logged once and the load ends with their count.
TEST(DocumentLoading, ManyInstancesOfAnUnknownTypeAreCounted) {
    use_test_plugins();
    std::string instances;
    // 100000 consecutive instances of a type the schema lacks, followed by one known instance that
    // must still load.
    for (int i = 1; i <= 100000; ++i) instances += "#" + std::to_string(i) + "=IFCFOO((1,2));\n";
    const std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
        "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));\n"
        "ENDSEC;\nDATA;\n" +
        instances + "#100001=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\nENDSEC;\n";
    test::stored_log log;
    // Loaded from memory; despite the skipped instances the status stays good.
    const file doc(text.data(), static_cast<int>(text.size()), log.get());
    EXPECT_TRUE(doc.good());
    EXPECT_EQ(
        log.lines(),
        (text_lines{"error: Entity with name 'IFCFOO' not found in schema 'TEST_PLUGIN_SCHEMA' at "
                    "offset " +
                        std::to_string(text.find("IFCFOO")),
                    "warning: 100000 instances of unknown types skipped"}));
}

TEST(DocumentLoading, PluginRefusedByItsAbiCheck) {
    // Loads the plugin set whose ABI check refuses it.
    use_test_plugins("bad_abi");
    const std::string path = data_path("refused_plugin.ifc");
    test::stored_log log;
    file doc(path, filetype::guess, true, log.get());
    EXPECT_EQ(doc.good().value(), file_open_status::open_failed);
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 tests that the line starts with the prefix.
    EXPECT_EQ(log.lines()[0].rfind("error SYS404: ", 0), 0u) << log.lines()[0];
    // 14 is the length of "error SYS404: ", so message is the text after that prefix.
    const std::string message = log.lines()[0].substr(14);

    for (source how : {source::stream, source::memory}) {
        test::stored_log silent;
        // Stream and memory constructors throw the same message as the path load logged, and log
        // nothing themselves.
        EXPECT_EQ(error_of([&] { open(how, path, silent.get()); }), message) << source_name(how);
        EXPECT_EQ(silent.lines(), text_lines{}) << source_name(how);
    }
}

TEST(DocumentLoading, SchemaWithoutIfcRootIsRefused) {
    // A one-entity schema built in code: it has IfcWall but no IfcRoot.
    auto* thing = new entity("IfcWall", false, 0, nullptr);
    thing->set_attributes({}, {});
    const std::string name = "ROOTLESS_" + test::current_test_name();
    schema_definition rootless(name, {thing});
    test::temporary_directory folder;
    const std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
        "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('" +
        name +
        "'));\nENDSEC;\n"
        "DATA;\n#1=IFCWALL();\nENDSEC;\nEND-ISO-10303-21;\n";
    test::write_file(folder / "rootless.ifc", text);
    const std::string expected = "Entity with name 'IfcRoot' not found in schema '" + name + "'";

    test::stored_log log;
    file doc(uninitialized_tag{}, log.get());
    // Through initialize the refusal is both thrown and logged as SYS404, and the status is left
    // as open_failed.
    EXPECT_EQ(error_of([&] {
                  doc.initialize((folder / "rootless.ifc").string(), filetype::guess, true);
              }),
              expected);
    EXPECT_EQ(log.lines(), text_lines{"error SYS404: " + expected});
    EXPECT_EQ(doc.good().value(), file_open_status::open_failed);

    for (source how : {source::stream, source::memory}) {
        test::stored_log silent;
        EXPECT_EQ(error_of([&] { open(how, (folder / "rootless.ifc").string(), silent.get()); }),
                  expected);
        EXPECT_EQ(silent.lines(), text_lines{});
    }
}

TEST(DocumentLoading, SyntaxErrorKeepsEarlierInstancesOutsideInitialize) {
    use_test_plugins();
    const std::string path = data_path("syntax_error.ifc");
    const std::string text = read_bytes(path);
    // The expected offset is that of the first ';' after "'Wall',", the semicolon that breaks the
    // wall's attribute list.
    const text_lines expected_log = {"error: Unexpected ';' at offset " +
                                     offset_of(text, ";", text.find("'Wall',"))};
    for (source how : all_sources) {
        test::stored_log log;
        auto doc = open(how, path, log.get());
        EXPECT_EQ(doc->good().value(), file_open_status::reading_stopped) << source_name(how);
        EXPECT_EQ(log.lines(), expected_log) << source_name(how);
        std::vector<unsigned> ids;
        for (auto it = doc->begin(); it != doc->end(); ++it) ids.push_back(it->first);
        std::sort(ids.begin(), ids.end());
        const bool through_initialize = how == source::path || how == source::paged_path;
        // Through initialize the stopped read exposes nothing to iteration, while the stream and
        // memory ways expose #1 and #2.
        const std::vector<unsigned> visible =
            through_initialize ? std::vector<unsigned>{} : std::vector<unsigned>{1, 2};
        EXPECT_EQ(ids, visible) << source_name(how);
        // The records read are held, their references unresolved.
        const auto* storage = impl::file_internals::state(*doc).in_memory();
        ASSERT_NE(storage, nullptr);
        // Both records read before the error are stored whichever way, even where iteration shows
        // none.
        ASSERT_EQ(storage->by_id.size(), 2u);
        const auto* relation = storage->by_id.find(2);
        EXPECT_EQ((*relation)->attributes()->tag(2), 20);
    }
}

// No bytes are an empty input, said as such (the decision that opening
// failures say what failed); a stream cut short says that instead.
TEST(DocumentLoading, StreamOfNegativeLengthOrCutShortLoadsNothing) {
    use_test_plugins();
    const std::string text = read_bytes(data_path("sample_model.ifc"));
    {
        test::stored_log log;
        std::istringstream in(text);
        // A negative byte count is taken as no bytes, giving the bare empty-input line.
        file doc(in, -5, log.get());
        EXPECT_EQ(doc.good().value(), file_open_status::open_failed);
        EXPECT_EQ(log.lines(), text_lines{"error SYS404: Empty input"});
        EXPECT_TRUE(doc.begin() == doc.end());
        EXPECT_EQ(error_of([&] { doc.header(); }), "<no error>");
    }
    {
        test::stored_log log;
        std::istringstream in(text);
        // Asking for 10 bytes more than the stream holds makes the read fail, logged without
        // SYS404.
        file doc(in, static_cast<int>(text.size()) + 10, log.get());
        EXPECT_EQ(doc.good().value(), file_open_status::open_failed);
        EXPECT_EQ(log.lines(), text_lines{"error: Failed to read stream into buffer"});
        EXPECT_TRUE(doc.begin() == doc.end());
    }
    // For a memory buffer, -1 and 0 both count as empty input.
    for (const int length : {-1, 0}) {
        test::stored_log log;
        file doc(text.data(), length, log.get());
        EXPECT_EQ(doc.good().value(), file_open_status::open_failed);
        EXPECT_EQ(log.lines(), text_lines{"error SYS404: Empty input"});
    }
}

TEST(DocumentLoading, MissingReferencesAreLoggedWithTheirOffsets) {
    use_test_plugins();
    const std::string path = data_path("missing_reference.ifc");
    const std::string text = read_bytes(path);
    for (source how : all_sources) {
        test::stored_log log;
        auto doc = open(how, path, log.get());
        ASSERT_TRUE(doc->good()) << source_name(how);
        text_lines logged = log.lines();
        // Sorted so the comparison does not depend on the order the two errors were logged in.
        std::sort(logged.begin(), logged.end());
        EXPECT_EQ(logged,
                  (text_lines{"error: Instance reference #7 used by instance #1 at attribute "
                              "index 2 not found at offset " +
                                  offset_of(text, "#7"),
                              "error: Instance reference #8 used by instance #2 at attribute "
                              "index 3 not found at offset " +
                                  offset_of(text, "#8")}))
            << source_name(how);
        std::ostringstream wall, relation;
        doc->instance_by_id(1).to_string(wall, true);
        doc->instance_by_id(2).to_string(relation, true);
        // The attribute that named the missing #7 is written back as $.
        EXPECT_EQ(wall.str(), "#1=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOH',$,$,$)");
        EXPECT_EQ(relation.str(), "#2=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#3,(#1,#3))");
    }
}

// Lists of every kind, long ones followed by short ones and by lists that
// change kind while read: each instance keeps exactly its own elements.
TEST(DocumentLoading, ConsecutiveListsKeepExactlyTheirOwnElements) {
    use_test_plugins();
    const std::string path = data_path("consecutive_lists.ifc");
    const std::string text = read_bytes(path);
    const text_lines expected = {
        "#1=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOH',$,$,$)",
        "#2=IFCPROJECT('0YvctVUKr0kugbFTf53O9L',$,$)",
        "#3=IFCWALL('1kTvXnbbzCWw8lcMd1dR4o','A name longer than fifteen bytes',$,$)",
        "#4=IFCCARTESIANPOINT((1.5,2.5,3.5))",
        "#5=IFCCARTESIANPOINT((4.5))",
        "#10=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,(1,2,3,4,5,6,7,8,9),(1.5,2.5,3.5,4.5,5.5),$,$,"
        "(#1,#2,#3,#1,#2),((1,2,3),(4,5)),((1.5),(2.5,3.5,4.5)),((#1,#2,#3),(#3)),$,$,*)",
        "#11=IFCEVERYKIND($,$,$,$,'short',$,$,$,$,$,$,(6),(7.5),$,$,(#3),((8)),((9.5)),((#2)),$,$,"
        "*)",
        "#12=IFCEVERYKIND($,$,$,$,'Another text of some length',$,$,$,$,$,$,(),(1.,2.5),$,$,(#2),"
        "((1.),(2.5)),$,((#1)),$,$,*)",
        "#13=IFCCARTESIANPOINT((6.5,7.5))",
    };
    // Offsets for the expected errors are searched from #12's own text, so an earlier "#9"
    // elsewhere is not matched.
    const std::size_t twelve = text.find("#12=");
    // The missing #9 is dropped from its lists while the other elements stay: in #12 index 15
    // reads (#2) and index 18 reads ((#1)).
    const text_lines expected_log = {
        "error: Instance reference #9 used by instance #12 at attribute index 15 not found at "
        "offset " +
            offset_of(text, "#9", twelve),
        "error: Instance reference #9 used by instance #12 at attribute index 18 not found at "
        "offset " +
            offset_of(text, "#9", text.find("((#9", twelve)),
    };
    for (source how : all_sources) {
        test::stored_log log;
        auto doc = open(how, path, log.get());
        ASSERT_TRUE(doc->good()) << source_name(how);
        text_lines written;
        // Each instance is written out alone so that any element leaking from a neighbouring list
        // shows in its text.
        for (unsigned id : {1u, 2u, 3u, 4u, 5u, 10u, 11u, 12u, 13u}) {
            std::ostringstream out;
            doc->instance_by_id(static_cast<int>(id)).to_string(out, true);
            written.push_back(out.str());
        }
        EXPECT_EQ(written, expected) << source_name(how);
        text_lines logged = log.lines();
        std::sort(logged.begin(), logged.end());
        EXPECT_EQ(logged, expected_log) << source_name(how);
    }
}

TEST(DocumentLoading, BypassedTypesAndTheirSubtypesLeaveNoTrace) {
    use_test_plugins();
    for (source how : {source::path, source::paged_path}) {
        test::stored_log log;
        // IfcProduct is bypassed with its subtypes; NoSuchType matches nothing and is ignored
        // without a log line.
        auto doc =
            open(how, data_path("bypassed_types.ifc"), log.get(), {"IfcProduct", "NoSuchType"});
        ASSERT_TRUE(doc->good());
        EXPECT_EQ(log.lines(), text_lines{});
        std::vector<std::string> texts;
        for (unsigned id : {1u, 3u, 4u, 5u}) {
            std::ostringstream out;
            doc->instance_by_id(static_cast<int>(id)).to_string(out, true);
            texts.push_back(out.str());
        }
        // Whatever referred to the bypassed #2 holds no reference to it: #1's third attribute is $
        // and #5's nested list keeps only #4.
        EXPECT_EQ(
            texts,
            (text_lines{"#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','Project',$)",
                        "#3=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#1,(#1))",
                        "#4=IFCCARTESIANPOINT((0.,0.,0.))",
                        "#5=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,((),(#4)),$,$,*)"}));
        EXPECT_EQ(error_of([&] { doc->instance_by_id(2); }), "Instance #2 not found");
        // The bypassed name is kept in bypassed_ids, here just 2.
        EXPECT_EQ(impl::file_internals::state(*doc).in_memory()->bypassed_ids,
                  std::vector<std::uint32_t>{2});
    }
}

TEST(DocumentLoading, RepeatedNamesAndGlobalIdsLetTheLaterWin) {
    use_test_plugins();
    for (source how : all_sources) {
        test::stored_log log;
        auto doc = open(how, data_path("duplicates.ifc"), log.get());
        ASSERT_TRUE(doc->good());
        // A repeated GlobalId and a repeated name each give one warning; in both the later
        // instance is kept.
        EXPECT_EQ(log.lines(), (text_lines{"warning: Instance encountered with non-unique GlobalId "
                                           "2O2Fr$t4X7Zf8NOew3FLOB",
                                           "warning: Overwriting instance with name #5"}))
            << source_name(how);
        const std::string model = render_model(*doc);
        EXPECT_NE(model.find("#5=IFCPROJECT('2O2Fr$t4X7Zf8NOew3FLOC','second five',$)\n"),
                  std::string::npos)
            << model;
        // Only one instance is listed under #5, the later IfcProject, so the replaced one leaves
        // no entry in the type lists.
        EXPECT_NE(model.find("types IfcProject: #5; IfcRelAggregates: #9; IfcWall: #6 #7 #8\n"),
                  std::string::npos)
            << model;
        EXPECT_NE(model.find("guid 2O2Fr$t4X7Zf8NOew3FLOB #7\n"
                             "guid 2O2Fr$t4X7Zf8NOew3FLOC #5\n"),
                  std::string::npos)
            << model;
        EXPECT_EQ(model.find("2O2Fr$t4X7Zf8NOew3FLOA"), std::string::npos) << model;
        // No index entry exists for the 21-character text either.
        EXPECT_EQ(model.find("guid 2O2Fr$t4X7Zf8NOew3FLO "), std::string::npos) << model;
    }
}

TEST(DocumentLoading, ModelCutAfterAnInstanceLoadsWithAWarning) {
    use_test_plugins();
    const std::string path = data_path("no_endsec.ifc");
    for (source how : all_sources) {
        test::stored_log log;
        auto doc = open(how, path, log.get());
        EXPECT_EQ(doc->good().value(), file_open_status::opened) << source_name(how);
        // The warning's offset equals the file size, the point where the data section was cut.
        EXPECT_EQ(log.lines(), text_lines{"warning: file ends without ENDSEC at offset " +
                                          std::to_string(fs::file_size(path))})
            << source_name(how);
        // References in a model cut this way are still resolved.
        EXPECT_EQ(
            doc->instance_by_id(2).as<express::entity>().get_value<express::base>("RelatingObject"),
            doc->instance_by_id(1));
    }
}

// A file cut right after its header's last statement has no data section:
// an empty model, but not a silent one.
TEST(DocumentLoading, ModelCutAfterItsHeaderLoadsEmptyWithAWarning) {
    use_test_plugins();
    const std::string path = data_path("cut_after_header.ifc");
    for (source how : all_sources) {
        test::stored_log log;
        auto doc = open(how, path, log.get());
        EXPECT_EQ(doc->good().value(), file_open_status::opened) << source_name(how);
        EXPECT_EQ(log.lines(), text_lines{"warning: file ends without ENDSEC at offset " +
                                          std::to_string(fs::file_size(path))})
            << source_name(how);
        // An empty model: the status stays opened even though nothing was read.
        EXPECT_TRUE(doc->begin() == doc->end());
    }
}

// A comment opened between instances and never closed swallows the rest of
// the model; the status and what is read stay as for a cut model, and the
// warning says where the comment opened, whichever way the file is read.
TEST(DocumentLoading, ACommentLeftOpenSaysWhereItOpened) {
    use_test_plugins();
    const std::string path = data_path("unclosed_comment.ifc");
    const std::string text = read_bytes(path);
    const text_lines expected{"warning: file ends without ENDSEC at offset " +
                              std::to_string(text.size()) + " (comment opened at offset " +
                              offset_of(text, "/*") + " is not closed)"};
    const auto check = [&](file& doc, const test::stored_log& log, const std::string& how) {
        EXPECT_EQ(doc.good().value(), file_open_status::opened) << how;
        EXPECT_EQ(log.lines(), expected) << how;
        // Only #1, the instance before the comment, is loaded.
        EXPECT_EQ(std::distance(doc.begin(), doc.end()), 1) << how;
        EXPECT_EQ(doc.instance_by_id(1).declaration().name(), "IfcProject") << how;
    };
    for (source how : all_sources) {
        test::stored_log log;
        auto doc = open(how, path, log.get());
        check(*doc, log, source_name(how));
    }
    test::stored_log log;
    file lazy(uninitialized_tag{}, log.get());
    // The lazy load is set before initialize and must still be on afterwards, giving the same
    // result as the eager ways.
    lazy.lazy_loading(true);
    lazy.initialize(path, filetype::guess, true);
    EXPECT_TRUE(lazy.lazy_loading());
    check(lazy, log, "lazy");
}

TEST(DocumentLoading, ProgressLinesOnTheStatusStream) {
    use_test_plugins();
    test::temporary_directory folder;
    std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
        "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));\nENDSEC;\n"
        "DATA;\n";
    // 2500 points, enough for progress marks at #1000 and #2000 but not #3000.
    for (int id = 1; id <= 2500; ++id) {
        text +=
            "#" + std::to_string(id) + "=IFCCARTESIANPOINT((" + std::to_string(id) + ".,0.));\n";
    }
    text += "ENDSEC;\nEND-ISO-10303-21;\n";
    test::write_file(folder / "points.ifc", text);

    logger log;
    std::ostringstream status;
    std::ostringstream messages;
    // Progress goes to the first stream and messages to the second; nothing in this model is worth
    // a message.
    log.set_output(&status, &messages);
    file doc((folder / "points.ifc").string(), filetype::guess, true, log);
    EXPECT_TRUE(doc.good());
    EXPECT_EQ(
        status.str(),
        "Scanning file...\n\r#1000\r#2000\rDone scanning file   \nDone resolving references\n");
    EXPECT_EQ(messages.str(), "");
}

TEST(DocumentLoading, InitializeAgainReplacesEveryInstance) {
    use_test_plugins();
    test::stored_log log;
    file doc(uninitialized_tag{}, log.get());
    // The first load names step_physical_file explicitly; the second guesses.
    ASSERT_TRUE(doc.initialize(data_path("sample_model.ifc"), filetype::step_physical_file, true));
    const express::base wall = doc.instance_by_id(10);
    const spf_header* first_header = &doc.header();
    ASSERT_TRUE(doc.initialize(data_path("missing_reference.ifc"), filetype::guess, true));
    // A handle from the first load tests false once initialize has replaced the instances.
    EXPECT_FALSE(wall);
    // The header is a new object, and it now holds the second file's empty name.
    EXPECT_NE(&doc.header(), first_header);
    EXPECT_EQ(doc.header().file_name().name(), "");
    // The largest id is not reset by initialize.
    EXPECT_EQ(doc.get_max_id(), 41u);
}

// A group of an extended escape closed before its digits are complete keeps
// its digits and is said once, from every source and lazily.
TEST(DocumentLoading, ShortExtendedEscapeGroupIsSaidOnceInEveryLoad) {
    use_test_plugins();
    const std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
        "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));\nENDSEC;\n"
        "DATA;\n#1=IFCWALL('0abcdefghijklmnopqrstu','\\X2\\00E\\X0\\',$,1.);\n"
        "ENDSEC;\nEND-ISO-10303-21;\n";
    test::temporary_directory folder;
    const std::string path = (folder / "escape.ifc").string();
    test::write_file(path, text);
    const text_lines warning{"warning: Malformed extended escape at offset " +
                             offset_of(text, "00E\\X0")};
    const auto check = [&](file& doc, const test::stored_log& log) {
        ASSERT_TRUE(doc.good());
        // Attribute 1, the wall's second, keeps the three digits as plain text.
        EXPECT_EQ(static_cast<std::string>(doc.instance_by_id(1).get_attribute_value(1)), "00E");
        EXPECT_EQ(log.lines(), warning);
    };
    for (source how : all_sources) {
        SCOPED_TRACE(source_name(how));
        test::stored_log log;
        // Each way must log the warning exactly once; a second pass over the string would log it
        // twice.
        check(*open(how, path, log.get()), log);
    }
    SCOPED_TRACE("lazy");
    test::stored_log log;
    file lazy(uninitialized_tag{}, log.get());
    lazy.lazy_loading(true);
    lazy.initialize(path, filetype::guess, true);
    EXPECT_TRUE(lazy.lazy_loading());
    check(lazy, log);
}

TEST(DocumentLoading, LazyLoadingGivesTheSameModel) {
    use_test_plugins();
    test::stored_log log;
    file doc(uninitialized_tag{}, log.get());
    doc.lazy_loading(true);
    ASSERT_TRUE(doc.initialize(data_path("sample_model.ifc"), filetype::guess, true));
    EXPECT_TRUE(doc.lazy_loading());
    test::stored_log reference_log;
    auto reference = open(source::path, data_path("sample_model.ifc"), reference_log.get());
    // The lazily loaded model renders to the same text as an eager path load, inverses and
    // GlobalIds included.
    EXPECT_EQ(render_model(doc), render_model(*reference));
}

}  // namespace
