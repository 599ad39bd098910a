/*
 * Tests read_header_section. It reads the ISO-10303-21 preamble and the FILE_DESCRIPTION,
 * FILE_NAME and FILE_SCHEMA entities of the HEADER section from an spf_lexer into an spf_header,
 * and stops just after FILE_SCHEMA's semicolon. header_run feeds a caller-fed full_buffer_impl
 * through a file_reader and a lexer, with in-memory storage, and a stored log collects every
 * message. The cases cover comments and blanks, empty lists, a table of malformed inputs matched
 * against the exact logged lines, a read that fails partway, references inside header lists,
 * joining schema names, and the same header over every byte source in test::all_inputs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/file_reader.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/spf_header.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/streamer/header_parser.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "tests/parse/document/input_fixtures.h"
#include "tests/parse/document/reader_fixtures.h"

namespace {

using namespace korvane;
using text_lines = std::vector<std::string>;

const std::string description_line =
    "FILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');";
const std::string name_line =
    "FILE_NAME('model.ifc','2024-05-01T10:00:00',('Ann'),('Org'),'pre','sys','auth');";
const std::string schema_line = "FILE_SCHEMA(('IFC4'));";

// The three entity lines are reused by the malformed and partial cases, so changing one of them
// changes those expectations too.
std::string valid_header() {
    return "ISO-10303-21;\nHEADER;\n" + description_line + "\n" + name_line + "\n" + schema_line +
           "\nENDSEC;\n";
}

// One header section read from text.
struct header_run {
    // Members are built in declaration order, not initializer order. log and header come first, so
    // log.get() is valid when lexer and storage take it, and source exists before reader wraps it.
    explicit header_run(const std::string& text)
        : source(std::make_shared<full_buffer_impl>(text, caller_fed_tag{})),
          reader(source),
          lexer(&reader, log.get()),
          storage(nullptr, log.get()) {}

    // The parser gets a vector for unresolved references. The test on references in header lists
    // checks that the vector stays empty, and the every-source test passes nullptr instead.
    bool read() { return impl::read_header_section(header, storage, lexer, &references); }

    test::stored_log log;
    spf_header header{nullptr, &log.get()};
    std::shared_ptr<full_buffer_impl> source;
    file_reader<full_buffer_impl> reader;
    spf_lexer<file_reader<full_buffer_impl>> lexer;
    impl::in_memory_file_storage storage;
    std::vector<impl::unresolved_reference> references;
};

TEST(HeaderParser, ReadsTheThreeEntitiesAndStopsAfterFileSchema) {
    const std::string text = valid_header();
    header_run run(text);
    // This handle is kept across the read so it can be tested after it.
    const express::base old_schema = run.header.file_schema();
    ASSERT_TRUE(run.read());
    EXPECT_TRUE(run.log.lines().empty());
    // Reading stops after FILE_SCHEMA's semicolon, before ENDSEC. The position therefore equals
    // the offset of schema_line plus its length, and the caller goes on from there.
    EXPECT_EQ(run.reader.position(), text.find(schema_line) + schema_line.size());

    EXPECT_EQ(run.header.file_description().description(),
              (text_lines{"ViewDefinition [CoordinationView]"}));
    EXPECT_EQ(run.header.file_description().implementation_level(), "2;1");
    EXPECT_EQ(run.header.file_name().name(), "model.ifc");
    EXPECT_EQ(run.header.file_name().author(), text_lines{"Ann"});
    EXPECT_EQ(run.header.file_name().authorization(), "auth");
    EXPECT_EQ(run.header.file_schema().schema_identifiers(), text_lines{"IFC4"});
    // The record read replaced the header's own, which is gone.
    EXPECT_FALSE(old_schema);
    // The header record that was read carries id 0, since it takes no instance name.
    EXPECT_EQ(run.header.file_schema().id(), 0u);
}

TEST(HeaderParser, CommentsLineBreaksAndBlanksAnywhere) {
    // Comments sit before the magic, between tokens and inside lists. CR LF, tabs and a blank
    // inside FILE_ DESCRIPTION are accepted, and a FILE_NAME with seven $ values parses.
    const std::string text =
        "/* lead */ISO-10303-21\r\n;/**/HEADER\t;\n/* a ; comment */FILE_ DESCRIPTION\n(\n("
        "'a' /* in */ ) ,\n'2;1' ) ;FILE_NAME($,$,$,$,$,$,$)/*x*/;\n FILE_SCHEMA ( ( 'IFC2X3' ) "
        ") ; ENDSEC;";
    header_run run(text);
    ASSERT_TRUE(run.read());
    EXPECT_TRUE(run.log.lines().empty());
    EXPECT_EQ(run.header.file_description().description(), text_lines{"a"});
    EXPECT_EQ(run.header.file_schema().schema_identifiers(), text_lines{"IFC2X3"});
}

TEST(HeaderParser, EmptyListsAreEmptyStringLists) {
    // This input ends after FILE_SCHEMA with no ENDSEC and still succeeds, because reading stops
    // at FILE_SCHEMA's semicolon. '' is taken as an empty string.
    header_run run(
        "ISO-10303-21;HEADER;FILE_DESCRIPTION((),'2;1');FILE_NAME('n','t',(),(),'',"
        "'','');FILE_SCHEMA(());");
    ASSERT_TRUE(run.read());
    EXPECT_TRUE(run.header.file_description().description().empty());
    EXPECT_TRUE(run.header.file_schema().schema_identifiers().empty());
}

TEST(HeaderParser, MalformedHeaders) {
    struct row {
        std::string text;
        std::string message;
        // Logged before the error, if anything.
        std::string warning = {};
    };
    const std::string start = "ISO-10303-21;HEADER;";
    // Each row gives an input and the error it must end with. The magic and HEADER must match case
    // exactly, and a leading byte order mark is not skipped. A string, an enumeration, a number or
    // an instance name in place of HEADER is rejected in the same way. Lexer errors, such as a bad
    // instance name or binary, are reported with their own text.
    const row rows[] = {
        {"", "Unexpected end of file in the header section"},
        {"ISO-10303-21;\nHEADER;\n", "Unexpected end of file in the header section"},
        // The list is closed at the end of the input and checked like any.
        {start + description_line + "FILE_NAME('a',",
         "Unexpected end of file in the header section",
         "warning VAL015: Expected 7 attribute values, found 1 for header entity file_name"},
        {start + description_line + name_line + "FILE_SCHEMA(('IFC4'))",
         "Unexpected end of file in the header section"},
        {"iso-10303-21;HEADER;", "Expected ISO-10303-21"},
        {"\xEF\xBB\xBFISO-10303-21;HEADER;", "Expected ISO-10303-21"},
        {"ISO-10303-21;header;", "Expected HEADER"},
        // Blanks inside a token are dropped, so only a delimiter such as a
        // comment separates two keywords.
        {"ISO-10303-21 HEADER;", "Expected ISO-10303-21"},
        {"ISO-10303-21/**/HEADER;", "Expected ;"},
        {"ISO-10303-21;HEADER/* x */FILE_DESCRIPTION", "Expected ;"},
        {start + description_line + schema_line, "Expected FILE_NAME"},
        {start + "FILE_DESCRIPTION;", "Expected ("},
        {start + "FILE_DESCRIPTION/**/FILE_NAME", "Expected ("},
        {start + "FILE_DESCRIPTION/**/'x'", "Expected ("},
        {start + description_line + name_line + "FILE_SCHEMA(('IFC4')),", "Expected ;"},
        {"ISO-10303-21;#1", "Expected HEADER"},
        {"ISO-10303-21;'HEADER';", "Expected HEADER"},
        {"ISO-10303-21;.HEADER.;", "Expected HEADER"},
        {"ISO-10303-21;12;", "Expected HEADER"},
        {"(", "Expected ISO-10303-21"},
        {"ISO-10303-21;#1a;", "token 1a at offset 13 invalid instance name"},
        {start + "FILE_DESCRIPTION(('a';'b'),'2;1');", "Unexpected ';' at offset 41"},
        {start + "FILE_DESCRIPTION(('a'),\"9Z\");", "token is not a valid binary sequence"},
    };
    // Every row builds a fresh run so logs don't mix. The log must hold only the optional warning
    // and then the prefixed error.
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        header_run run(r.text);
        EXPECT_FALSE(run.read());
        text_lines expected;
        if (!r.warning.empty()) expected.push_back(r.warning);
        expected.push_back("error: " + r.message);
        EXPECT_EQ(run.log.lines(), expected);
    }
}

TEST(HeaderParser, EntitiesReadBeforeAnErrorStay) {
    // FILE_NAME is missing, so the read fails at FILE_SCHEMA. By then FILE_DESCRIPTION has already
    // been stored, and the header's existing FILE_NAME record stays untouched.
    header_run run("ISO-10303-21;HEADER;" + description_line + schema_line);
    const express::base old_name = run.header.file_name();
    EXPECT_FALSE(run.read());
    EXPECT_EQ(run.header.file_description().implementation_level(), "2;1");
    EXPECT_TRUE(old_name);
    EXPECT_EQ(run.header.file_name(), old_name);
}

TEST(HeaderParser, ReferencesAndTypedValuesInHeaderListsAreNotKept) {
    // Instance names inside the list and as implementation_level still parse. They are neither
    // queued as references nor stored as instances.
    header_run run("ISO-10303-21;HEADER;FILE_DESCRIPTION((#1,#2),#3);" + name_line + schema_line);
    ASSERT_TRUE(run.read());
    EXPECT_TRUE(run.references.empty());
    EXPECT_TRUE(run.storage.instances.empty());
}

TEST(HeaderParser, JoinsSchemaNames) {
    // The names are joined with a comma and a blank, and an empty list gives an empty string.
    EXPECT_EQ(impl::join_schema_names({}), "");
    EXPECT_EQ(impl::join_schema_names({"IFC4"}), "IFC4");
    EXPECT_EQ(impl::join_schema_names({"IFC2X3", "IFC4", "X"}), "IFC2X3, IFC4, X");
}

// The same header over every byte source.
template <class Input>
class HeaderParserSources : public ::testing::Test {};
// The suite runs once for each input type in test::all_inputs, and each run is named by
// test::input_name.
TYPED_TEST_SUITE(HeaderParserSources, test::all_inputs, test::input_name);

TYPED_TEST(HeaderParserSources, SameHeaderOverEverySource) {
    using source_type = typename TypeParam::source;
    std::string text = valid_header();
    // Pad with comments so that the paged source holds several pages.
    for (int i = 0; i < 30; ++i) text.insert(text.find("FILE_NAME"), "/* a padding comment */\n");
    test::temp_folder folder;
    test::stored_log log;
    // TypeParam::make builds the source from the text and uses folder if it needs one. folder is
    // declared first, so it outlives the reader.
    file_reader<source_type> reader(TypeParam::make(folder, text));
    spf_lexer<file_reader<source_type>> lexer(&reader, log.get());
    spf_header header(nullptr, &log.get());
    impl::in_memory_file_storage storage(nullptr, log.get());
    // No reference vector is passed here, and the header holds no references.
    ASSERT_TRUE(impl::read_header_section(header, storage, lexer, nullptr));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(header.file_name().originating_system(), "sys");
    EXPECT_EQ(header.file_schema().schema_identifiers(), text_lines{"IFC4"});
    // Even across page boundaries, the stop position must match the in-memory case exactly.
    EXPECT_EQ(reader.position(), text.find(schema_line) + schema_line.size());
}

}  // namespace
