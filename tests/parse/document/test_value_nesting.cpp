// How deep values nest. The reader counts open parentheses within one
// instance, its parameter list being level 1: 256 levels load, and the "("
// that would open level 257 is one syntax error, however deep the input
// goes on. Values built through the API that nest type instances deeper
// (or in a cycle) are refused by writing and text conversion instead of
// exhausting the stack.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/traversal.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/parse/document/model_text.h"
#include "tests/parse/document/query_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
using text_lines = std::vector<std::string>;

const std::string too_deep = "Nesting deeper than 256 levels";

std::string repeated(const std::string& text, std::size_t times) {
    std::string all;
    all.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

// Instance #1 whose select attribute holds `labels` typed values, each in
// the one before: the deepest "(" opens level labels + 1.
std::string nested_labels(std::size_t labels) {
    return "#1=IFCEVERYKIND($,$,$,$,$,$,$,$," + repeated("IFCLABEL(", labels) + "'x'" +
           std::string(labels, ')') +
           ",$,$,$,$,$,$,$,$,$,$,$,$,*);\n#2=IFCWALL('0abcdefghijklmn"
           "opqrstu',$,$,1.);";
}

// A whole model file of the test schema plugin: `instances` in a closed
// data section.
std::string whole_model_file(const std::string& instances) {
    return test::model_file(instances + "\nENDSEC;\nEND-ISO-10303-21;\n");
}

using test::written_text;

// The offset of the "(" that opens level `level` in `text`, the first "("
// of instance #1 being level 1.
std::size_t offset_of_level(const std::string& text, std::size_t level) {
    std::size_t at = text.find("#1=");
    for (std::size_t i = 0; i < level; ++i) at = text.find('(', at + 1);
    return at;
}

TEST(ValueNesting, ReaderTakes256LevelsAndStopsAtTheNext) {
    {
        const auto m = test::opened_document::from_data(nested_labels(255));
        ASSERT_EQ(m->doc->good().value(), file_open_status::opened);
        EXPECT_EQ(m->log.lines(), text_lines{});
        // Written, the value nests as deep as it was read, and reads back.
        const std::string text = written_text(*m->doc);
        test::stored_log log;
        const file again(text.data(), static_cast<int>(text.size()), log.get());
        EXPECT_TRUE(again.good());
        EXPECT_EQ(written_text(again), text);
    }
    struct row {
        const char* name;
        std::string instances;
        std::size_t level;
    };
    const row rows[] = {
        {"typed values", nested_labels(256), 257},
        {"lists", "#1=IFCEVERYKIND(" + std::string(256, '(') + "1" + std::string(256, ')') + ");",
         257},
        {"a list passed over", "#1=IFCFOO(" + std::string(256, '(') + std::string(257, ')') + ");",
         257},
        {"a million parentheses", "#1=IFCEVERYKIND(" + std::string(1000000, '('), 257},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string text = whole_model_file(r.instances);
        const std::string error =
            too_deep + " at offset " + std::to_string(offset_of_level(text, r.level));
        test::stored_log log;
        const file doc(text.data(), static_cast<int>(text.size()), log.get());
        EXPECT_EQ(doc.good().value(), file_open_status::reading_stopped);
        // One error however deep the input goes (the list passed over also
        // logs its unknown type).
        const text_lines errors = log.messages(logger::severity::error);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), error);
        EXPECT_LE(errors.size(), 2u);
    }
}

TEST(ValueNesting, LazyIndexingDeclinesWhereTheFullReadStops) {
    test::temporary_directory folder;
    const std::string path = (folder / "deep.ifc").string();
    const std::string text = whole_model_file(nested_labels(256));
    test::write_file(path, text);
    plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
    test::stored_log log;
    file doc(uninitialized_tag{}, log.get());
    doc.lazy_loading(true);
    EXPECT_FALSE(doc.initialize(path, filetype::guess, true));
    EXPECT_FALSE(doc.lazy_loading());
    const std::string offset = std::to_string(offset_of_level(text, 257));
    EXPECT_EQ(
        log.lines(),
        (text_lines{"notice: Lazy loading not possible (nesting deeper than 256 levels at offset " +
                        offset + "), parsing the file in full",
                    "error: " + too_deep + " at offset " + offset}));
    EXPECT_EQ(doc.good().value(), file_open_status::reading_stopped);
}

TEST(ValueNesting, HeaderNestedTooDeepIsIncomplete) {
    const std::string text = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(" + std::string(256, '(') +
                             "''" + std::string(256, ')') +
                             ",'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
                             "FILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));\nENDSEC;\nDATA;\nENDSEC;\n";
    test::stored_log log;
    const file doc(text.data(), static_cast<int>(text.size()), log.get());
    EXPECT_EQ(doc.good().value(), file_open_status::header_incomplete);
    const std::size_t deepest = text.find("FILE_DESCRIPTION(") + 16 + 256;
    EXPECT_EQ(log.lines(),
              (text_lines{"error: " + too_deep + " at offset " + std::to_string(deepest),
                          "error: No support for file schema encountered ()"}));
}

// A chain of type instances built through the API, and two type instances
// that hold each other.
struct nested_values {
    test::new_document d;
    express::base holder;

    void chain(std::size_t length) {
        express::base inner = d.doc.create(d.decl("IfcLabel"));
        inner.set_attribute_value(0, std::string("x"));
        for (std::size_t i = 1; i < length; ++i) {
            express::base outer = d.doc.create(d.decl("IfcLabel"));
            outer.set_attribute_value(0, inner);
            inner = outer;
        }
        holder = d.doc.create(d.decl("IfcEveryKind"));
        holder.set_attribute_value("ASelect", inner);
    }

    void cycle() {
        express::base first = d.doc.create(d.decl("IfcLabel"));
        express::base second = d.doc.create(d.decl("IfcLabel"));
        first.set_attribute_value(0, second);
        second.set_attribute_value(0, first);
        holder = d.doc.create(d.decl("IfcEveryKind"));
        holder.set_attribute_value("ASelect", first);
    }
};

TEST(ValueNesting, WritingAndConvertingRefuseTypeInstancesNestedTooDeep) {
    for (const bool cyclic : {false, true}) {
        SCOPED_TRACE(cyclic ? "cycle" : "chain of 100000");
        nested_values v;
        if (cyclic) {
            v.cycle();
        } else {
            v.chain(100000);
        }
        EXPECT_EQ(test::error_of([&] { written_text(v.d.doc); }), too_deep);
        EXPECT_EQ(test::error_of([&] {
                      std::ostringstream out;
                      v.holder.to_string(out, false);
                  }),
                  too_deep);
    }
    // As deep as the reader reads is written: the holder's list is level 1,
    // each typed value one more.
    for (const std::size_t length : {255u, 256u}) {
        nested_values v;
        v.chain(length);
        EXPECT_EQ(test::error_of([&] { written_text(v.d.doc); }),
                  length == 255 ? "<no error>" : too_deep)
            << length;
    }
}

TEST(ValueNesting, TraversalOfAMillionInstanceChainReturns) {
    test::new_document d;
    const declaration* type = d.decl("IfcMeasureWithUnit");
    const std::size_t length = 1000000;
    express::base next;
    for (std::size_t i = 0; i < length; ++i) {
        express::base instance = d.doc.create(type);
        if (next) instance.set_attribute_value(1, next);
        next = instance;
    }
    const std::vector<express::base> all = traverse(next, 0);
    ASSERT_EQ(all.size(), length);
    EXPECT_EQ(all.back().id(), 1u);
}

}  // namespace
