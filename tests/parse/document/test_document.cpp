/*
 * Tests for the document class `file`. They cover a document made without input, new in-memory
 * documents and their default header, the schemas and file kinds a document refuses, id counting,
 * iteration, failures of initialize, how guess_file_type classifies paths, and the local-time
 * header stamp. new_document from the fixtures bundles a document with its schema, a stored log
 * and a decl lookup by name. library_error_of runs a lambda and gives the text of what it throws,
 * and the tests expect "<no error>" where a call must succeed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/header_section_handles.h"
#include "korvane/parse/schema_registry.h"
#include "korvane/parse/spf_header.h"
#include "korvane/parse/version.h"
#include "korvane/plugin/manager.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

// A schema of one entity, without IfcRoot.
std::unique_ptr<schema_definition> schema_without_root(const std::string& name) {
    // The schema holds only Thing, so a new document over it cannot find IfcRoot and its
    // constructor throws, as the next test checks.
    auto* thing = new entity("Thing", false, 0, nullptr);
    thing->set_attributes({}, {});
    return std::make_unique<schema_definition>(name, std::vector<const declaration*>{thing});
}

// Before initialize the document reports not_opened and converts to false, its options hold their
// defaults, and header() and schema() throw.
TEST(Document, WithoutInputWaitsForInitialize) {
    test::stored_log log;
    file doc(uninitialized_tag{}, log.get());
    EXPECT_EQ(doc.good().value(), file_open_status::not_opened);
    EXPECT_FALSE(doc.good());
    EXPECT_FALSE(doc.lazy_loading());
    EXPECT_FALSE(doc.paged_reading());
    EXPECT_TRUE(doc.check_duplicate_ids());
    EXPECT_TRUE(doc.rescale_length_units());
    EXPECT_TRUE(doc.begin() == doc.end());
    EXPECT_EQ(doc.ifcroot_type(), nullptr);
    EXPECT_EQ(&doc.logger(), &log.get());
    EXPECT_EQ(korvane::test::library_error_of([&] { doc.header(); }),
              "The document has no header before initialize");
    EXPECT_EQ(korvane::test::library_error_of([&] { doc.schema(); }),
              "korvane::exception: No schema loaded");

    doc.lazy_loading(true);
    doc.paged_reading(true);
    EXPECT_TRUE(doc.lazy_loading());
    EXPECT_TRUE(doc.paged_reading());
    // Bypassing the same type twice leaves one entry, because bypassed_types is a set.
    doc.bypass_type("IfcWall");
    doc.bypass_type("IfcWall");
    EXPECT_EQ(impl::file_internals::state(doc).bypassed_types, std::set<std::string>{"IfcWall"});
}

TEST(Document, NewDocumentHasDefaultHeaderValues) {
    test::new_document d;
    EXPECT_EQ(d.doc.good().value(), file_open_status::opened);
    EXPECT_EQ(&d.doc.schema(), d.schema.get());
    ASSERT_NE(d.doc.ifcroot_type(), nullptr);
    EXPECT_EQ(d.doc.ifcroot_type()->name(), "IfcRoot");
    EXPECT_TRUE(d.doc.begin() == d.doc.end());

    const spf_header& header = d.doc.header();
    // Both the preprocessor version and the originating system are "Korvane " followed by the
    // library version.
    const std::string system = std::string("Korvane ") + KORVANE_VERSION;
    EXPECT_EQ(header.file_description().description(),
              std::vector<std::string>{"ViewDefinition [CoordinationView]"});
    EXPECT_EQ(header.file_description().implementation_level(), "2;1");
    EXPECT_EQ(header.file_name().name(), "");
    EXPECT_EQ(header.file_name().author(), std::vector<std::string>{""});
    EXPECT_EQ(header.file_name().organization(), std::vector<std::string>{""});
    EXPECT_EQ(header.file_name().preprocessor_version(), system);
    EXPECT_EQ(header.file_name().originating_system(), system);
    EXPECT_EQ(header.file_name().authorization(), "");
    // The schema identifier is the name of the schema the document was built with, which the
    // fixture takes from the current test's name.
    EXPECT_EQ(header.file_schema().schema_identifiers(),
              std::vector<std::string>{test::current_test_name()});

    // The stamp is checked only by shape, as YYYY-MM-DDTHH:MM:SS: dashes at 4 and 7, 'T' at 10,
    // colons at 13 and 16 and digits everywhere else, 19 characters in all.
    const std::string stamp = header.file_name().time_stamp();
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const char expected = i == 4 || i == 7     ? '-'
                              : i == 10            ? 'T'
                              : i == 13 || i == 16 ? ':'
                                                   : '9';
        if (expected == '9') {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        } else {
            EXPECT_EQ(stamp[i], expected) << stamp;
        }
    }
    EXPECT_TRUE(d.log.lines().empty());
}

// A schema without IfcRoot and a null schema are refused by the constructor. Kinds 1, 2 and 4,
// cast to filetype, give "Unsupported file format", and a database kind on an empty path fails
// with a library exception.
TEST(Document, NewDocumentRefusesWhatItCannotHold) {
    test::stored_log log;
    auto schema = test::build_test_schema(test::current_test_name());
    auto rootless = schema_without_root(test::current_test_name() + "_ROOTLESS");
    EXPECT_EQ(korvane::test::library_error_of(
                  [&] { file doc(rootless.get(), filetype::step_physical_file, "", log.get()); }),
              "korvane::exception: Entity with name 'IfcRoot' not found in schema '" +
                  rootless->name() + "'");
    EXPECT_EQ(korvane::test::library_error_of([&] {
                  file doc(static_cast<const schema_definition*>(nullptr),
                           filetype::step_physical_file, "", log.get());
              }),
              "korvane::exception: No schema loaded");
    for (int kind : {1, 2, 4}) {
        EXPECT_EQ(korvane::test::library_error_of(
                      [&] { file doc(schema.get(), filetype(kind), "", log.get()); }),
                  "Unsupported file format")
            << kind;
    }
    // A database that does not open: RocksDB's status text.
    EXPECT_EQ(korvane::test::library_error_of([&] {
                  file doc(schema.get(), filetype::database_directory, "", log.get());
              }).rfind("korvane::exception: ", 0),
              0u);
    // A guessed kind: a path that is no directory is a new in-memory document.
    test::temporary_directory folder;
    file guessed(schema.get(), filetype::guess, (folder / "new.ifc").string(), log.get());
    EXPECT_TRUE(guessed.good());
    EXPECT_FALSE(fs::exists(folder / "new.ifc"));
    EXPECT_EQ(korvane::test::library_error_of([&] {
                  file doc(schema.get(), filetype::guess, folder.path().string(), log.get());
              }),
              "Unsupported file format");
}

TEST(Document, DefaultDocumentIsForIfc4) {
    // A document built with no arguments loads IFC4 through the plugin manager, so the search path
    // must point at the test plugins first.
    plugin::set_search_paths({test::test_plugin_directory("ifc")});
    file doc;
    EXPECT_TRUE(doc.good());
    EXPECT_EQ(doc.schema().name(), "IFC4");
    EXPECT_EQ(doc.header().file_schema().schema_identifiers(), std::vector<std::string>{"IFC4"});
    EXPECT_EQ(&doc.logger(), &logger::root());
}

// fresh_id continues from the highest id seen. After an instance with id 10, it gives 11 and then
// 12, and create without an id takes 13. Creating id 3 later does not lower the maximum, so
// recalculating yields 13.
TEST(Document, FreshIdAndRecalculatedIdCounter) {
    test::new_document d;
    d.doc.recalculate_id_counter();
    EXPECT_EQ(d.doc.get_max_id(), 0u);
    d.doc.create(d.decl("IfcWall"), 10);
    EXPECT_EQ(d.doc.fresh_id(), 11u);
    EXPECT_EQ(d.doc.fresh_id(), 12u);
    EXPECT_EQ(d.doc.create(d.decl("IfcWall")).id(), 13u);
    d.doc.create(d.decl("IfcWall"), 3);
    d.doc.recalculate_id_counter();
    EXPECT_EQ(d.doc.get_max_id(), 13u);
}

TEST(Document, IterationVisitsEveryEntityInstanceOnce) {
    test::new_document d;
    std::set<unsigned> created;
    for (int i = 0; i < 50; ++i) created.insert(d.doc.create(d.decl("IfcWall")).id());
    // IfcLabel makes something that is not an entity instance, so iteration must skip it, while
    // the project at id 1000 must appear.
    d.doc.create(d.decl("IfcLabel"));  // not an entity instance: not listed
    d.doc.create(d.decl("IfcProject"), 1000);
    created.insert(1000);

    std::set<unsigned> seen;
    // Each id may appear only once, the key must equal the instance's own id, and instance_by_id
    // must return the same handle.
    for (auto it = d.doc.begin(); it != d.doc.end(); ++it) {
        EXPECT_TRUE(seen.insert(it->first).second) << it->first;
        EXPECT_EQ((*it).second.id(), it->first);
        EXPECT_EQ(d.doc.instance_by_id(static_cast<int>(it->first)), it->second);
    }
    EXPECT_EQ(seen, created);

    // Copies move on their own; post-increment returns the old position.
    auto first = d.doc.begin();
    auto copy = first;
    auto old = copy++;
    EXPECT_TRUE(old == first);
    EXPECT_TRUE(copy != first);
    // A default-constructed iterator compares equal to end().
    instance_iterator assigned;
    EXPECT_TRUE(assigned == d.doc.end());
    assigned = copy;
    EXPECT_TRUE(assigned == copy);
}

// The directory that opens nothing says so (the decision that opening
// failures say what failed).
TEST(Document, InitializeReplacesStorageAndHeader) {
    // initialize on an empty directory fails and sets open_failed. Handles taken before the call,
    // like wall, turn false and the instances are gone, yet the header stays and create still
    // works.
    test::new_document d;
    const express::base wall = d.doc.create(d.decl("IfcWall"));
    const express::base old_schema = d.doc.header().file_schema();
    test::temporary_directory folder;
    EXPECT_FALSE(d.doc.initialize(folder.path().string(), filetype::guess, false));
    EXPECT_EQ(d.doc.good().value(), file_open_status::open_failed);
    EXPECT_FALSE(wall);
    // The header is kept: an unrecognised directory replaces none.
    EXPECT_EQ(express::base(d.doc.header().file_schema()), old_schema);
    EXPECT_TRUE(d.doc.begin() == d.doc.end());
    EXPECT_EQ(korvane::test::library_error_of([&] { d.doc.create(d.decl("IfcWall")); }),
              "<no error>");
    // The failure logs exactly one SYS404 line, naming the path and the system's reason.
    EXPECT_EQ(d.log.lines(),
              (std::vector<std::string>{"error SYS404: Not a file: " + folder.path().string() +
                                        " (Is a directory)"}));
}

// Kinds 1, 2 and 4 make initialize fail without logging anything, but a header is still set, so
// header() does not throw.
TEST(Document, UnsupportedKindsGiveOpenFailedSilently) {
    for (int kind : {1, 2, 4}) {
        test::stored_log log;
        file doc(uninitialized_tag{}, log.get());
        EXPECT_FALSE(doc.initialize("whatever.ifc", filetype(kind), false)) << kind;
        EXPECT_EQ(doc.good().value(), file_open_status::open_failed);
        EXPECT_TRUE(log.lines().empty());
        // initialize gives a document its header in every case.
        EXPECT_EQ(korvane::test::library_error_of([&] { doc.header(); }), "<no error>");
    }
}

// A directory that only looks like a database does not open: status 1, no
// storage, and the error says why with RocksDB's words (the decision that
// opening failures say what failed).
TEST(Document, DirectoryThatOnlyLooksLikeADatabaseDoesNotOpen) {
    // A CURRENT file whose first line starts with "MANIFEST-" makes guess choose a database, but
    // opening the directory fails.
    test::temporary_directory folder;
    test::write_file(folder / "CURRENT", "MANIFEST-000001\n");
    test::stored_log log;
    file doc(folder.path().string(), filetype::guess, true, log.get());
    EXPECT_EQ(doc.good().value(), file_open_status::open_failed);
    const std::vector<std::string> logged = log.lines();
    ASSERT_EQ(logged.size(), 1u);
    // Only the prefix and the closing parenthesis are fixed; the reason text in between comes from
    // RocksDB and must not be empty.
    const std::string start = "error SYS404: Not a database: " + folder.path().string() + " (";
    EXPECT_EQ(logged[0].substr(0, start.size()), start) << logged[0];
    EXPECT_GT(logged[0].size(), start.size() + 1) << logged[0];
    EXPECT_EQ(logged[0].back(), ')');
    EXPECT_EQ(doc.begin(), doc.end());
    // With no storage behind the document, recalculate_id_counter throws "Storage not
    // initialized".
    EXPECT_EQ(korvane::test::library_error_of([&] { doc.recalculate_id_counter(); }),
              "Storage not initialized");
}

// guess_file_type over paths of every kind, links not followed.
TEST(GuessFileType, TellsDatabasesFromOtherDirectoriesAndFiles) {
    // The cases pin down the rule. A directory counts as a database only when its CURRENT is a
    // regular file whose first line starts with the nine characters "MANIFEST-", with or without a
    // line end. Files, missing paths and the empty path count as physical files, and so does a
    // link to a database directory, because links are not followed.
    test::temporary_directory root;
    const auto dir = [&](const std::string& name) {
        fs::create_directories(root / name);
        return (root / name).string();
    };
    const auto with_current = [&](const std::string& name, const std::string& text) {
        test::write_file(root / name / "CURRENT", text);
        return (root / name).string();
    };
    test::write_file(root / "model.ifc", "ISO-10303-21;");
    fs::create_symlink(root / "database", root / "link_to_database");
    struct guess_case {
        std::string path;
        filetype expected;
    };
    const std::vector<guess_case> cases = {
        {(root / "model.ifc").string(), filetype::step_physical_file},
        {(root / "missing.ifc").string(), filetype::step_physical_file},
        {"", filetype::step_physical_file},
        {dir("empty"), filetype::unrecognised_directory},
        {with_current("database", "MANIFEST-000005\nrest"), filetype::database_directory},
        {with_current("no_line_end", "MANIFEST-1"), filetype::database_directory},
        {with_current("exactly_nine", "MANIFEST-"), filetype::database_directory},
        {with_current("eight", "MANIFEST\n"), filetype::unrecognised_directory},
        {with_current("blank_first", " MANIFEST-000001\n"), filetype::unrecognised_directory},
        {with_current("second_line", "\nMANIFEST-000001\n"), filetype::unrecognised_directory},
        {with_current("empty_current", ""), filetype::unrecognised_directory},
        {(root / "link_to_database").string(), filetype::step_physical_file},
    };
    // CURRENT as a directory, as a FIFO (never waited on), and as a link to
    // a good CURRENT file.
    fs::create_directories(root / "current_dir" / "CURRENT");
    fs::create_directories(root / "current_fifo");
    ASSERT_EQ(mkfifo((root / "current_fifo" / "CURRENT").c_str(), 0600), 0);
    fs::create_directories(root / "current_link");
    fs::create_symlink(root / "database" / "CURRENT", root / "current_link" / "CURRENT");
    for (const guess_case& c : cases) {
        EXPECT_EQ(static_cast<int>(guess_file_type(c.path)), static_cast<int>(c.expected))
            << c.path;
    }
    EXPECT_EQ(guess_file_type((root / "current_dir").string()), filetype::unrecognised_directory);
    EXPECT_EQ(guess_file_type((root / "current_fifo").string()), filetype::unrecognised_directory);
    EXPECT_EQ(guess_file_type((root / "current_link").string()), filetype::unrecognised_directory);
}

// In a time zone five and a half hours east of UTC the stamp is the local
// time, not UTC (the test runs in a process of its own, so the zone it sets
// stays with it).
TEST(Document, CreateTimestampIsLocalTimeInNineteenCharacters) {
    // In the POSIX TZ format "KVT-5:30" the negative offset means five and a half hours east of
    // UTC. tzset applies it before any local time is computed.
    ASSERT_EQ(setenv("TZ", "KVT-5:30", 1), 0);
    tzset();
    const auto format = [](std::time_t at, bool local) {
        std::tm parts{};
        if (local) {
            localtime_r(&at, &parts);
        } else {
            gmtime_r(&at, &parts);
        }
        char text[32];
        return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts));
    };
    // The clock is read before and after the call, so a stamp taken across a second boundary still
    // matches one of the two times.
    const std::time_t before = std::time(nullptr);
    const std::string stamp = file::create_timestamp();
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(stamp.size(), 19u);
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_TRUE(stamp == format(before, true) || stamp == format(after, true)) << stamp;
    // With the offset being nonzero, the local stamp cannot equal the UTC one, which shows the
    // stamp is not taken in UTC.
    EXPECT_NE(stamp, format(before, false));
    EXPECT_NE(stamp, format(after, false));
}

}  // namespace
