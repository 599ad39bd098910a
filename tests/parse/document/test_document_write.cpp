// Writing a document as an ISO 10303-21 file: the layout of the output, the
// order of the instances, values that are not finite, and reading what was
// written back into an equal model.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/spf_header.h"
#include "korvane/parse/version.h"
#include "korvane/plugin/manager.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/parse/document/model_text.h"
#include "tests/parse/document/query_fixtures.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

using test::written_text;

std::string header_text(const file& document) {
    std::ostringstream out;
    document.header().write(out);
    return out.str();
}

// The instance lines of a written file: between "DATA;" and "ENDSEC;".
std::vector<std::string> data_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text.substr(text.find("DATA;\n") + 6));
    for (std::string line; std::getline(in, line) && line != "ENDSEC;";) lines.push_back(line);
    return lines;
}

// A value described without the writer's help, so that a round trip is
// compared on what was read, not on how it is written.
std::string describe(const attribute_value& value);

std::string describe_real(double x) {
    if (std::isnan(x)) return std::signbit(x) ? "-nan" : "+nan";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, result.ptr);
}

std::string describe_instance(const express::base& instance) {
    if (!instance) return "<expired>";
    const declaration& decl = instance.declaration();
    if (decl.as_entity() != nullptr) return "#" + std::to_string(instance.id());
    return decl.name() + "(" + describe(instance.get_attribute_value(0)) + ")";
}

template <typename T, typename F>
std::string describe_list(const std::vector<T>& list, F&& each) {
    std::string text = "[";
    for (const T& element : list) text += each(element) + " ";
    return text + "]";
}

std::string describe_bits(const boost::dynamic_bitset<>& bits) {
    std::string text;
    boost::to_string(bits, text);
    return "b" + text;
}

std::string describe(const attribute_value& value) {
    const std::string kind = std::to_string(value.type()) + ":";
    switch (value.type()) {
        case argument_int:
            return kind + std::to_string(static_cast<std::int64_t>(value));
        case argument_bool:
            return kind + (static_cast<bool>(value) ? "T" : "F");
        case argument_logical: {
            const boost::logic::tribool t = value;
            return kind + (t ? "T" : !t ? "F" : "U");
        }
        case argument_double:
            return kind + describe_real(value);
        case argument_string:
        case argument_enumeration:
            return kind + static_cast<std::string>(value);
        case argument_binary:
            return kind + describe_bits(value);
        case argument_entity_instance:
            return kind + describe_instance(value);
        case argument_aggregate_of_int:
            return kind + describe_list(static_cast<std::vector<std::int64_t>>(value),
                                        [](std::int64_t i) { return std::to_string(i); });
        case argument_aggregate_of_double:
            return kind + describe_list(static_cast<std::vector<double>>(value), describe_real);
        case argument_aggregate_of_string:
            return kind + describe_list(static_cast<std::vector<std::string>>(value),
                                        [](const std::string& s) { return "'" + s + "'"; });
        case argument_aggregate_of_binary:
            return kind + describe_list(static_cast<std::vector<boost::dynamic_bitset<>>>(value),
                                        describe_bits);
        case argument_aggregate_of_entity_instance:
            return kind +
                   describe_list(static_cast<std::vector<express::base>>(value), describe_instance);
        case argument_aggregate_of_aggregate_of_int:
            return kind + describe_list(static_cast<std::vector<std::vector<std::int64_t>>>(value),
                                        [](const std::vector<std::int64_t>& inner) {
                                            return describe_list(inner, [](std::int64_t i) {
                                                return std::to_string(i);
                                            });
                                        });
        case argument_aggregate_of_aggregate_of_double:
            return kind + describe_list(static_cast<std::vector<std::vector<double>>>(value),
                                        [](const std::vector<double>& inner) {
                                            return describe_list(inner, describe_real);
                                        });
        case argument_aggregate_of_aggregate_of_entity_instance:
            return kind + describe_list(static_cast<std::vector<std::vector<express::base>>>(value),
                                        [](const std::vector<express::base>& inner) {
                                            return describe_list(inner, describe_instance);
                                        });
        default:
            return kind;
    }
}

// Every entity instance by id with its type and attribute values.
std::vector<std::string> describe_model(const file& document) {
    std::vector<std::string> lines;
    for (auto it = document.begin(); it != document.end(); ++it) {
        const express::base& instance = it->second;
        const entity& type = *instance.declaration().as_entity();
        std::string line = "#" + std::to_string(it->first) + " " + type.name();
        for (std::size_t i = 0; i < type.attribute_count(); ++i) {
            line += " | " + describe(instance.get_attribute_value(i));
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(DocumentWrite, EmptyDocumentIsHeaderAndClosingLines) {
    test::new_document d;
    EXPECT_EQ(written_text(d.doc), header_text(d.doc) + "ENDSEC;\nEND-ISO-10303-21;\n");
    EXPECT_EQ(header_text(d.doc).rfind("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(", 0), 0u);
    EXPECT_NE(header_text(d.doc).find("'Korvane " + std::string(KORVANE_VERSION) + "'"),
              std::string::npos);
}

TEST(DocumentWrite, InstancesInIdOrderAndTypeInstancesInline) {
    test::new_document d;
    for (int id : {5, 2, 10}) {
        express::base wall = d.doc.create(d.decl("IfcWall"), id);
        wall.set_attribute_value(1, "wall " + std::to_string(id));
    }
    express::base lonely = d.doc.create(d.decl("IfcLabel"));
    lonely.set_attribute_value(0, std::string("never written"));
    express::base label = d.doc.create(d.decl("IfcLabel"));
    label.set_attribute_value(0, std::string("it's inline"));
    express::base every = d.doc.create(d.decl("IfcEveryKind"), 7);
    every.set_attribute_value("ASelect", label);
    every.set_attribute_value("AnInstance", d.doc.instance_by_id(2));

    EXPECT_EQ(data_lines(written_text(d.doc)),
              (std::vector<std::string>{
                  "#2=IFCWALL($,'wall 2',$,$);",
                  "#5=IFCWALL($,'wall 5',$,$);",
                  "#7=IFCEVERYKIND($,$,$,$,$,$,$,#2,IFCLABEL('it''s inline'),$,$,$,$,$,$,$,$,$,$,$,"
                  "$,*);",
                  "#10=IFCWALL($,'wall 10',$,$);",
              }));
}

// Walls with ids far apart, made out of order, each a line of about 80
// bytes; the ids in order.
std::vector<int> add_walls(test::new_document& d) {
    std::vector<int> ids;
    for (int i = 1; i <= 3000; ++i) ids.push_back(i * 7919 % 100003 + 1);
    for (int id : ids) {
        express::base wall = d.doc.create(d.decl("IfcWall"), id);
        wall.set_attribute_value(1, "wall " + std::to_string(id) + std::string(60, 'x') + "'s");
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A model of many lines, with ids far apart and made out of order, is
// written as its instances one by one in id order, however the writer
// buffers them.
TEST(DocumentWrite, LargeModelIsItsInstancesOneByOneInIdOrder) {
    test::new_document d;
    const std::vector<int> ids = add_walls(d);
    std::ostringstream expected;
    d.doc.header().write(expected);
    for (int id : ids) {
        d.doc.instance_by_id(id).to_string(expected, true);
        expected << ";\n";
    }
    expected << "ENDSEC;\nEND-ISO-10303-21;\n";

    const std::string text = written_text(d.doc);
    EXPECT_GT(text.size(), 200000u);
    EXPECT_EQ(text, expected.str());
}

// Keeps what it is given, and cannot tell a position (the default seekoff).
class unpositioned_buffer : public std::streambuf {
  public:
    const std::string& text() const { return text_; }

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text_ += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

  private:
    std::string text_;
};

// The writer hands its text to the stream in blocks that end at fixed
// positions of the stream, counted from where the stream stands. Whatever
// the stream already holds, and whether it can tell its position at all,
// the document follows it as the same bytes it is written as alone: none
// lost, doubled or moved at the ends of blocks, a line longer than several
// blocks included.
TEST(DocumentWrite, TextAlreadyInTheStreamLeavesTheDocumentsBytesAlone) {
    test::new_document d;
    add_walls(d);
    express::base long_line = d.doc.create(d.decl("IfcWall"), 50000);
    long_line.set_attribute_value(1, std::string(300000, 'y'));
    const std::string alone = written_text(d.doc);
    ASSERT_GT(alone.size(), 4u * 65536u);

    const test::temporary_directory folder;
    for (const std::size_t before : {0, 1, 100, 4095, 65535, 65536, 65537, 200001}) {
        SCOPED_TRACE("bytes before: " + std::to_string(before));
        const std::string prefix(before, '-');

        std::ostringstream string_stream;
        string_stream << prefix << d.doc;
        EXPECT_EQ(string_stream.str() == prefix + alone, true);

        unpositioned_buffer buffer;
        std::ostream unpositioned(&buffer);
        unpositioned << prefix << d.doc;
        EXPECT_EQ(buffer.text() == prefix + alone, true);

        const fs::path path = folder / ("written_" + std::to_string(before) + ".ifc");
        {
            std::ofstream file_stream(path, std::ios::binary);
            file_stream << prefix << d.doc;
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream in_file;
        in_file << in.rdbuf();
        EXPECT_EQ(in_file.str() == prefix + alone, true);
    }
}

TEST(DocumentWrite, NonFiniteRealsAreWrittenReportedAndReadBack) {
    test::new_document d;
    express::base every = d.doc.create(d.decl("IfcEveryKind"));
    express::base other = d.doc.create(d.decl("IfcEveryKind"));
    express::base measure = d.doc.create(d.decl("IfcLengthMeasure"));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The setter refuses them, so store them as a reader may have.
    auto record = every.data_weak().lock();
    record->set_attribute_value(1, -inf);
    record->set_attribute_value(12, std::vector<double>{1., nan, inf});
    measure.data_weak().lock()->set_attribute_value(0, -nan);
    other.set_attribute_value("ASelect", measure);
    other.set_attribute_value("AReal", 0.5);
    d.log.get().clear();

    const std::string text = written_text(d.doc);
    const std::vector<std::string> lines = data_lines(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "#1=IFCEVERYKIND($,-inf,$,$,$,$,$,$,$,$,$,$,(1.,+nan,+inf),$,$,$,$,$,$,$,$,*);");
    EXPECT_EQ(
        lines[1],
        "#2=IFCEVERYKIND($,0.5,$,$,$,$,$,$,IFCLENGTHMEASURE(-nan),$,$,$,$,$,$,$,$,$,$,$,$,*);");
    EXPECT_EQ(d.log.lines(), (std::vector<std::string>{
                                 "warning: Non-finite real written as -inf",
                                 "warning: Non-finite real written as +nan",
                                 "warning: Non-finite real written as +inf",
                                 "warning: Non-finite real written as -nan",
                             }));
    const auto& messages = d.log.get().log_messages();
    EXPECT_EQ(messages[0].instance.rfind("#1=IfcEveryKind(", 0), 0u) << messages[0].instance;
    EXPECT_EQ(messages[3].instance.rfind("#2=IfcEveryKind(", 0), 0u) << messages[3].instance;

    // Read back (the schema is bound under the document's name).
    test::stored_log again_log;
    std::istringstream in(text);
    file again(in, static_cast<int>(text.size()), again_log.get());
    ASSERT_TRUE(again.good()) << test::short_names({});
    EXPECT_EQ(describe_model(again), describe_model(d.doc));
    EXPECT_EQ(written_text(again), text);
}

// A list of lists of references keeps an inner list, empty, when none of
// its references name an instance, and is written with "()" for it. Read
// back, an empty inner list is typed by the attribute's declaration: where
// that is a list of lists of references the value reads back as itself;
// where it is a list of lists of numbers, the reference lists beside it no
// longer fit and are refused with a logged error; where it has no list kind,
// a list of nothing but empty lists is the one empty aggregate. Never
// silently: the first read logged each missing reference.
// A load from memory that stopped at an error keeps its references
// unresolved; writing such a document loses what they named, and says so
// once per reference, with the instance that held it.
TEST(DocumentWrite, UnresolvedReferencesAreWrittenAsUnsetWithAWarning) {
    const auto m = test::opened_document::from_data(
        "#1=IFCWALL('0abcdefghijklmnopqrstu',$,#3,1.);\n"
        "#2=IFCRELAGGREGATES('1abcdefghijklmnopqrstu',$,#1,(#1,#4));\n"
        "#5=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,((#1),(#6,#7)),$,"
        "(IFCLABEL('x')),*);\n"
        "#9=IFCWALL(;\n");
    ASSERT_EQ(m->doc->good().value(), file_open_status::reading_stopped);
    m->log.get().clear();

    EXPECT_EQ(data_lines(written_text(*m->doc)),
              (std::vector<std::string>{
                  "#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);",
                  "#2=IFCRELAGGREGATES('1abcdefghijklmnopqrstu',$,$,$);",
                  "#5=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(IFCLABEL('x')),*);"}));
    const std::vector<std::string> logged = m->log.lines();
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "warning: Unresolved reference #3 written as $ at attribute index 2",
                          "warning: Unresolved reference #1 written as $ at attribute index 2",
                          "warning: Unresolved reference #1 written as $ at attribute index 3",
                          "warning: Unresolved reference #4 written as $ at attribute index 3",
                          "warning: Unresolved reference #1 written as $ at attribute index 18",
                          "warning: Unresolved reference #6 written as $ at attribute index 18",
                          "warning: Unresolved reference #7 written as $ at attribute index 18",
                      }));
    // Each warning names the instance that held the reference.
    const auto& records = m->log.get().log_messages();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].instance.rfind("#1=IfcWall(", 0), 0u) << records[0].instance;
    EXPECT_EQ(records[3].instance.rfind("#2=IfcRelAggregates(", 0), 0u) << records[3].instance;
    // A document whose references are resolved writes without a word.
    const auto whole = test::opened_document::from_data(
        "#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\n"
        "#2=IFCRELAGGREGATES('1abcdefghijklmnopqrstu',$,#1,(#1));\n");
    ASSERT_TRUE(whole->doc->good());
    whole->log.get().clear();
    written_text(*whole->doc);
    EXPECT_EQ(whole->log.lines(), std::vector<std::string>{});
}

TEST(DocumentWrite, EmptiedInnerReferenceListReadsBackAsTheDeclaredKind) {
    struct round_trip_case {
        const char* attribute;
        const char* value;
        const char* first;
        const char* written;
        const char* read_back;
        std::vector<std::string> read_back_log;
    };
    const std::string real_clash =
        "error: Inconsistent aggregate valuation while attempting to append AGGREGATE OF ENTITY "
        "INSTANCE to an aggregate of AGGREGATE OF DOUBLE";
    const std::vector<round_trip_case> cases = {
        {"RealListList", "((#2),(#1))", "19:[[] [#1 ] ]", "((),(#1))", "18:[[] ]", {real_clash}},
        {"RealListList",
         "((#1),(#2))",
         "19:[[#1 ] [] ]",
         "((#1),())",
         "19:[[#1 ] ]",
         {"error: Inconsistent aggregate valuation while attempting to append AGGREGATE OF "
          "DOUBLE to an aggregate of AGGREGATE OF ENTITY INSTANCE"}},
        {"IntegerListList",
         "((#2),(#1))",
         "19:[[] [#1 ] ]",
         "((),(#1))",
         "17:[[] ]",
         {"error: Inconsistent aggregate valuation while attempting to append AGGREGATE OF "
          "ENTITY INSTANCE to an aggregate of AGGREGATE OF INT"}},
        {"InstanceListList", "((#2),(#1))", "19:[[] [#1 ] ]", "((),(#1))", "19:[[] [#1 ] ]", {}},
        {"InstanceListList", "((#2),(#3))", "19:[[] [] ]", "((),())", "19:[[] [] ]", {}},
        {"ASelect", "((#2),(#1))", "19:[[] [#1 ] ]", "((),(#1))", "19:[[] [#1 ] ]", {}},
        {"ASelect", "((#2),(#3))", "19:[[] [] ]", "((),())", "16:", {}},
        {"AString", "((#2),(#3))", "19:[[] [] ]", "((),())", "16:", {}},
    };
    test::new_document d;
    const entity& every_kind = *d.decl("IfcEveryKind")->as_entity();
    const auto instance_line = [&](std::size_t index, const std::string& value) {
        std::vector<std::string> values(every_kind.attribute_count(), "$");
        values.back() = "*";
        values[index] = value;
        std::string line = "#1=IFCEVERYKIND(";
        for (std::size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + values[i];
        return line + ");";
    };
    for (const round_trip_case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.value);
        const auto index = static_cast<std::size_t>(every_kind.attribute_index(c.attribute));
        const std::string text =
            "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
            "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('" +
            d.schema->name() + "'));\nENDSEC;\nDATA;\n" + instance_line(index, c.value) +
            "\nENDSEC;\nEND-ISO-10303-21;\n";

        test::stored_log first_log;
        file first(text.data(), static_cast<int>(text.size()), first_log.get());
        ASSERT_EQ(first.good(), file_open_status::opened);
        EXPECT_EQ(describe(first.instance_by_id(1).get_attribute_value(index)), c.first);
        const std::string missing =
            std::string(c.value).find("#3") != std::string::npos ? "#3" : "#2";
        const std::vector<std::string> first_lines = first_log.lines();
        ASSERT_FALSE(first_lines.empty());
        for (const std::string& line : first_lines) {
            EXPECT_EQ(line.rfind("error: Instance reference #", 0), 0u) << line;
        }
        EXPECT_NE(first_lines.back().find(missing + " used by instance #1"), std::string::npos);

        const std::string first_text = written_text(first);
        EXPECT_EQ(data_lines(first_text),
                  std::vector<std::string>{instance_line(index, c.written)});

        test::stored_log again_log;
        file again(first_text.data(), static_cast<int>(first_text.size()), again_log.get());
        ASSERT_EQ(again.good(), file_open_status::opened);
        EXPECT_EQ(describe(again.instance_by_id(1).get_attribute_value(index)), c.read_back);
        EXPECT_EQ(again_log.lines(), c.read_back_log);
    }
}

// Every hand-written model that opens reads back, after writing, as the
// same instances and values; writing what was read back gives the same
// bytes again.
TEST(DocumentWrite, HandWrittenFilesRoundTrip) {
    plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
    const std::unique_ptr<schema_definition> streamer_schema =
        test::build_test_schema("STREAMER_TEST");

    std::vector<fs::path> paths;
    for (const char* folder : {"document", "streamer"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(KORVANE_TEST_DATA_DIR) / folder)) {
            if (entry.path().extension() == ".ifc") paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());

    int round_trips = 0;
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        test::stored_log first_log;
        file first(path.string(), filetype::step_physical_file, true, first_log.get());
        if (!first.good()) continue;
        ++round_trips;
        std::cout << "round trip: " << path.filename().string() << "\n";

        const std::string first_text = written_text(first);
        test::stored_log second_log;
        std::istringstream in(first_text);
        file second(in, static_cast<int>(first_text.size()), second_log.get());
        ASSERT_TRUE(second.good()) << first_text;
        // Whatever the written file still says was already said of the
        // original (a duplicate GlobalId is kept, for one).
        for (const std::string& line : second_log.lines()) {
            const std::vector<std::string> before = first_log.lines();
            EXPECT_NE(std::find(before.begin(), before.end(), line), before.end()) << line;
        }
        EXPECT_EQ(describe_model(second), describe_model(first));
        EXPECT_EQ(header_text(second), header_text(first));
        EXPECT_EQ(written_text(second), first_text);
    }
    EXPECT_GE(round_trips, 4);
}

// A lazily indexed document writes exactly what the same file loaded in
// full writes: every record is materialised as it is written.
TEST(DocumentWrite, LazyDocumentWritesWhatAFullLoadWrites) {
    plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(fs::path(KORVANE_TEST_DATA_DIR) / "document")) {
        if (entry.path().extension() == ".ifc") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());

    int compared = 0;
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        test::stored_log full_log;
        file full(path.string(), filetype::step_physical_file, true, full_log.get());
        test::stored_log lazy_log;
        file lazy(uninitialized_tag{}, lazy_log.get());
        lazy.lazy_loading(true);
        lazy.initialize(path.string(), filetype::step_physical_file, true);
        EXPECT_EQ(lazy.good(), full.good());
        if (!full.good()) continue;
        ++compared;
        EXPECT_EQ(written_text(lazy), written_text(full));
    }
    EXPECT_GE(compared, 6);
}

}  // namespace
