// Real models: the IFC files of the shared data folder, read with the
// published schemas (the schema plugins the test tree builds from their
// EXPRESS files), and a hand-written file of raw UTF-8 literals.

#include <gtest/gtest.h>
#include <zlib.h>

#include <boost/dynamic_bitset.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"
#include "parse/document/file_state.h"
#include "tests/parse/document/model_text.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/document_comparison.h"
#include "tests/support/gzip_file.h"
#include "tests/support/shared_data.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using text_lines = std::vector<std::string>;
using test::read_bytes;

// One file of the shared data folder, with the figures its README gives:
// the size of the (unpacked) file and its number of instances (lines that
// start with "#").
struct real_model {
    const char* file;
    const char* schema;
    // The count of lines beginning with "#", as instance_lines computes it, and also the count of
    // instances iteration must find.
    std::size_t instances;
    // The size of the unpacked file, compared with the bytes read from path().
    std::uintmax_t bytes;
};

// Each row becomes one instantiation of the RealModel suite. The schema names the plugin SetUp
// requires, and the .gz row is unpacked before use.
const real_model real_models[] = {
    {"ifc2x3_ids_wooden_windows.ifc", "IFC2X3", 24761, 1184919},
    {"ifc4_gherkin_grf005_blank_map_conversion.ifc", "IFC4", 32183, 2926045},
    {"ifc4_wall_with_opening_and_window.ifc", "IFC4", 133, 12789},
    {"ifc4x3add2_tessellation_with_pixel_texture.ifc", "IFC4X3_ADD2", 60, 796767},
    {"ifc4x3_acca_rfi_track01.ifc.gz", "IFC4X3_ADD2", 224173, 19184654},
};

// gtest prints the parameter in test names: the file name, not its bytes.
void PrintTo(const real_model& model, std::ostream* out) { *out << model.file; }

// Builds the test name from the file name up to its first dot, with "-" turned into "_". For
// example, "ifc4x3_acca_rfi_track01.ifc.gz" gives "ifc4x3_acca_rfi_track01".
std::string real_model_label(const ::testing::TestParamInfo<real_model>& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

void use_ifc_schema_plugins() {
    // Makes the plugin manager search the test tree's ifc plugin directory for schema plugins.
    plugin::set_search_paths({test::test_plugin_directory("ifc").string()});
}

// Lines that start with "#", CRLF or LF alike.
std::size_t instance_lines(const std::string& text) {
    std::size_t count = 0;
    // Checks the first character of each line, then jumps past the next "\n". A final line with no
    // newline is still checked, and a "\r" stays at the end of its own line, so "A\r\n#1=X;"
    // counts 1. A "#" after leading spaces is not counted.
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '#') ++count;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

// The ways a model is opened here.
enum class model_source { path, paged_path, memory, lazy };

const char* model_source_name(model_source how) {
    switch (how) {
        case model_source::path:
            return "path";
        case model_source::paged_path:
            return "paged path";
        case model_source::memory:
            return "memory block";
        case model_source::lazy:
            return "lazy loading";
    }
    return "?";
}

std::unique_ptr<file> open(model_source how, const fs::path& path, logger& log) {
    // A memory block is built from the whole file's bytes through the buffer constructor. Every
    // other source starts uninitialized.
    if (how == model_source::memory) {
        const std::string bytes = read_bytes(path);
        return std::make_unique<file>(bytes.data(), static_cast<int>(bytes.size()), log);
    }
    auto document = std::make_unique<file>(uninitialized_tag{}, log);
    // Both flags are set before initialize receives the path. For a plain path both are false, and
    // at most one is ever true.
    document->paged_reading(how == model_source::paged_path);
    document->lazy_loading(how == model_source::lazy);
    document->initialize(path.string(), filetype::step_physical_file, true);
    return document;
}

// Writes `document`, reads the text back from a memory block into
// `reread`, and gives the text.
std::string write_and_read_again(file& document, logger& log, std::unique_ptr<file>& reread) {
    // Serialises through operator<< and parses the result as a memory block. The text is returned
    // so a caller can compare two writings.
    std::ostringstream out;
    out << document;
    const std::string text = out.str();
    reread = std::make_unique<file>(text.data(), static_cast<int>(text.size()), log);
    return text;
}

// One real model per test: the shared file itself, or a gzip-compressed one
// unpacked into a temporary folder that goes with the test.
class RealModel : public ::testing::TestWithParam<real_model> {
  protected:
    // GTEST_SKIP in SetUp skips the test body too, so a missing schema plugin makes the test skip
    // rather than fail.
    void SetUp() override {
        use_ifc_schema_plugins();
        // A build may leave out published schemas.
        if (!test::has_ifc_schema_plugin(GetParam().schema))
            GTEST_SKIP() << "this build has no schema plugin for " << GetParam().schema;
        // A plain shared file is used where it is. A gzip one is unpacked into folder_, which
        // lives as long as the fixture.
        path_ = test::readable_shared_file(GetParam().file, folder_.path());
    }

    const fs::path& path() const { return path_; }

  private:
    // Declared before path_, so it is destroyed after it.
    test::temporary_directory folder_;
    fs::path path_;
};

TEST_P(RealModel, OpensCleanlyWithEveryInstanceAndEveryReferenceResolved) {
    const real_model& model = GetParam();
    // The figures of the data folder's README, checked against the file.
    const std::string text = read_bytes(path());
    // The table's figures are checked first, so a changed data file shows up as such rather than
    // as a reader fault.
    EXPECT_EQ(text.size(), model.bytes);
    EXPECT_EQ(instance_lines(text), model.instances);

    test::stored_log log;
    auto document = open(model_source::path, path(), log.get());
    ASSERT_EQ(document->good().value(), file_open_status::opened);
    // A clean open leaves no log line at all, not even a warning.
    EXPECT_EQ(log.lines(), text_lines{});
    EXPECT_EQ(document->schema().name(), model.schema);

    std::size_t instances = 0;
    // Counting by iteration checks that as many instances were stored as there are "#" lines.
    for (auto it = document->begin(); it != document->end(); ++it) ++instances;
    EXPECT_EQ(instances, model.instances);
    EXPECT_EQ(test::check_references(*document), text_lines{});
}

// The instance a GlobalId finds; an empty handle when none.
express::base found_by_guid(const file& document, const std::string& guid) {
    // Turns a failed lookup into an empty handle, so the caller records a mismatch and moves on
    // rather than leaving the test on the exception.
    try {
        return document.instance_by_guid(guid);
    } catch (const korvane::exception&) {
        return express::base();
    }
}

TEST_P(RealModel, EveryRootedInstanceIsFoundByItsGlobalId) {
    test::stored_log log;
    auto document = open(model_source::path, path(), log.get());
    ASSERT_EQ(document->good().value(), file_open_status::opened);
    const declaration* root = document->ifcroot_type();
    ASSERT_NE(root, nullptr);

    std::size_t rooted = 0;
    std::size_t missed = 0;
    for (auto it = document->begin(); it != document->end(); ++it) {
        const express::base& instance = it->second;
        // Instances that are not of the root type are skipped. For the rest, attribute 0 is read
        // as the GlobalId and must be 22 characters long.
        if (!instance.declaration().is(*root)) continue;
        ++rooted;
        const std::string guid = instance.get_attribute_value(0);
        EXPECT_EQ(guid.size(), 22u) << "#" << it->first;
        if (found_by_guid(*document, guid) != instance) {
            ADD_FAILURE() << "#" << it->first << " not found by its GlobalId '" << guid << "'";
            // Stops after ten misses so a broken lookup does not flood the output.
            if (++missed == 10) break;
        }
    }
    EXPECT_GT(rooted, 0u);
    // The files hold no GlobalId twice: one entry per rooted instance.
    const auto& guids = impl::file_internals::state(*document).guid_view;
    std::size_t entries = 0;
    for (auto it = guids.begin(); it != guids.end(); ++it) ++entries;
    EXPECT_EQ(entries, rooted);
}

TEST_P(RealModel, WholeFilePagesMemoryBlockAndLazyLoadingGiveTheSameModel) {
    test::stored_log full_log;
    auto full = open(model_source::path, path(), full_log.get());
    ASSERT_EQ(full->good().value(), file_open_status::opened);
    // Each other source must open, log nothing, and compare equal to the plain full load, which
    // serves as the reference.
    for (model_source how : {model_source::paged_path, model_source::memory, model_source::lazy}) {
        test::stored_log log;
        auto other = open(how, path(), log.get());
        EXPECT_EQ(other->good().value(), file_open_status::opened) << model_source_name(how);
        EXPECT_EQ(log.lines(), text_lines{}) << model_source_name(how);
        EXPECT_EQ(test::compare_documents(*full, *other), text_lines{}) << model_source_name(how);
    }
}

TEST_P(RealModel, WrittenAndReadAgainGivesTheSameModel) {
    test::stored_log log;
    auto document = open(model_source::path, path(), log.get());
    ASSERT_EQ(document->good().value(), file_open_status::opened);

    test::stored_log reread_log;
    std::unique_ptr<file> reread;
    // First round trip: the written text must parse cleanly into a document equal to the loaded
    // one, with every reference resolved.
    const std::string written = write_and_read_again(*document, reread_log.get(), reread);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->good().value(), file_open_status::opened);
    EXPECT_EQ(reread_log.lines(), text_lines{});
    EXPECT_EQ(test::compare_documents(*document, *reread), text_lines{});
    EXPECT_EQ(test::check_references(*reread), text_lines{});

    // Written once more, the model reads back to the same text.
    std::unique_ptr<file> third;
    // Writing the reread document must reproduce the first text exactly. EXPECT_TRUE with ==
    // prints only the message, not both texts.
    const std::string rewritten = write_and_read_again(*reread, reread_log.get(), third);
    EXPECT_TRUE(rewritten == written) << "the second writing differs from the first";
}

// The inverse index of a loaded document against the references its
// instances hold: one record per reference (an instance that refers twice
// gives two), keyed by the instance referred to.
using reference_key = std::tuple<std::uint32_t, std::uint32_t, std::uint16_t, std::int16_t>;

// Collects (referenced id, referencing id, entity index, attribute index) for every instance
// reference held in attribute values. A list naming one target twice yields two equal records, and
// the sort makes the result independent of iteration order.
std::vector<reference_key> held_references(const file& document) {
    std::vector<reference_key> result;
    for (auto it = document.begin(); it != document.end(); ++it) {
        // Locks the weak handle to reach the instance's stored record and its attribute array.
        const auto record = it->second.data_weak().lock();
        const attribute_array* values = record->attributes();
        const auto entity = static_cast<std::uint16_t>(record->declaration().index_in_schema());
        const auto hold = [&](const express::base& target, std::size_t index) {
            const unsigned id = target.id();
            // Targets whose id is 0 are not recorded.
            if (id != 0) {
                result.emplace_back(id, it->first, entity, static_cast<std::int16_t>(index));
            }
        };
        for (std::size_t i = 0; i < values->size(); ++i) {
            // Tags 9, 15 and 19 are read as a single instance, a list of instances and a list of
            // lists of instances. Every other tag is skipped.
            switch (values->tag(i)) {
                case 9:
                    hold(values->ref<express::base>(i), i);
                    break;
                case 15:
                    for (const auto& target : values->ref<std::vector<express::base>>(i)) {
                        hold(target, i);
                    }
                    break;
                case 19:
                    for (const auto& list :
                         values->ref<std::vector<std::vector<express::base>>>(i)) {
                        for (const auto& target : list) hold(target, i);
                    }
                    break;
                default:
                    break;
            }
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<reference_key> indexed_references(file& document) {
    // Reads the inverse index straight from the document's in-memory storage and asks it, per
    // instance id, for the records of references to that instance.
    impl::in_memory_file_storage* storage = impl::file_internals::state(document).in_memory();
    std::vector<reference_key> result;
    for (auto it = document.begin(); it != document.end(); ++it) {
        storage->inverses.for_each_reference(it->first, [&](const impl::inverse_record& r) {
            result.emplace_back(r.referenced_id, r.referencing_id, r.entity_index,
                                r.attribute_index);
            // Returns true for each record, and every record the index passes in is collected.
            return true;
        });
    }
    std::sort(result.begin(), result.end());
    return result;
}

TEST_P(RealModel, InverseIndexHoldsEveryReferenceOnce) {
    test::stored_log log;
    auto document = open(model_source::path, path(), log.get());
    ASSERT_EQ(document->good().value(), file_open_status::opened);
    const std::vector<reference_key> held = held_references(*document);
    // Both lists are sorted, so equality means the same references with the same multiplicities.
    const std::vector<reference_key> indexed = indexed_references(*document);
    EXPECT_GT(held.size(), 0u);
    EXPECT_EQ(indexed.size(), held.size());
    EXPECT_TRUE(indexed == held) << "the inverse index differs from the references held";
    // Records minus tombstones plus pending must equal the held count. With 100 held, 105 records,
    // 5 tombstones and 0 pending the check passes; one extra record would make it 101 and fail.
    const impl::inverse_index& inverses =
        impl::file_internals::state(*document).in_memory()->inverses;
    // Nothing else: no record of a reference to an instance that is not there.
    EXPECT_EQ(inverses.records().size() - inverses.tombstones() + inverses.pending_count(),
              held.size());
}

// Values read from the files, where the files are hardest to read: long
// lists on lines of half a megabyte, binaries, escaped and plain literals.
struct value_check {
    // The model file this check belongs to, matched against the parameter's file name.
    const char* model;
    std::function<void(file&)> check;
};

// Looks an instance up by id and views it as an entity.
express::entity entity_of(file& document, int id) {
    return document.instance_by_id(id).as<express::entity>();
}

// ASSERT_EQ inside a void helper returns only from the helper. On a size mismatch, front and back
// are not read, and the calling test continues.
void expect_points(const std::vector<std::vector<double>>& points, std::size_t count,
                   const std::vector<double>& first, const std::vector<double>& last) {
    ASSERT_EQ(points.size(), count);
    EXPECT_EQ(points.front(), first);
    EXPECT_EQ(points.back(), last);
}

// One check per model, keyed by file name, each reading a few values where its file is hardest to
// parse.
const value_check value_checks[] = {
    {"ifc2x3_ids_wooden_windows.ifc",
     [](file& document) {
         const express::entity project = entity_of(document, 127);
         EXPECT_EQ(project.get_value<std::string>("GlobalId"), "3TKr31$Nz4QRcLpBlUO4A4");
         EXPECT_EQ(project.get_value<std::string>("LongName"), "Voorbeeldkozijn");
         EXPECT_EQ(project.get_value<std::string>("Phase"), "Versie 1");
         const auto contexts =
             project.get_value<std::vector<express::base>>("RepresentationContexts");
         ASSERT_EQ(contexts.size(), 1u);
         EXPECT_EQ(contexts[0], document.instance_by_id(119));
     }},
    {"ifc4_gherkin_grf005_blank_map_conversion.ifc",
     [](file& document) {
         expect_points(
             entity_of(document, 34996).get_value<std::vector<std::vector<double>>>("CoordList"),
             9112, {515.539732278833, 515.53973227883, 3897.02414047798},
             {135.60078311991, 517.449731209259, 3890.9907706698});
     }},
    {"ifc4_wall_with_opening_and_window.ifc",
     [](file& document) {
         EXPECT_EQ(entity_of(document, 1).get_value<std::string>("Description"),
                   "Description of Default Project");
     }},
    {"ifc4x3add2_tessellation_with_pixel_texture.ifc",
     [](file& document) {
         const express::entity texture = entity_of(document, 57);
         EXPECT_EQ(texture.get_value<std::int64_t>("Width"), 256);
         EXPECT_EQ(texture.get_value<std::int64_t>("ColourComponents"), 4);
         const auto pixels = texture.get_value<std::vector<boost::dynamic_bitset<>>>("Pixel");
         ASSERT_EQ(pixels.size(), 65536u);
         // "0000000FF" and "0C0C0C0FF": no unused bits, then 32 bits.
         EXPECT_EQ(pixels.front().size(), 32u);
         // to_ulong takes bit 0 as the least significant, so a 32-bit set reads back as the
         // hexadecimal value the file spells.
         EXPECT_EQ(pixels.front().to_ulong(), 0x000000FFul);
         EXPECT_EQ(pixels.back().to_ulong(), 0xC0C0C0FFul);
     }},
    {"ifc4x3_acca_rfi_track01.ifc.gz",
     [](file& document) {
         // Written 'D\X2\0027\X0\Urso' in the file.
         EXPECT_EQ(entity_of(document, 3).get_value<std::string>("FamilyName"), "D'Urso");
         expect_points(
             entity_of(document, 238).get_value<std::vector<std::vector<double>>>("CoordList"),
             8403, {1.6473107598722E-1, -8.50991249084473E-1, -3.1491696834564E-2},
             {1.64911561621086E-1, -8.62371028463624E-1, -2.26817792376617E-2});
     }},
};

TEST_P(RealModel, SampleValuesReadAsWritten) {
    test::stored_log log;
    auto document = open(model_source::path, path(), log.get());
    ASSERT_EQ(document->good().value(), file_open_status::opened);
    std::size_t checked = 0;
    for (const value_check& c : value_checks) {
        // Only the entry for this test's file runs. checked must end at 1, so a model with no
        // entry, or with two, fails.
        if (std::string(c.model) != GetParam().file) continue;
        c.check(*document);
        ++checked;
    }
    EXPECT_EQ(checked, 1u);
}

// Runs every RealModel test once per table row, named by real_model_label.
INSTANTIATE_TEST_SUITE_P(SharedData, RealModel, ::testing::ValuesIn(real_models), real_model_label);

// The sample model beside the tests is the shared file, unchanged.
TEST(RealModels, SampleModelIsACopyOfTheSharedFile) {
    const std::string name = "ifc4_wall_with_opening_and_window.ifc";
    // Compared with == so a failure does not print both files.
    EXPECT_TRUE(read_bytes(fs::path(KORVANE_TEST_DATA_DIR) / name) ==
                read_bytes(fs::path(KORVANE_SHARED_DATA_DIR) / name));
}

// Raw UTF-8 in literals (the real files hold none) passes through as it is,
// beside the escapes for the same characters.
TEST(RealModels, RawUtf8LiteralsReadAsTheirText) {
    use_ifc_schema_plugins();
    const fs::path path = fs::path(KORVANE_TEST_DATA_DIR) / "literals" / "raw_utf8.ifc";
    // Lazy loading is not one of the sources tried here.
    for (model_source how : {model_source::path, model_source::paged_path, model_source::memory}) {
        test::stored_log log;
        auto document = open(how, path, log.get());
        ASSERT_EQ(document->good().value(), file_open_status::opened) << model_source_name(how);
        EXPECT_EQ(log.lines(), text_lines{}) << model_source_name(how);

        const express::entity project = document->instance_by_id(1).as<express::entity>();
        EXPECT_EQ(project.get_value<std::string>("Name"), "Caf\u00e9 S\u00fcd");
        EXPECT_EQ(project.get_value<std::string>("Description"),
                  "\u6771\u4eac\u306e\u99c5 \U0001F3D7");
        EXPECT_EQ(project.get_value<std::string>("LongName"), "\u0396-\u03bb 'quoted' \\ back");

        const express::entity escaped = document->instance_by_id(2).as<express::entity>();
        EXPECT_EQ(escaped.get_value<std::string>("Name"), "Gr\u00f6\u00dfe");
        // The same characters escaped and raw read alike.
        EXPECT_EQ(escaped.get_value<std::string>("Description"),
                  "\u20ac \u00e9\u00e9 \U0001F3D7\U0001F3D7");
        const express::base label = escaped.get_value<express::base>("NominalValue");
        EXPECT_EQ(label.declaration().name(), "IfcLabel");
        EXPECT_EQ(static_cast<std::string>(label.get_attribute_value(0)), "na\u00efve \u00c5");
    }
}

TEST(RealModels, RawUtf8LiteralsSurviveWritingAndReading) {
    use_ifc_schema_plugins();
    const fs::path path = fs::path(KORVANE_TEST_DATA_DIR) / "literals" / "raw_utf8.ifc";
    test::stored_log log;
    auto document = open(model_source::path, path, log.get());
    ASSERT_EQ(document->good().value(), file_open_status::opened);
    std::unique_ptr<file> reread;
    // Both loads log into the same stored log, so the empty check covers the reread as well.
    write_and_read_again(*document, log.get(), reread);
    ASSERT_TRUE(reread);
    EXPECT_EQ(log.lines(), text_lines{});
    EXPECT_EQ(test::compare_documents(*document, *reread), text_lines{});
}

// The test helpers themselves: a difference in one value is found and
// named; gzip data that is not whole is refused rather than read short.
TEST(RealModels, ComparisonNamesTheValueThatDiffers) {
    use_ifc_schema_plugins();
    const fs::path path = fs::path(KORVANE_TEST_DATA_DIR) / "literals" / "raw_utf8.ifc";
    std::string text = read_bytes(path);
    // Split into two literals because a hex escape takes every following hex digit: written as one
    // literal, "\x9f" would absorb the "e".
    const std::string changed =
        "'Gr\xc3\xb6\xc3\x9f"
        "e'";
    const std::size_t at = text.find(changed);
    ASSERT_NE(at, std::string::npos);
    // Replaces the quoted raw UTF-8 Name of #2 with a plain ASCII value of another length, leaving
    // the rest of the file unchanged.
    text.replace(at, changed.size(), "'Grosse'");
    test::stored_log log;
    auto original = open(model_source::path, path, log.get());
    file other(text.data(), static_cast<int>(text.size()), log.get());
    ASSERT_EQ(other.good().value(), file_open_status::opened);
    // The comparison names the instance, attribute index, value tag and both values, one line per
    // difference; only this one difference is expected.
    EXPECT_EQ(test::compare_documents(*original, other),
              text_lines{"#2 attribute 0: tag 6 'Gr\u00f6\u00dfe' / tag 6 'Grosse'"});
}

TEST(RealModels, DamagedGzipIsRefused) {
    test::temporary_directory folder;
    // 100000 identical bytes compress to a small file that still holds deflate data followed by
    // the gzip trailer.
    const std::string text(100000, 'x');
    {
        // The enclosing block closes the gzip stream before anything reads the file back.
        gzFile out = gzopen((folder / "whole.gz").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())),
                  static_cast<int>(text.size()));
        ASSERT_EQ(gzclose(out), Z_OK);
    }
    // A whole round trip comes first, showing the helper works before checking that it refuses bad
    // input.
    test::gunzip_file(folder / "whole.gz", folder / "whole");
    EXPECT_TRUE(read_bytes(folder / "whole") == text);

    const std::string packed = read_bytes(folder / "whole.gz");
    // Dropping the last 12 bytes removes the 8-byte gzip trailer and part of the compressed data.
    test::write_file(folder / "cut.gz", packed.substr(0, packed.size() - 12));
    test::write_file(folder / "plain.txt", text);
    // A truncated stream, a file that is not gzip, and a missing file must each throw
    // std::runtime_error.
    for (const char* name : {"cut.gz", "plain.txt", "missing.gz"}) {
        EXPECT_THROW(test::gunzip_file(folder / name, folder / "out"), std::runtime_error) << name;
    }
}

}  // namespace
