// Every way a database directory fails to open as a document says why on
// the document's logger, with its status: a schema that nothing provides
// (named), no single schema name, an unreadable one, nothing written out
// yet, a lock held by another process or another document, a directory
// that cannot be written, and no database at all.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rocksdb/db.h>

#include "korvane/parse/file.h"
#include "korvane/parse/schema.h"
#include "korvane/plugin/manager.h"
#include "parse/database/database_keys.h"
#include "parse/database/database_options.h"
#include "parse/database/stored_value.h"
#include "tests/parse/database/small_file_system.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using korvane::test::temporary_directory;
namespace fs = std::filesystem;

// A database directory whose FILE_SCHEMA key holds `value` (none when
// null), written with RocksDB alone.
void write_database(const fs::path& path, const std::string* value) {
    rocksdb::DB* opened = nullptr;
    ASSERT_TRUE(rocksdb::DB::Open(impl::make_database_options(), path.string(), &opened).ok());
    std::unique_ptr<rocksdb::DB> database(opened);
    if (value != nullptr) {
        ASSERT_TRUE(
            database
                ->Put(rocksdb::WriteOptions(), impl::header_attribute_key("file_schema", 0), *value)
                .ok());
    }
    ASSERT_TRUE(database->Close().ok());
}

std::string schema_names(const std::vector<std::string>& names) {
    std::string value;
    impl::encode_stored_value(value, names);
    return value;
}

// A complete database of the test schema, written through a document.
void write_document(const fs::path& path) {
    static const std::unique_ptr<schema_definition> schema =
        test::build_test_schema("KORVANE_OPEN_FAILURES_SCHEMA");
    file doc(schema.get(), filetype::database_directory, path.string(), logger::root());
}

// Another process holding the lock of the database at `path` as RocksDB
// takes it; released when destroyed.
class lock_holder {
  public:
    explicit lock_holder(const fs::path& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            const int file = ::open((path / "LOCK").c_str(), O_RDWR | O_CREAT, 0644);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char held = file >= 0 && ::fcntl(file, F_SETLK, &lock) == 0 ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 'n';
        if (::read(ready[0], &held, 1) != 1) held = 'n';
        ::close(ready[0]);
        holding_ = held == 'y';
    }
    lock_holder(const lock_holder&) = delete;
    lock_holder& operator=(const lock_holder&) = delete;
    ~lock_holder() {
        if (child_ <= 0) return;
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    bool holding() const { return holding_; }

  private:
    pid_t child_ = -1;
    bool holding_ = false;
};

// What a case leaves for the opening: the path, whatever must stay alive
// while it is opened, or why the case cannot run here.
struct prepared {
    fs::path path;
    std::shared_ptr<void> keep;
    std::string skip;
};

// A database that cannot be written: on a file system mounted read-only
// (as root), or in a folder without write permission (as anyone else).
prepared unwritable_database(const fs::path& dir) {
    prepared p{dir / "disk" / "db", nullptr, ""};
    if (::geteuid() == 0) {
        auto disk = std::make_shared<test::kills::small_file_system>(dir / "disk", 8 << 20);
        if (!disk->mounted()) return {p.path, nullptr, disk->why_not()};
        write_document(p.path);
        if (!disk->remount("ro")) return {p.path, nullptr, "cannot remount read-only"};
        p.keep = disk;
        return p;
    }
    write_document(p.path);
    fs::permissions(p.path, fs::perms::owner_read | fs::perms::owner_exec);
    p.keep = std::shared_ptr<void>(
        nullptr, [path = p.path](void*) { fs::permissions(path, fs::perms::owner_all); });
    return p;
}

struct failure_case {
    const char* name;
    std::function<prepared(const fs::path&)> prepare;
    bool read_only;
    file_open_status::file_open_enum status;
    // The message, "<path>" standing for the database's path.
    std::string message;
    // Whether the search for the schema's plugin is noticed before it
    // (SchemaPluginSearchIsNoticedFirst says how).
    bool searches_schema_plugin = false;
};

std::string with_path(std::string text, const std::string& path) {
    const std::size_t at = text.find("<path>");
    if (at != std::string::npos) text.replace(at, 6, path);
    return text;
}

TEST(DatabaseOpenFailures, EveryFailureSaysWhy) {
    const std::string absent_name = "KORVANE_NO_SUCH_SCHEMA";
    const failure_case cases[] = {
        {"a schema nothing provides",
         [&](const fs::path& dir) {
             const std::string value = schema_names({absent_name});
             write_database(dir / "db", &value);
             return prepared{dir / "db", nullptr, ""};
         },
         false, file_open_status::schema_unavailable,
         "error SYS404: Schema not available: database <path> needs " + absent_name +
             ", which no registered schema or schema plugin provides",
         true},
        {"two schema names",
         [](const fs::path& dir) {
             const std::string value = schema_names({"IFC2X3", "IFC4"});
             write_database(dir / "db", &value);
             return prepared{dir / "db", nullptr, ""};
         },
         true, file_open_status::schema_unavailable,
         "error SYS404: Database <path> names 2 schemas instead of one (IFC2X3, IFC4)"},
        {"an unreadable schema name",
         [](const fs::path& dir) {
             const std::string value = "Gnot a list";
             write_database(dir / "db", &value);
             return prepared{dir / "db", nullptr, ""};
         },
         false, file_open_status::schema_unavailable,
         "error SYS404: Damaged database: <path> (its schema name does not read as a list)"},
        {"nothing written out",
         [](const fs::path& dir) {
             write_database(dir / "db", nullptr);
             return prepared{dir / "db", nullptr, ""};
         },
         true, file_open_status::schema_unavailable,
         "error SYS404: Incomplete database: <path> holds no schema name (no model was written "
         "out to it completely)"},
        {"locked by another process",
         [](const fs::path& dir) {
             write_document(dir / "db");
             auto holder = std::make_shared<lock_holder>(dir / "db");
             if (!holder->holding()) return prepared{dir / "db", nullptr, "no lock taken"};
             return prepared{dir / "db", holder, ""};
         },
         false, file_open_status::open_failed,
         "error SYS404: Database in use: <path> is locked by another writer (IO error: "},
        {"locked by another document",
         [](const fs::path& dir) {
             write_document(dir / "db");
             auto writer = std::make_shared<file>(
                 (dir / "db").string(), filetype::database_directory, false, logger::root());
             return prepared{dir / "db", writer, ""};
         },
         false, file_open_status::open_failed,
         "error SYS404: Database in use: <path> is locked by another writer (IO error: "},
        {"not writable", unwritable_database, false, file_open_status::open_failed,
         "error SYS404: Database not writable: <path> (IO error: "},
        {"no database, read-only",
         [](const fs::path& dir) {
             return prepared{dir / "missing", nullptr, ""};
         },
         true, file_open_status::open_failed, "error SYS404: Not a database: <path> (IO error: "},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        temporary_directory dir;
        const prepared p = c.prepare(dir.path());
        if (!p.skip.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << p.skip << "\n";
            continue;
        }
        test::stored_log log;
        file doc(uninitialized_tag(), log.get());
        EXPECT_FALSE(doc.initialize(p.path.string(), filetype::database_directory, c.read_only));
        EXPECT_EQ(doc.good().value(), c.status);
        std::vector<std::string> logged = log.lines();
        if (c.searches_schema_plugin) {
            ASSERT_FALSE(logged.empty());
            EXPECT_EQ(logged[0].rfind("notice: No usable plugin file korvane_parse_schema_", 0), 0u)
                << logged[0];
            logged.erase(logged.begin());
        }
        ASSERT_EQ(logged.size(), 1u);
        const std::string expected = with_path(c.message, p.path.string());
        EXPECT_EQ(logged[0].substr(0, expected.size()), expected) << logged[0];
    }
}

// The schema a database names is looked for as a plugin like any other:
// when none serves it, the document's logger hears first where the search
// looked and what it found, then why the database did not open.
TEST(DatabaseOpenFailures, SchemaPluginSearchIsNoticedFirst) {
    temporary_directory dir;
    const fs::path path = dir / "db";
    const std::string value = schema_names({"Korvane_Missing_Schema"});
    write_database(path, &value);
    // A plugin of that name that serves another schema, and a folder without one.
    const fs::path plugins = dir / "plugins";
    fs::create_directories(plugins);
    fs::copy_file(test::test_schema_plugin("wrong_metadata", "WRONG_METADATA"),
                  plugins / "korvane_parse_schema_korvane_missing_schema.so");
    const fs::path empty = dir / "empty";
    fs::create_directories(empty);
    plugin::set_search_paths({empty.string(), plugins.string()});

    test::stored_log log;
    file doc(uninitialized_tag(), log.get());
    EXPECT_FALSE(doc.initialize(path.string(), filetype::database_directory, true));
    EXPECT_EQ(doc.good().value(), file_open_status::schema_unavailable);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "notice: No usable plugin file korvane_parse_schema_korvane_missing_schema.so in "
                  "the folders searched, in order: \"" +
                      empty.string() + "\" (no such file), \"" + plugins.string() +
                      "\" (passed over: its metadata gives kind 0, id "
                      "\"parse_schema_some_other_schema\", schema \"SOME_OTHER_SCHEMA\", format "
                      "\"\")",
                  "error SYS404: Schema not available: database " + path.string() +
                      " needs Korvane_Missing_Schema, which no registered schema or schema plugin "
                      "provides"}));
}

}  // namespace
