// The bytes a document is written as, compared whole with what the writer
// wrote for the same models before it was made faster: hand-written models
// against the files under tests/data/written/expected, the shared real
// models against the size and a digest of their text. Any change of a
// number's digits, of a literal's escapes or of the order of instances
// shows here, even where the text would still read back as the same model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"
#include "tests/parse/document/model_text.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/shared_data.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

using test::read_bytes;
using test::written_text;

// 64-bit FNV-1a: a digest that stays the same on every platform.
std::uint64_t digest(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string hex(std::uint64_t value) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The first line where two texts differ, for a readable failure.
std::string first_difference(const std::string& expected, const std::string& actual) {
    std::istringstream a(expected);
    std::istringstream b(actual);
    std::string line_a;
    std::string line_b;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, line_a));
        const bool more_b = static_cast<bool>(std::getline(b, line_b));
        if (!more_a && !more_b) return "no line differs";
        if (line_a != line_b || more_a != more_b) {
            return "line " + std::to_string(line) + "\nexpected: " + line_a +
                   "\nwritten:  " + line_b;
        }
    }
}

fs::path data_folder() { return fs::path(KORVANE_TEST_DATA_DIR); }

// Every hand-written model of the test schema that opens, with the writing
// of which it is compared: "<folder>_<name>" under written/expected.
TEST(WrittenBytes, HandWrittenModelsAreWrittenAsBefore) {
    plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
    const std::unique_ptr<schema_definition> streamer_schema =
        test::build_test_schema("STREAMER_TEST");

    std::vector<fs::path> paths;
    for (const char* folder : {"copy", "document", "round_trip", "streamer", "written"}) {
        for (const auto& entry : fs::directory_iterator(data_folder() / folder)) {
            if (entry.path().extension() == ".ifc") paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());

    int compared = 0;
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        test::stored_log log;
        const file document(path.string(), filetype::step_physical_file, true, log.get());
        if (!document.good()) continue;
        const fs::path expected_path =
            data_folder() / "written" / "expected" /
            (path.parent_path().filename().string() + "_" + path.filename().string());
        ASSERT_TRUE(fs::exists(expected_path)) << expected_path;
        const std::string expected = read_bytes(expected_path);
        const std::string text = written_text(document);
        EXPECT_EQ(text == expected, true) << first_difference(expected, text);
        ++compared;
    }
    // The values fixture and most models of the other folders open.
    EXPECT_GE(compared, 19);
}

// `text` with every instance name "#N" made "#" N * 2^20.
std::string renumbered(const std::string& text) {
    const std::regex name("#([0-9]+)");
    std::string result;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
        result.append(last, (*it)[0].first);
        result += "#" + std::to_string(std::stoull((*it)[1].str()) << 20);
        last = (*it)[0].second;
    }
    result.append(last, text.cend());
    return result;
}

// The instance lines of a file in reverse order, the rest as it stands.
std::string instances_reversed(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::size_t> instance_lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("#", 0) == 0) instance_lines.push_back(i);
    }
    for (std::size_t k = 0; k < instance_lines.size() / 2; ++k) {
        std::swap(lines[instance_lines[k]], lines[instance_lines[instance_lines.size() - 1 - k]]);
    }
    std::string result;
    for (const std::string& line : lines) result += line + "\n";
    return result;
}

// Ids that share their low bits, read in falling order, leave the id map
// holding them out of order: the writer sorts them, and the text is that of
// the same model numbered as read.
TEST(WrittenBytes, IdsTheMapHoldsOutOfOrderAreWrittenInIdOrder) {
    plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
    const std::unique_ptr<schema_definition> streamer_schema =
        test::build_test_schema("STREAMER_TEST");
    const test::temporary_directory folder;
    const fs::path path = folder.path() / "values.ifc";
    std::ofstream(path, std::ios::binary)
        << instances_reversed(renumbered(read_bytes(data_folder() / "written" / "values.ifc")));

    test::stored_log log;
    const file document(path.string(), filetype::step_physical_file, true, log.get());
    ASSERT_TRUE(document.good());
    const std::string expected =
        renumbered(read_bytes(data_folder() / "written" / "expected" / "written_values.ifc"));
    const std::string text = written_text(document);
    EXPECT_EQ(text == expected, true) << first_difference(expected, text);
}

// A shared real model with the size and digest of its written text.
struct written_model {
    const char* file;
    const char* schema;
    std::size_t bytes;
    std::uint64_t digest;
};

void PrintTo(const written_model& model, std::ostream* out) { *out << model.file; }

class WrittenRealModel : public ::testing::TestWithParam<written_model> {};

TEST_P(WrittenRealModel, IsWrittenAsBefore) {
    const written_model& model = GetParam();
    plugin::set_search_paths({test::test_plugin_directory("ifc").string()});
    if (!test::has_ifc_schema_plugin(model.schema)) {
        GTEST_SKIP() << "this build has no schema plugin for " << model.schema;
    }
    const test::temporary_directory folder;
    const fs::path path = test::readable_shared_file(model.file, folder.path());
    test::stored_log log;
    const file document(path.string(), filetype::step_physical_file, true, log.get());
    ASSERT_TRUE(document.good());
    const std::string text = written_text(document);
    EXPECT_EQ(text.size(), model.bytes);
    EXPECT_EQ(hex(digest(text)), hex(model.digest));
}

const written_model written_models[] = {
    {"ifc2x3_ids_wooden_windows.ifc", "IFC2X3", 1158970, 0x6a9be48fa2783d53u},
    {"ifc4_gherkin_grf005_blank_map_conversion.ifc", "IFC4", 2926040, 0x977e1ac75e4fac1fu},
    {"ifc4_wall_with_opening_and_window.ifc", "IFC4", 8148, 0xb141f302543564a2u},
    {"ifc4x3add2_tessellation_with_pixel_texture.ifc", "IFC4X3_ADD2", 796626, 0x1f11ce74c02e2661u},
    {"ifc4x3_acca_rfi_track01.ifc.gz", "IFC4X3_ADD2", 17642938, 0xf137d014821d9b40u},
};

INSTANTIATE_TEST_SUITE_P(SharedData, WrittenRealModel, ::testing::ValuesIn(written_models),
                         [](const ::testing::TestParamInfo<written_model>& param_info) {
                             std::string name = param_info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// Raw UTF-8 in literals (read as it stands) is written in escapes.
TEST(WrittenBytes, RawUtf8LiteralsAreWrittenAsBefore) {
    plugin::set_search_paths({test::test_plugin_directory("ifc").string()});
    if (!test::has_ifc_schema_plugin("IFC4")) GTEST_SKIP() << "no IFC4 schema plugin";
    test::stored_log log;
    const file document((data_folder() / "literals" / "raw_utf8.ifc").string(),
                        filetype::step_physical_file, true, log.get());
    ASSERT_TRUE(document.good());
    const std::string expected =
        read_bytes(data_folder() / "written" / "expected" / "literals_raw_utf8.ifc");
    const std::string text = written_text(document);
    EXPECT_EQ(text == expected, true) << first_difference(expected, text);
}

// An instance's text: a reference whose record is gone fails the writing
// with the handle's error, after the text before it, alone and in a list.
TEST(WrittenBytes, AReferenceToARecordThatIsGoneFailsTheWriting) {
    const std::unique_ptr<schema_definition> schema = test::build_test_schema("WRITTEN_GONE");
    const auto decl = [&](const char* name) -> const declaration& {
        return *schema->declaration_by_name(name);
    };
    const std::string deleted = "Trying to access deleted instance reference";

    auto kept = test::make_record(decl("IfcWall"), 7);
    auto gone = test::make_record(decl("IfcWall"), 8);
    auto every_kind = test::make_record(decl("IfcEveryKind"), 1);
    // AnInstance, then InstanceList holding a live and a gone reference.
    every_kind->set_attribute_value(7, express::base(kept));
    every_kind->set_attribute_value(
        15, std::vector<express::base>{express::base(kept), express::base(gone)});
    gone.reset();

    std::ostringstream out;
    EXPECT_EQ(test::error_of<std::runtime_error>([&] { every_kind->to_string(out, true); }),
              deleted);
    EXPECT_EQ(out.str(), "($,$,$,$,$,$,$,#7,$,$,$,$,$,$,$,(#7,");

    // The same reference alone.
    auto holder = test::make_record(decl("IfcEveryKind"), 2);
    auto short_lived = test::make_record(decl("IfcWall"), 9);
    holder->set_attribute_value(7, express::base(short_lived));
    short_lived.reset();
    std::ostringstream alone;
    EXPECT_EQ(test::error_of<std::runtime_error>([&] { holder->to_string(alone, true); }), deleted);
    EXPECT_EQ(alone.str(), "($,$,$,$,$,$,$,");
}

// A whole document is written reading its references in place; a reference
// whose record is gone (stored raw, past the document's upkeep) still fails
// the writing with the handle's error, and the lines before it reach the
// stream.
TEST(WrittenBytes, ADocumentReferringToARecordThatIsGoneFailsTheWriting) {
    plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
    const std::unique_ptr<schema_definition> streamer_schema =
        test::build_test_schema("STREAMER_TEST");
    test::stored_log log;
    const file document((data_folder() / "written" / "values.ifc").string(),
                        filetype::step_physical_file, true, log.get());
    ASSERT_TRUE(document.good());

    auto gone = test::make_record(*document.schema().declaration_by_name("IfcCartesianPoint"), 99);
    // The wall #6, attribute 2 (ObjectPlacement).
    const std::shared_ptr<instance_data> wall = document.instance_by_id(6).data_weak().lock();
    wall->set_attribute_value(2, express::base(gone));
    gone.reset();

    std::ostringstream out;
    EXPECT_EQ(test::error_of<std::runtime_error>([&] { out << document; }),
              "Trying to access deleted instance reference");
    // The text made before the failure, up to the value that failed.
    const std::string text = out.str();
    const std::string last_line = "\n#6=IFCWALL('1abcdefghijklmnopqrstu','\\X2\\6771\\X0\\',";
    ASSERT_GE(text.size(), last_line.size());
    EXPECT_EQ(text.substr(text.size() - last_line.size()), last_line);
    EXPECT_NE(text.find("\n#5=IFCWALL("), std::string::npos);
}

}  // namespace
