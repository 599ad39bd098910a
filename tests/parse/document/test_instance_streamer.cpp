/*
 * Tests for instance_streamer, driven from every kind of byte source: a path, a memory block, a
 * whole-file reader, a paged file reader, pushed pages and push_page. Each test builds a streamer
 * on the fixture's log. Some tests then set yield_header_instances, resolve_references_in_place or
 * bypass_types before the first read. Each then pulls instances with read_instance or
 * test::read_all until nothing more comes. The checks cover the rendered instances, pending
 * references or in-place references, the inverse index, the typed values kept apart, the log lines
 * and the file_open_status left behind. Expected offsets are computed from the file text with
 * test::offset_of, so they follow any byte shift in the fixture files.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_handles.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/spf_header.h"
#include "parse/document/reader/streamer/instance_streamers.h"
#include "tests/parse/document/input_fixtures.h"
#include "tests/parse/document/streamer_fixtures.h"

namespace {

using namespace korvane;
using text_lines = std::vector<std::string>;
using whole_file_reader = file_reader<full_buffer_impl>;
using paged_reader = file_reader<paged_file_impl>;
using pushed_reader = file_reader<pushed_sequential_impl>;
using streamer = instance_streamer<whole_file_reader>;

// The fixture supplies log(), log_lines() and schema(). Tests compare s.schema() with &schema() by
// address, so the streamer must bind that same schema object.
class InstanceStreamer : public test::streamer_test {};

// Resolved once at namespace scope. Tests use it both as a path to open and, through
// test::read_text, as the text that expected offsets are measured in.
const std::string model_path = test::streamer_file("model.ifc");

// What model.ifc yields: the header instances, then the data section in
// file order; references stay unresolved, in their slots.
text_lines model_instances(const std::string& text) {
    // Turns the offset of the first `what` in `text`, plus `plus`, into a string. For example,
    // at("#1,2.5", 0) is where the "#1" reference inside #3's list starts, which is what "#1@"
    // must print.
    const auto at = [&](const std::string& what, std::size_t plus) {
        return std::to_string(test::offset_of(text, what, plus));
    };
    // Three header instances come first because header yielding is left on where this list is
    // used. Each reference is rendered in its slot as "#id@offset", the offset of the reference
    // token itself. The number before each ':' is compared exactly as rendered.
    return {
        "FILE_DESCRIPTION(13:['ViewDefinition [Streamer]'] | 6:'2;1')",
        "FILE_NAME(6:'model.ifc' | 6:'2024-05-01T10:00:00' | 13:['Ann'] | 13:['Org'] | 6:'pre' "
        "| 6:'sys' | 6:'auth')",
        "FILE_SCHEMA(13:['STREAMER_TEST'])",
        "#1=IFCCARTESIANPOINT(12:[0,0,0])",
        "#2=IFCCARTESIANPOINT(12:[1,2.5,-3])",
        "#3=IFCWALL(6:'0abcdefghijklmnopqrstu' | 6:'Wall; (one)' | 20:#1@" + at("#1,2.5", 0) +
            " | 5:2.5)",
        "#4=IFCPROJECT(6:'1abcdefghijklmnopqrstu' | $ | 20:#9@" + at("#9);", 0) + ")",
        "#9=IFCUNITASSIGNMENT(21:[#10@" + at("#10,#11", 0) + ",#11@" + at("#11))", 0) + "])",
        "#10=IFCSIUNIT(1:* | 8:IfcUnitEnum.LENGTHUNIT. | 8:IfcSIPrefix.MILLI. | "
        "8:IfcSIUnitName.METRE.)",
        "#11=IFCDIMENSIONALEXPONENTS(2:1 | 2:0 | 2:0)",
        "#12=IFCRELAGGREGATES(6:'2abcdefghijklmnopqrstu' | $ | 20:#4@" + at("#4,(", 0) +
            " | 21:[#3@" + at("#3,#2)", 0) + ",#2@" + at("#2))", 0) + "])",
        "#13=IFCMEASUREWITHUNIT(9:IFCLENGTHMEASURE(5:0.001) | 20:#10@" + at("#10);", 0) + ")",
    };
}

// Sorted by referenced id, then by the referencing entity's index.
const text_lines model_inverses = {
    "#1 <- #3 attribute 2",  "#2 <- #12 attribute 3", "#3 <- #12 attribute 3",
    "#4 <- #12 attribute 2", "#9 <- #4 attribute 2",  "#10 <- #13 attribute 1",
    "#10 <- #9 attribute 0", "#11 <- #9 attribute 0",
};

// The whole model read from one in-memory buffer with references kept in place.
TEST_F(InstanceStreamer, YieldsTheHeaderThenTheDataSection) {
    const std::string text = test::read_text(model_path);
    // The buffer holds the same text the offsets are taken from, so reader.position() can later be
    // compared with text.size().
    auto source = std::make_shared<full_buffer_impl>(text, caller_fed_tag{});
    whole_file_reader reader(source);
    // The constructor already reads the header and binds the schema: status, schema and header are
    // checked before any read_instance.
    streamer s(&reader, nullptr, log());
    // Set before the first read. With it, the references stay in their attribute slots, and
    // references() is still empty at the end.
    s.resolve_references_in_place(true);
    EXPECT_EQ(s.status(), file_open_status::opened);
    ASSERT_NE(s.schema(), nullptr);
    EXPECT_EQ(s.schema(), &schema());
    ASSERT_NE(s.header(), nullptr);
    EXPECT_EQ(s.header()->file_schema().schema_identifiers(), text_lines{"STREAMER_TEST"});
    // True after a successful open. It turns false once read_all has drained the data section.
    EXPECT_TRUE(s);

    // This test never turns header yielding off, so read_all returns FILE_DESCRIPTION, FILE_NAME
    // and FILE_SCHEMA before #1.
    EXPECT_EQ(test::read_all(s), model_instances(text));
    EXPECT_EQ(log_lines(), text_lines{});
    // The last call passed over ENDSEC and the end marker.
    EXPECT_EQ(reader.position(), text.size());
    EXPECT_FALSE(s);
    // Another read past the end returns nothing and leaves the status at opened, so running out of
    // instances is not an error.
    EXPECT_FALSE(s.read_instance());
    EXPECT_EQ(s.status(), file_open_status::opened);
    // The order is by referenced id, then by the referencing entity's index in the schema, not by
    // its instance id. That is why "#10 <- #13" comes before "#10 <- #9".
    EXPECT_EQ(test::render_inverse_index(s.inverses()), model_inverses);
    // The typed value written inline is kept apart until stolen.
    const auto typed = s.steal_instances();
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(test::render_handle(express::base(typed[0])), "IFCLENGTHMEASURE(5:0.001)");
    EXPECT_TRUE(s.steal_instances().empty());
    EXPECT_TRUE(s.references().empty());
}

// Without in-place resolution, every reference is queued in references() as
// "#instance.attribute=target@offset". A list attribute shows its targets in brackets.
TEST_F(InstanceStreamer, ReferencesGoToTheListUnlessKeptInPlace) {
    // Header yielding is turned off, so the first read returns data instance #1.
    streamer s(model_path, false, nullptr, log());
    s.yield_header_instances(false);
    const auto first = s.read_instance();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<0>(*first), 1u);
    // Drains the streamer so that references() holds the entries of all six referencing instances
    // before they are rendered.
    while (s.read_instance()) {
    }
    text_lines pending;
    for (const auto& entry : s.references()) pending.push_back(test::render_pending(entry));
    const std::string text = test::read_text(model_path);
    const auto at = [&](const std::string& what) {
        return std::to_string(test::offset_of(text, what));
    };
    // Entries appear in file order. "#12.3" carries both #3 and #2 because attribute 3 of #12 is a
    // list of two references.
    EXPECT_EQ(pending, (text_lines{"#3.2=#1@" + at("#1,2.5"), "#4.2=#9@" + at("#9);"),
                                   "#9.0=[#10@" + at("#10,#11") + ",#11@" + at("#11))") + "]",
                                   "#12.2=#4@" + at("#4,("),
                                   "#12.3=[#3@" + at("#3,#2)") + ",#2@" + at("#2))") + "]",
                                   "#13.1=#10@" + at("#10);")}));
}

// The same instances, references, inverses and log from every way of
// feeding the streamer.
TEST_F(InstanceStreamer, EverySourceYieldsTheSame) {
    const std::string text = test::read_text(model_path);
    const text_lines expected = model_instances(text);
    // Generic so that one check covers streamers over different reader types. It clears the log at
    // the end, so each source is judged only on its own lines.
    const auto check = [&](auto& s, const std::string& how) {
        SCOPED_TRACE(how);
        s.resolve_references_in_place(true);
        EXPECT_EQ(s.status(), file_open_status::opened);
        EXPECT_EQ(test::read_all(s), expected);
        EXPECT_EQ(test::render_inverse_index(s.inverses()), model_inverses);
        EXPECT_EQ(log_lines(), text_lines{});
        EXPECT_FALSE(s);
        log().clear();
    };
    {
        streamer s(model_path, false, nullptr, log());
        check(s, "path");
    }
    {
        // Same path given as a C string with the other flag value. Both forms must read the same
        // model.
        streamer s(model_path.c_str(), true, nullptr, log());
        check(s, "path as characters");
    }
    {
        // A memory block whose size is passed as int.
        streamer s(text.data(), static_cast<int>(text.size()), nullptr, log());
        check(s, "memory block");
    }
    {
        // Reader built from the path rather than from text the caller already holds.
        whole_file_reader reader(std::make_shared<full_buffer_impl>(model_path));
        streamer s(&reader, nullptr, log());
        check(s, "whole-file reader");
    }
    {
        // The smallest pages and cache: reads cross pages and evict them.
        paged_reader reader(std::make_shared<paged_file_impl>(model_path, 512, 2));
        // Uses the paged reader's own streamer type, since instance_streamer is templated on the
        // reader.
        instance_streamer<paged_reader> s(&reader, nullptr, log());
        check(s, "paged reader");
    }
    {
        // All pages are pushed into the source before the reader and streamer exist.
        auto source = std::make_shared<pushed_sequential_impl>();
        test::push_in_pages(*source, text, test::small_pages());
        pushed_reader reader(source);
        instance_streamer<pushed_reader> s(&reader, nullptr, log());
        check(s, "pushed pages");
        // Pages behind the reader are released as it goes.
        EXPECT_EQ(source->dropped(), text.size());
    }
    {
        // Streamer without a reader, fed through push_page. Every 64-byte chunk is pushed before
        // the first read, and the last chunk may be shorter.
        streamer s(nullptr, log());
        for (std::size_t at = 0; at < text.size(); at += 64) s.push_page(text.substr(at, 64));
        check(s, "push_page");
    }
}

// Wherever the input is cut in two pages, the header is read once its end
// has arrived, and nothing is logged before.
TEST_F(InstanceStreamer, HeaderSplitOverTwoPages) {
    const std::string text = test::read_text(model_path);
    const text_lines expected = model_instances(text);
    // End of the first "'));" including its ';'. Any cut before that offset leaves the header
    // unreadable. For example, cut = header_end - 1 drops that ';' and must give
    // header_incomplete.
    const std::size_t header_end = test::offset_of(text, "'));", 4);
    // Tries every split point from one byte up to one byte short of the whole text.
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        SCOPED_TRACE(cut);
        streamer s(nullptr, log());
        s.resolve_references_in_place(true);
        // The first half alone logs nothing, even when it ends inside a header statement.
        s.push_page(text.substr(0, cut));
        EXPECT_EQ(log_lines(), text_lines{});
        EXPECT_EQ(s.status(), cut < header_end ? file_open_status::header_incomplete
                                               : file_open_status::opened);
        if (cut < header_end) {
            EXPECT_EQ(s.header(), nullptr);
            EXPECT_FALSE(s);
        }
        // The second page completes the input. Reading must then give the full model whatever the
        // split was.
        s.push_page(text.substr(cut));
        EXPECT_EQ(s.status(), file_open_status::opened);
        EXPECT_EQ(test::read_all(s), expected);
        EXPECT_EQ(log_lines(), text_lines{});
        log().clear();
    }
}

// FILE_SCHEMA comes before FILE_NAME, so the header is malformed.
TEST_F(InstanceStreamer, PushPageReportsAMalformedHeaderOnce) {
    streamer s(nullptr, log());
    s.push_page("ISO-10303-21;HEADER;FILE_DESCRIPTION(('a'),'2;1');");
    EXPECT_EQ(log_lines(), text_lines{});
    // The error is logged by the push that brings the out-of-order statement.
    s.push_page("FILE_SCHEMA(('STREAMER_TEST'));FILE_NAME($,$,$,$,$,$,$);");
    EXPECT_EQ(log_lines(), text_lines{"error: Expected FILE_NAME"});
    // A later push must not log the same header error again. The status stays header_incomplete
    // and no schema is bound.
    s.push_page("ENDSEC;DATA;#1=IFCCARTESIANPOINT((0.,0.,0.));ENDSEC;");
    EXPECT_EQ(log_lines(), text_lines{"error: Expected FILE_NAME"});
    EXPECT_EQ(s.status(), file_open_status::header_incomplete);
    EXPECT_EQ(s.schema(), nullptr);
}

// Five ways to give the streamer no usable input: a negative size, a zero size, a null pointer
// with a size, an empty file, and a streamer that was never fed a page.
TEST_F(InstanceStreamer, NothingToRead) {
    const std::string text = test::read_text(model_path);
    test::temp_folder folder;
    const std::string empty_file = folder.write("empty.ifc", "");
    std::vector<std::unique_ptr<streamer>> streamers;
    streamers.push_back(std::make_unique<streamer>(text.data(), -1, nullptr, log()));
    streamers.push_back(std::make_unique<streamer>(text.data(), 0, nullptr, log()));
    streamers.push_back(std::make_unique<streamer>(nullptr, 10, nullptr, log()));
    streamers.push_back(std::make_unique<streamer>(empty_file, false, nullptr, log()));
    streamers.push_back(std::make_unique<streamer>(nullptr, log()));
    for (std::size_t i = 0; i < streamers.size(); ++i) {
        SCOPED_TRACE(i);
        streamer& s = *streamers[i];
        // None of them is an error. Each just reports an unread header, nothing to read, no
        // semicolons, and an empty log.
        EXPECT_EQ(s.status(), file_open_status::header_incomplete);
        EXPECT_EQ(s.header(), nullptr);
        EXPECT_EQ(s.schema(), nullptr);
        EXPECT_FALSE(s);
        EXPECT_FALSE(s.read_instance());
        EXPECT_FALSE(s.has_semicolon());
        EXPECT_EQ(s.semicolon_count(), 0u);
    }
    EXPECT_EQ(log_lines(), text_lines{});
}

// The byte source's failure names the path and the reason (the decision
// that opening failures say what failed).
TEST_F(InstanceStreamer, SourceErrorsLeaveTheConstructor) {
    // The missing file makes the constructor throw, and the message carries both the path and the
    // reason.
    const std::string missing = test::streamer_file("no such file.ifc");
    try {
        streamer s(missing, false, nullptr, log());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open file: " + missing + " (No such file or directory)");
    }
    paged_reader reader(std::make_shared<paged_file_impl>(model_path, 512, 2));
    instance_streamer<paged_reader> s(&reader, nullptr, log());
    // push_page is refused with logic_error on a streamer that reads through a paged file reader.
    EXPECT_THROW(s.push_page("#1=IFCWALL();"), std::logic_error);
}

// The header instances come first whatever the status; without a single
// known schema nothing else is read.
TEST_F(InstanceStreamer, SchemaNotBound) {
    const std::string start =
        "ISO-10303-21;HEADER;FILE_DESCRIPTION((''),'2;1');FILE_NAME('','',(''),(''),'','','');";
    const std::string data = "ENDSEC;DATA;#1=IFCCARTESIANPOINT((0.,0.,0.));ENDSEC;";
    struct row {
        std::string names;
        std::string rendered;
    };
    // Two schema names, an unknown name, and an empty list. None of them binds a schema.
    const row rows[] = {
        {"('STREAMER_TEST','IFC4')", "['STREAMER_TEST','IFC4']"},
        {"('NO_SUCH_SCHEMA_HERE')", "['NO_SUCH_SCHEMA_HERE']"},
        {"()", "[]"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.names);
        const std::string text = start + "FILE_SCHEMA(" + r.names + ");" + data;
        streamer s(text.data(), static_cast<int>(text.size()), nullptr, log());
        // The header itself parses, yet the status stays header_incomplete and the data instance
        // is never read.
        EXPECT_EQ(s.status(), file_open_status::header_incomplete);
        EXPECT_EQ(s.schema(), nullptr);
        EXPECT_FALSE(s);
        // The three header instances still come out, and nothing is logged about the schema.
        EXPECT_EQ(test::read_all(s),
                  (text_lines{"FILE_DESCRIPTION(13:[''] | 6:'2;1')",
                              "FILE_NAME(6:'' | 6:'' | 13:[''] | 13:[''] | 6:'' | 6:'' | 6:'')",
                              "FILE_SCHEMA(13:" + r.rendered + ")"}));
        EXPECT_EQ(log_lines(), text_lines{});
    }
}

TEST_F(InstanceStreamer, MalformedHeaderIsLoggedAndReadsNothing) {
    // FILE_DESCRIPTION has no parameter list.
    const std::string text = "ISO-10303-21;HEADER;FILE_DESCRIPTION;";
    streamer s(text.data(), static_cast<int>(text.size()), nullptr, log());
    EXPECT_EQ(s.status(), file_open_status::header_incomplete);
    EXPECT_EQ(log_lines(), text_lines{"error: Expected ("});
    // The header as far as it was read.
    ASSERT_NE(s.header(), nullptr);
    // Three header instances still come out, filled as far as the header was read, and the data
    // section is not read.
    EXPECT_EQ(test::read_all(s).size(), 3u);
    EXPECT_FALSE(s.read_instance());
}

// Reading stops at the error; what came before stays, the instance at the
// error is not yielded.
TEST_F(InstanceStreamer, ErrorsStopReading) {
    struct row {
        std::string file;
        text_lines ids;
        file_open_status status;
        // Log lines with "{text}" replaced by the offset of text in the
        // file.
        text_lines log;
    };
    // "{IFCFOO}" is replaced below by the offset of the first "IFCFOO" in each file.
    const std::string missing_foo =
        "error: Entity with name 'IFCFOO' not found in schema "
        "'STREAMER_TEST' at offset {IFCFOO}";
    const row rows[] = {
        {"semicolon_in_list.ifc",
         {"1"},
         file_open_status::reading_stopped,
         {"error: Unexpected ';' at offset {;\n#3}"}},
        {"semicolon_in_skipped_list.ifc",
         {"1"},
         file_open_status::reading_stopped,
         {missing_foo, "error: Unexpected ';' at offset {;\n#3}"}},
        {"cut_inside_instance.ifc",
         {"1", "2"},
         file_open_status::reading_stopped,
         {"warning VAL016: Expected 4 attribute values, found 2 for instance #3",
          "error: file ends inside an instance at offset {('0abc}"}},
        {"unterminated_literal.ifc",
         {"1"},
         file_open_status::reading_stopped,
         {"warning VAL016: Expected 4 attribute values, found 2 for instance #2",
          "error: file ends inside an instance at offset {('0abc}"}},
        {"cut_inside_skipped_list.ifc",
         {"1"},
         file_open_status::reading_stopped,
         {missing_foo, "error: file ends inside an instance at offset {(1,}"}},
        {"no_endsec.ifc",
         {"1", "2"},
         file_open_status::opened,
         {"warning: file ends without ENDSEC at offset {<end>}"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        const std::string text = test::read_text(test::streamer_file(r.file));
        text_lines expected_log;
        // Resolves the one "{...}" placeholder in a line. For example, "{;\n#3}" becomes the
        // offset of the first ";" followed by a newline and "#3", and "{<end>}" becomes the text's
        // size. Lines without '{' are kept as they are.
        for (const std::string& line : r.log) {
            const std::size_t open = line.find('{');
            if (open == std::string::npos) {
                expected_log.push_back(line);
                continue;
            }
            const std::string what = line.substr(open + 1, line.find('}') - open - 1);
            const std::size_t offset = what == "<end>" ? text.size() : test::offset_of(text, what);
            expected_log.push_back(line.substr(0, open) + std::to_string(offset));
        }
        streamer s(test::streamer_file(r.file), false, nullptr, log());
        // Header yielding is off, so only data instance ids are collected.
        s.yield_header_instances(false);
        text_lines ids;
        while (auto result = s.read_instance()) ids.push_back(std::to_string(std::get<0>(*result)));
        EXPECT_EQ(ids, r.ids);
        // Most cases end in reading_stopped. no_endsec.ifc instead keeps opened, because input
        // that ends outside an instance only warns.
        EXPECT_EQ(s.status(), r.status);
        EXPECT_EQ(log_lines(), expected_log);
        EXPECT_FALSE(s);
        EXPECT_FALSE(s.read_instance());
        // Nothing of the instance at the error was kept.
        EXPECT_TRUE(s.steal_instances().empty());
        log().clear();
    }
}

// A comment left open between instances runs to the end of the input and
// swallows what follows: reading and status are as for a cut model, and the
// warning adds where the comment opened, read whole or page by page.
TEST_F(InstanceStreamer, ACommentLeftOpenIsNamedInTheEndOfFileWarning) {
    const std::string text = test::read_text(test::streamer_file("no_endsec.ifc"));
    // Four open-comment endings: one that hides the ENDSEC and end marker, a bare opener, one with
    // a lone star, and one where a later comment is closed but the last one is not.
    for (const std::string& rest :
         {std::string("/* ENDSEC;\nEND-ISO-10303-21;\n"), std::string("/*"),
          std::string("/* closing star only *"), std::string("/* not /* closed */ /* here")}) {
        const std::string input = text + rest;
        SCOPED_TRACE(rest);
        const std::string expected = "warning: file ends without ENDSEC at offset " +
                                     std::to_string(input.size()) + " (comment opened at offset " +
                                     std::to_string(input.rfind("/*")) + " is not closed)";
        streamer whole(input.data(), static_cast<int>(input.size()), nullptr, log());
        whole.yield_header_instances(false);
        EXPECT_EQ(test::read_all(whole).size(), 2u);
        EXPECT_EQ(whole.status(), file_open_status::opened);
        EXPECT_EQ(log_lines(), text_lines{expected});
        log().clear();

        streamer fed(nullptr, log());
        fed.yield_header_instances(false);
        std::size_t read = 0;
        // Fed seven bytes at a time, reading after each push, so the open comment arrives split
        // over pages.
        for (std::size_t at = 0; at < input.size(); at += 7) {
            fed.push_page(input.substr(at, 7));
            read += test::read_all(fed).size();
        }
        // An empty page is pushed last. After it, the reads total two and the log holds the same
        // single warning as the whole read.
        fed.push_page("");
        read += test::read_all(fed).size();
        EXPECT_EQ(read, 2u);
        EXPECT_EQ(fed.status(), file_open_status::opened);
        EXPECT_EQ(log_lines(), text_lines{expected});
        log().clear();
    }
}

// A data section cut off before ENDSEC keeps its status and says so once,
// wherever the cut falls outside an instance.
TEST_F(InstanceStreamer, InputEndingWithoutEndsec) {
    const std::string text = test::read_text(test::streamer_file("no_endsec.ifc"));
    // The whole file, the file minus its last byte, the file plus a head cut before its type, and
    // the file plus a closed comment that mentions ENDSEC. In every case the data section is cut
    // outside an instance.
    const std::string cuts[] = {text, text.substr(0, text.size() - 1),
                                text + "#3=", text + "/* ENDSEC; */"};
    for (const std::string& input : cuts) {
        SCOPED_TRACE(input.substr(text.size() - 10));
        streamer s(input.data(), static_cast<int>(input.size()), nullptr, log());
        s.yield_header_instances(false);
        EXPECT_EQ(test::read_all(s).size(), 2u);
        EXPECT_EQ(s.status(), file_open_status::opened);
        // The warning's offset is the full input size, whichever way the input ends.
        EXPECT_EQ(log_lines(), text_lines{"warning: file ends without ENDSEC at offset " +
                                          std::to_string(input.size())});
        log().clear();
    }
    // Input that ends with the header's last statement has no data section
    // at all: said the same way, not taken for an empty model.
    const std::string schema_statement = "FILE_SCHEMA(('STREAMER_TEST'));";
    // Ends right after the FILE_SCHEMA statement, so no ENDSEC or DATA keyword ever arrives.
    const std::string header_only =
        text.substr(0, text.find(schema_statement) + schema_statement.size());
    for (const std::string& input : {header_only, header_only + "\n"}) {
        SCOPED_TRACE(input.size());
        streamer s(input.data(), static_cast<int>(input.size()), nullptr, log());
        s.yield_header_instances(false);
        EXPECT_EQ(test::read_all(s).size(), 0u);
        EXPECT_EQ(s.status(), file_open_status::opened);
        EXPECT_EQ(log_lines(), text_lines{"warning: file ends without ENDSEC at offset " +
                                          std::to_string(input.size())});
        log().clear();
    }
    // ENDSEC without the end marker, or even without its ";", closes the
    // data section.
    for (const std::string& closed : {text + "ENDSEC;", text + "ENDSEC"}) {
        streamer s(closed.data(), static_cast<int>(closed.size()), nullptr, log());
        // Header yielding is left on here, so 5 is three header instances plus the two points.
        EXPECT_EQ(test::read_all(s).size(), 5u);
        EXPECT_EQ(log_lines(), text_lines{});
    }
}

// Any other error of the library ends reading with its message; the
// instance is not yielded and what it made is taken back.
TEST_F(InstanceStreamer, OtherErrorsTerminateParsing) {
    // #3 holds a binary literal the library rejects. #4 behind it must never be reached.
    const std::string text = test::read_text(test::streamer_file("no_endsec.ifc")) +
                             "#3=IFCEVERYKIND($,$,$,$,$,$,$,$,IFCLABEL('t'),$,$,$,$,$,(\"5AB\"));\n"
                             "#4=IFCCARTESIANPOINT((0.,0.,0.));\n";
    streamer s(text.data(), static_cast<int>(text.size()), nullptr, log());
    s.yield_header_instances(false);
    EXPECT_EQ(test::read_all(s).size(), 2u);
    EXPECT_EQ(s.status(), file_open_status::reading_stopped);
    EXPECT_EQ(log_lines(),
              text_lines{"error: token is not a valid binary sequence. Parsing terminated"});
    EXPECT_TRUE(s.steal_instances().empty());
}

TEST_F(InstanceStreamer, WithoutAReader) {
    // The null pointer is cast to the reader type so that the reader-taking constructor is chosen.
    streamer s(static_cast<whole_file_reader*>(nullptr), nullptr, log());
    EXPECT_EQ(s.status(), file_open_status::header_incomplete);
    EXPECT_EQ(s.header(), nullptr);
    EXPECT_FALSE(s);
    EXPECT_FALSE(s.read_instance());
    EXPECT_EQ(s.semicolon_count(), 0u);
    // With no reader at all, push_page throws logic_error instead of starting a header.
    EXPECT_THROW(s.push_page("ISO-10303-21;"), std::logic_error);
    EXPECT_EQ(log_lines(), text_lines{});
}

TEST_F(InstanceStreamer, InvalidInstanceNameAfterAnInstance) {
    // #3 is complete but has no ';', and it is followed straight away by the malformed name "#3a".
    const std::string text = test::read_text(test::streamer_file("no_endsec.ifc")) +
                             "#3=IFCCARTESIANPOINT((0.,0.,0.))#3a=IFCWALL();";
    streamer s(text.data(), static_cast<int>(text.size()), nullptr, log());
    s.yield_header_instances(false);
    // #3 itself is still yielded. Reading stops at the name after it.
    EXPECT_EQ(test::read_all(s),
              (text_lines{"#1=IFCCARTESIANPOINT(12:[0,0,0])", "#2=IFCCARTESIANPOINT(12:[1,1,1])",
                          "#3=IFCCARTESIANPOINT(12:[0,0,0])"}));
    EXPECT_EQ(s.status(), file_open_status::reading_stopped);
    // The message gives the offset of the "#3a" token's '#'.
    EXPECT_EQ(log_lines(),
              text_lines{"error: token 3a at offset " +
                         std::to_string(test::offset_of(text, "#3a")) + " invalid instance name"});
    EXPECT_FALSE(s.read_instance());
}

// Unknown and non-entity types are logged once per text in each scan; a
// scan ends with each yielded instance, so a later one logs again. The
// instances passed over for another reason are never silent: the complex
// one and the one without parameter list each log a warning (the decision
// that the reader passes over no instance without a word).
TEST_F(InstanceStreamer, TypesTheSchemaLacks) {
    // The text is read separately from the streamer only to compute the offsets for the expected
    // lines.
    const std::string text = test::read_text(test::streamer_file("types.ifc"));
    streamer s(test::streamer_file("types.ifc"), false, nullptr, log());
    s.yield_header_instances(false);
    s.resolve_references_in_place(true);
    const auto at = [&](const std::string& what) {
        return std::to_string(test::offset_of(text, what));
    };
    const std::string not_found = "error: Entity with name '";
    const std::string in_schema = "' not found in schema 'STREAMER_TEST' at offset ";
    // Yields come in file order, so #20 comes before #14 and #12.
    EXPECT_EQ(
        test::read_all(s),
        (text_lines{"#5=IFCWALL(6:'0abcdefghijklmnopqrstu' | $ | $ | 5:1)",
                    "#6=IFCWALL(6:'1abcdefghijklmnopqrstu' | $ | $ | 5:2)",
                    "#20=IFCWALL(6:'3abcdefghijklmnopqrstu' | $ | 20:#2@" + at("#2,4.") + " | 5:4)",
                    "#14=IFCPRODUCT(6:'4abcdefghijklmnopqrstu' | $ | $)",
                    "#12=IFCPROJECT(6:'5abcdefghijklmnopqrstu' | $ | $)"}));
    // IFCFOO is logged twice. The yield of #20 ends one scan, and the later IFCFOO falls in a new
    // scan, which logs that text again.
    EXPECT_EQ(
        log_lines(),
        (text_lines{
            not_found + "IFCFOO" + in_schema + at("IFCFOO("),
            not_found + "IfcFoo" + in_schema + at("IfcFoo"),
            "error: Non-entity type IfcLabel at offset " + at("IFCLABEL"),
            not_found + "IFCFOO" + in_schema + at("IFCFOO();\n#8"),
            "warning: Instance #8 at offset " + at("#8=") + " skipped: complex entity instance",
            "warning: Instance #9 at offset " + at("#9=") + " skipped: no parameter list"}));
    EXPECT_EQ(s.status(), file_open_status::opened);
    // The complex instance is neither yielded nor bypassed.
    EXPECT_TRUE(s.bypassed_instances().empty());
}

TEST_F(InstanceStreamer, BypassedTypesAndTheirSubtypes) {
    streamer s(test::streamer_file("types.ifc"), false, nullptr, log());
    s.yield_header_instances(false);
    // Unknown names and names of no entity bypass nothing.
    s.bypass_types({"IfcProduct", "IfcNothing", "IfcLabel"});
    EXPECT_EQ(test::read_all(s), text_lines{"#12=IFCPROJECT(6:'5abcdefghijklmnopqrstu' | $ | $)"});
    // The list is in ascending id, even though #20 comes before #14 in the file.
    EXPECT_EQ(s.bypassed_instances(), (std::vector<unsigned>{5, 6, 14, 20}));
    // One scan met every unknown type before #12: each text logged once;
    // the complex instance and the one without parameter list are each said
    // to be skipped (the decision that no instance is passed over silently).
    const text_lines logged = log_lines();
    // Three look-up errors, for IFCFOO, IfcFoo and IfcLabel. The second IFCFOO adds none, because
    // nothing was yielded before #12, so one scan met all of them. After the errors come the two
    // skip warnings.
    ASSERT_EQ(logged.size(), 5u);
    EXPECT_NE(logged[3].find("Instance #8 at offset"), std::string::npos);
    EXPECT_NE(logged[4].find("Instance #9 at offset"), std::string::npos);
}

TEST_F(InstanceStreamer, BypassTypesGivenBeforeTheSchemaIsBound) {
    const std::string text = test::read_text(test::streamer_file("types.ifc"));
    streamer s(nullptr, log());
    s.yield_header_instances(false);
    // Both calls come before any schema is bound, and they add up. Once push_page binds the
    // schema, instances of IfcWall and IfcProject are both passed over.
    s.bypass_types({"IfcWall"});
    s.bypass_types({"IfcProject"});
    EXPECT_EQ(s.schema(), nullptr);
    s.push_page(text);
    EXPECT_EQ(s.schema(), &schema());
    EXPECT_EQ(test::read_all(s), text_lines{"#14=IFCPRODUCT(6:'4abcdefghijklmnopqrstu' | $ | $)"});
    EXPECT_EQ(s.bypassed_instances(), (std::vector<unsigned>{5, 6, 12, 20}));
}

TEST_F(InstanceStreamer, SemicolonsAheadLeaveThePositionAlone) {
    const std::string text = test::read_text(model_path);
    whole_file_reader reader(std::make_shared<full_buffer_impl>(text, caller_fed_tag{}));
    streamer s(&reader, nullptr, log());
    // Construction has read the header, so this is where the data section begins.
    const std::uint64_t after_header = reader.position();
    // ENDSEC; DATA; the instances but #12, ENDSEC; END-ISO-10303-21; - not
    // those in the comment or in the string.
    EXPECT_EQ(s.semicolon_count(), 12u);
    EXPECT_TRUE(s.has_semicolon());
    EXPECT_EQ(reader.position(), after_header);
    s.yield_header_instances(false);
    ASSERT_TRUE(s.read_instance());
    // The first read consumed the semicolons of ENDSEC, DATA and #1, so 12 - 3 = 9 remain ahead.
    EXPECT_EQ(s.semicolon_count(), 9u);
    // The remaining eight data instances. Afterwards ENDSEC and the end marker have been passed,
    // so no semicolon is left.
    EXPECT_EQ(test::read_all(s).size(), 8u);
    EXPECT_FALSE(s.has_semicolon());
    EXPECT_EQ(s.semicolon_count(), 0u);

    // Input ending in a comment opener ends the count; an invalid instance
    // name is the caller's.
    const std::string header = text.substr(0, test::offset_of(text, "ENDSEC;"));
    const std::string cut = header + "ENDSEC;DATA;#1=IFCCARTESIANPOINT((0.,0.,0.));/";
    streamer cut_short(cut.data(), static_cast<int>(cut.size()), nullptr, log());
    // The count is three: ENDSEC, DATA and #1. The trailing "/" stops it without an error.
    EXPECT_EQ(cut_short.semicolon_count(), 3u);
    const std::string invalid = header + "ENDSEC;DATA;#x=IFCWALL();";
    streamer invalid_name(invalid.data(), static_cast<int>(invalid.size()), nullptr, log());
    // An invalid instance name makes semicolon_count throw instead of logging, which the empty log
    // confirms.
    EXPECT_THROW(invalid_name.semicolon_count(), invalid_token_exception);
    EXPECT_EQ(log_lines(), text_lines{});
}

// A data section of `count` points named from `first` on.
std::string points(unsigned first, unsigned count) {
    // A fixed header naming STREAMER_TEST, then one point per line, then ENDSEC and the end
    // marker.
    std::string text =
        "ISO-10303-21;HEADER;FILE_DESCRIPTION((''),'2;1');FILE_NAME('','',(''),(''),'','','');"
        "FILE_SCHEMA(('STREAMER_TEST'));ENDSEC;DATA;\n";
    for (unsigned i = 0; i < count; ++i) {
        text += "#" + std::to_string(first + i) + "=IFCCARTESIANPOINT((0.,0.,0.));\n";
    }
    return text + "ENDSEC;END-ISO-10303-21;\n";
}

TEST_F(InstanceStreamer, ProgressEveryThousandInstances) {
    // Ids run from #7 to #2506.
    const std::string text = points(7, 2500);
    logger narrow;
    std::ostringstream status;
    narrow.set_output(&status, nullptr);
    streamer s(text.data(), static_cast<int>(text.size()), nullptr, narrow);
    s.yield_header_instances(false);
    for (int i = 0; i < 999; ++i) ASSERT_TRUE(s.read_instance());
    // 999 reads print no progress yet.
    EXPECT_EQ(status.str(), "");
    ASSERT_TRUE(s.read_instance());
    // The 1000th data instance is #7 + 999 = #1006, and its id is written after a carriage return.
    EXPECT_EQ(status.str(), "\r#1006");
    while (s.read_instance()) {
    }
    // The 2000th is #2006. 2500 instances do not reach a third mark.
    EXPECT_EQ(status.str(), "\r#1006\r#2006");

    logger wide;
    std::wostringstream wide_status;
    wide.set_output(&wide_status, nullptr);
    // This streamer also yields the three header instances, yet the marks are the same #1006 and
    // #2006. Header instances do not shift the count.
    streamer w(text.data(), static_cast<int>(text.size()), nullptr, wide);
    while (w.read_instance()) {
    }
    EXPECT_EQ(wide_status.str(), L"\r#1006\r#2006");
}

TEST_F(InstanceStreamer, MovedStreamerGoesOn) {
    streamer s(model_path, false, nullptr, log());
    s.yield_header_instances(false);
    ASSERT_TRUE(s.read_instance());
    // Moved after one read. The new streamer must go on from where the old one stopped.
    streamer moved(std::move(s));
    const auto next = moved.read_instance();
    ASSERT_TRUE(next);
    // #1 was read before the move, so #2 is next.
    EXPECT_EQ(std::get<0>(*next), 2u);
}

}  // namespace
