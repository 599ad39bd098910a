/*
 * Checks the text a plugin manager gives when no usable plugin file turns up. A fixture lays out
 * one folder of each kind under a temporary root, and a manager searches them in a set order. The
 * tests compare not_found_notice with literals built from the quoted folder paths. Each folder
 * appears in the order it was added, with a note on what was found there. Further cases cover a
 * repeated folder, a manager with no folders and the wording of metadata_mismatch.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/plugin/manager.h"
#include "korvane/plugin/metadata.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane::plugin;
using korvane::test::temporary_directory;
using korvane::test::write_file;
namespace fs = std::filesystem;

// Wraps the path's native string in double quotes, without escaping, which is how the expected
// notices spell each folder.
std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// Every sort of folder a search can meet, each in its own place, searched in
// an order that is not the order of their paths.
struct searched_folders {
    // Declared first so that it is constructed before the paths below, which are initialised from
    // it in declaration order.
    temporary_directory root;
    // Exists but holds only the file for another schema, so the asked file is absent here.
    const fs::path without_file = root / "without_file";
    // Never created, so the search meets a folder that does not exist.
    const fs::path missing = root / "missing";
    // A regular file standing where a folder is expected.
    const fs::path plain_file = root / "plain_file";
    // Holds the asked file; the test hands it in as already rejected, with a reason of its own.
    const fs::path passed_over = root / "passed_over";
    // Holds the asked file and is searched last; the expected notice reports it as present but not
    // tried.
    const fs::path not_tried = root / "not_tried";
    // Holds a directory under the asked file's name instead of a regular file.
    const fs::path file_is_folder = root / "file_is_folder";
    const std::string file = "korvane_parse_schema_ifc4.so";

    // Builds each folder's state on disk; without_file is created before its file is written, and
    // missing is left uncreated on purpose.
    searched_folders() {
        fs::create_directory(without_file);
        write_file(without_file / "korvane_parse_schema_ifc2x3.so", "x");
        write_file(plain_file, "x");
        write_file(passed_over / file, "x");
        write_file(not_tried / file, "x");
        fs::create_directories(file_is_folder / file);
    }

    // Returns a new manager on each call, with the folders added in a fixed order. Alphabetical
    // order would put file_is_folder first, so a notice that sorted the folders would fail the
    // expected string.
    manager searching() const {
        manager m;
        for (const fs::path& folder :
             {passed_over, without_file, missing, plain_file, file_is_folder, not_tried}) {
            m.add_search_path(folder);
        }
        return m;
    }
};

// Every fixture folder appears once, in search order, with its own note. For passed_over the note
// is the reason supplied in the list, not one read from disk.
TEST(NotFoundNotice, NamesTheFileAndEveryFolderInOrder) {
    const searched_folders f;
    const std::vector<passed_over_file> passed_over = {
        {f.passed_over / f.file, "its metadata serves another schema"}};
    const std::string expected =
        "No usable plugin file korvane_parse_schema_ifc4.so in the folders searched, in order: " +
        quoted(f.passed_over) + " (passed over: its metadata serves another schema), " +
        quoted(f.without_file) + " (no such file), " + quoted(f.missing) + " (no such folder), " +
        quoted(f.plain_file) + " (not a folder), " + quoted(f.file_is_folder) +
        " (not a regular file), " + quoted(f.not_tried) + " (present, not tried)";
    // The base name is normalised as discover_exact normalises it.
    for (const char* base_name : {"parse_schema_ifc4", "korvane_parse_schema_ifc4"}) {
        // Both spellings must give korvane_parse_schema_ifc4.so, so the prefix is not doubled when
        // already present; the streamed name shows which spelling failed.
        EXPECT_EQ(f.searching().not_found_notice(base_name, passed_over), expected) << base_name;
    }
}

// Duplicates are not collapsed: a folder added twice is reported twice with the same note.
TEST(NotFoundNotice, AFolderGivenTwiceIsSaidTwice) {
    const searched_folders f;
    manager m;
    m.add_search_path(f.without_file);
    m.add_search_path(f.without_file);
    // Called without a passed-over list, since nothing was rejected here.
    EXPECT_EQ(m.not_found_notice("parse_schema_ifc4"),
              "No usable plugin file korvane_parse_schema_ifc4.so in the folders searched, in "
              "order: " +
                  quoted(f.without_file) + " (no such file), " + quoted(f.without_file) +
                  " (no such file)");
}

// With no search paths the folder list reads "none" rather than being left empty.
TEST(NotFoundNotice, AManagerWithoutFoldersSearchedNone) {
    EXPECT_EQ(manager().not_found_notice("geometry_kernel_mesh"),
              "No usable plugin file korvane_geometry_kernel_mesh.so in the folders searched, in "
              "order: none");
}

// Unset fields still appear: format prints as an empty quoted string, and kind prints as its
// number, 1 for mapping.
TEST(NotFoundNotice, MetadataMismatchShowsEveryField) {
    metadata meta;
    meta.kind = mapping;
    meta.id = "geometry_mapping_renamed";
    meta.schema = "IFC2X3";
    EXPECT_EQ(metadata_mismatch(meta),
              "its metadata gives kind 1, id \"geometry_mapping_renamed\", schema \"IFC2X3\", "
              "format \"\"");
}

}  // namespace
