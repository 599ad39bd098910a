// A streamer fed page by page and read between the pages, then told that
// the input ended, yields what one streamer over the whole input yields:
// the same instances, the same status and the same messages, wherever the
// pages are cut (inside a token, a literal, a comment, an instance's head
// or its parameter list, the header).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "korvane/parse/file_open_status.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/plugin/manager.h"
#include "tests/parse/document/streamer_fixtures.h"
#include "tests/support/shared_data.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
using text_lines = std::vector<std::string>;
using streamer = instance_streamer<file_reader<full_buffer_impl>>;

// Everything a reading shows.
struct reading {
    text_lines instances;
    file_open_status status;
    text_lines log;

    bool operator==(const reading& other) const {
        return instances == other.instances && status == other.status && log == other.log;
    }
};

std::ostream& operator<<(std::ostream& out, const reading& r) {
    out << "status " << r.status.value() << ", " << r.instances.size() << " instances";
    for (const std::string& line : r.log) out << "\n  " << line;
    return out;
}

void read_available(streamer& s, text_lines& instances) {
    while (auto result = s.read_instance()) instances.push_back(test::render_record(*result));
}

// Schemas for every file under tests/data: the streamer files' own, the
// test plugins' and the published IFC4.
class StreamerPages : public test::streamer_test {
  protected:
    StreamerPages() {
        plugin::set_search_paths({test::test_plugin_directory("schema/good").string(),
                                  test::test_plugin_directory("ifc").string()});
    }

    reading whole(const std::string& text) {
        test::stored_log log;
        streamer s(text.data(), static_cast<int>(text.size()), nullptr, log.get());
        s.resolve_references_in_place(true);
        reading r;
        read_available(s, r.instances);
        r.status = s.status();
        r.log = log.lines();
        return r;
    }

    // The text pushed in pages that end at `cuts` (ascending), read after
    // every page; then an empty page ends the input (so no other page is
    // empty).
    reading in_pages(const std::string& text, std::vector<std::size_t> cuts) {
        test::stored_log log;
        streamer s(nullptr, log.get());
        s.resolve_references_in_place(true);
        reading r;
        std::size_t from = 0;
        cuts.push_back(text.size());
        for (const std::size_t cut : cuts) {
            if (cut == from) continue;
            s.push_page(text.substr(from, cut - from));
            read_available(s, r.instances);
            from = cut;
        }
        s.push_page("");
        read_available(s, r.instances);
        r.status = s.status();
        r.log = log.lines();
        return r;
    }
};

std::vector<std::filesystem::path> fixtures() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(KORVANE_TEST_DATA_DIR))) {
        if (entry.is_regular_file() && entry.path().extension() == ".ifc") {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(StreamerPages, EveryFixtureCutInTwoAtEveryOffset) {
    const auto files = fixtures();
    ASSERT_GT(files.size(), 20u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        const std::string text = test::read_text(path.string());
        const reading expected = whole(text);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            const reading got = in_pages(text, {cut});
            ASSERT_EQ(got, expected) << "cut at " << cut;
        }
    }
}

TEST_F(StreamerPages, RealModelInThreePages) {
    const std::string text = test::read_text(std::string(KORVANE_TEST_DATA_DIR) +
                                             "/ifc4_wall_with_opening_and_window.ifc");
    const reading expected = whole(text);
    ASSERT_EQ(expected.status, file_open_status::opened);
    ASSERT_GT(expected.instances.size(), 100u);
    std::mt19937 random(24);
    std::uniform_int_distribution<std::size_t> offset(0, text.size());
    for (int pair = 0; pair < 100; ++pair) {
        std::size_t first = offset(random);
        std::size_t second = offset(random);
        if (first > second) std::swap(first, second);
        ASSERT_EQ(in_pages(text, {first, second}), expected)
            << "cuts at " << first << ", " << second;
    }
}

TEST_F(StreamerPages, LargerModelInPagesOfRandomSizes) {
    if (!test::has_ifc_schema_plugin("IFC4")) GTEST_SKIP() << "no IFC4 schema plugin";
    test::temporary_directory folder;
    const std::string text = test::read_text(
        test::readable_shared_file("ifc4_gherkin_grf005_blank_map_conversion.ifc", folder.path())
            .string());
    const reading expected = whole(text);
    ASSERT_EQ(expected.status, file_open_status::opened);
    std::mt19937 random(2024);
    std::uniform_int_distribution<std::size_t> page_size(1, 200000);
    for (int run = 0; run < 20; ++run) {
        const std::size_t size = page_size(random);
        std::vector<std::size_t> cuts;
        for (std::size_t at = size; at < text.size(); at += size) cuts.push_back(at);
        ASSERT_EQ(in_pages(text, cuts), expected) << "pages of " << size << " bytes";
    }
}

const std::string streamer_header =
    "ISO-10303-21;HEADER;FILE_DESCRIPTION((''),'2;1');FILE_NAME('','',(''),(''),'','','');"
    "FILE_SCHEMA(('STREAMER_TEST'));ENDSEC;DATA;\n";

// A streamer fed page by page, read after every page.
struct page_fed {
    page_fed() { s.yield_header_instances(false); }

    void push(const std::string& page) {
        s.push_page(page);
        read_available(s, read);
    }

    test::stored_log log;
    streamer s{nullptr, log.get()};
    text_lines read;
};

// While more is to come, an instance cut by a page is neither read nor
// reported: no status change, no message, until its end arrives.
TEST_F(StreamerPages, AnInstanceCutByAPageWaitsForItsEnd) {
    const std::string text = streamer_header + "#1=IFCCARTESIANPOINT((0.,0.,0.));\n" +
                             "#2=IFCCARTESIANPOINT((1.,2.,3.));\n";
    const std::size_t second_at = text.find("#2");
    for (std::size_t cut = second_at; cut < text.size() - 1; ++cut) {
        SCOPED_TRACE(text.substr(second_at, cut - second_at));
        page_fed fed;
        fed.push(text.substr(0, cut));
        EXPECT_EQ(fed.read, text_lines{"#1=IFCCARTESIANPOINT(12:[0,0,0])"});
        EXPECT_EQ(fed.s.status(), file_open_status::opened);
        EXPECT_FALSE(fed.s);
        EXPECT_EQ(fed.log.lines(), text_lines{});
        fed.push(text.substr(cut));
        EXPECT_EQ(fed.read.back(), "#2=IFCCARTESIANPOINT(12:[1,2,3])");
        EXPECT_EQ(fed.log.lines(), text_lines{});
        // The end of the input says what is missing: ENDSEC.
        fed.push("");
        EXPECT_EQ(fed.read.size(), 2u);
        EXPECT_EQ(fed.log.lines(), text_lines{"warning: file ends without ENDSEC at offset " +
                                              std::to_string(text.size())});
    }
}

// Once a scan ended at the ENDSEC that closes the data section, nothing
// after it is read, however often the streamer is asked: so reading between
// pages, which asks again after every page, yields what one reading does.
TEST_F(StreamerPages, NothingIsReadAfterTheDataSectionEnded) {
    const std::string text = streamer_header +
                             "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCFOO(1);\nENDSEC;\nDATA;\n"
                             "#3=IFCCARTESIANPOINT((1.,1.,1.));\nENDSEC;\n";
    test::stored_log log;
    streamer s(text.data(), static_cast<int>(text.size()), nullptr, log.get());
    s.yield_header_instances(false);
    text_lines read;
    for (int ask = 0; ask < 3; ++ask) read_available(s, read);
    EXPECT_EQ(read, text_lines{"#1=IFCCARTESIANPOINT(12:[0,0,0])"});
    for (std::size_t size = 1; size < 64; ++size) {
        SCOPED_TRACE(size);
        page_fed fed;
        for (std::size_t at = 0; at < text.size(); at += size) fed.push(text.substr(at, size));
        fed.push("");
        EXPECT_EQ(fed.read, read);
        EXPECT_EQ(fed.log.lines(), log.lines());
    }
}

// Bytes after the end marker are no part of the exchange structure: a model
// without ENDSEC is said to end at the marker, cut into pages or not.
TEST_F(StreamerPages, WhatFollowsTheEndMarkerWherePagesAreCut) {
    const std::string text = streamer_header +
                             "#1=IFCCARTESIANPOINT((0.,0.,0.));\nEND-ISO-10303-21;\n" +
                             std::string(40, '\0') + "#2=IFCFOO();";
    const reading expected = whole(text);
    EXPECT_EQ(expected.log, text_lines{"warning: file ends without ENDSEC at offset " +
                                       std::to_string(text.find("END-ISO") + 17)});
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        ASSERT_EQ(in_pages(text, {cut}), expected) << "cut at " << cut;
    }
}

// The input is whole once the end marker is read, or an empty page comes.
TEST_F(StreamerPages, WhatCompletesTheInput) {
    const std::string data = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n";
    {
        // The end marker without ENDSEC: the data section never closed. The
        // exchange structure ends with the marker, whatever follows it.
        page_fed fed;
        const std::string text = streamer_header + data + "END-ISO-10303-21;";
        fed.push(text + "\n");
        EXPECT_EQ(fed.read.size(), 1u);
        EXPECT_EQ(fed.log.lines(), text_lines{"warning: file ends without ENDSEC at offset " +
                                              std::to_string(text.size())});
        EXPECT_FALSE(fed.s);
        fed.push("junk after the end");
        EXPECT_EQ(fed.log.lines().size(), 1u);
    }
    {
        // A cut between instances is no missing ENDSEC while more may come.
        page_fed fed;
        fed.push(streamer_header + data);
        EXPECT_EQ(fed.log.lines(), text_lines{});
        fed.push("ENDSEC;END-ISO-10303-21;");
        fed.push("");
        EXPECT_EQ(fed.read.size(), 1u);
        EXPECT_EQ(fed.log.lines(), text_lines{});
    }
    {
        // A header cut short says so once the input ended, once.
        page_fed fed;
        fed.push("ISO-10303-21;HEADER;FILE_DESCRIPTION((''),'2;1');");
        EXPECT_EQ(fed.log.lines(), text_lines{});
        fed.push("");
        EXPECT_EQ(fed.s.status(), file_open_status::header_incomplete);
        EXPECT_EQ(fed.log.lines(),
                  text_lines{"error: Unexpected end of file in the header section"});
        fed.push("");
        EXPECT_EQ(fed.log.lines().size(), 1u);
    }
    {
        // An instance cut by the end of the input.
        page_fed fed;
        const std::string text = streamer_header + data + "#2=IFCCARTESIANPOINT((1.,";
        fed.push(text);
        EXPECT_EQ(fed.s.status(), file_open_status::opened);
        fed.push("");
        EXPECT_EQ(fed.read.size(), 1u);
        EXPECT_EQ(fed.s.status(), file_open_status::reading_stopped);
        EXPECT_EQ(fed.log.lines(), text_lines{"error: file ends inside an instance at offset " +
                                              std::to_string(text.rfind('(') - 1)});
    }
}

}  // namespace
