// The header-section schema used first from several threads at once: each
// test runs in a process of its own, so the threads below are the first to
// use it. Every thread gets the one schema built, none is destroyed under
// another, and the registry's look-up of the name takes the same lock (no
// lock-order inversion). Run in the thread sanitizer lane.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/schema_registry.h"
#include "korvane/parse/spf_header.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

const char* const schema_name = "HEADER_THREADS_TEST";

const std::string model =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
    "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('HEADER_THREADS_TEST'));\n"
    "ENDSEC;\nDATA;\n#1=IFCWALL('0abcdefghijklmnopqrstu',$,$,1.);\nENDSEC;\n"
    "END-ISO-10303-21;\n";

// Runs `work` on `count` threads that start together.
template <class Work>
void at_once(int count, Work work) {
    std::atomic<int> waiting{count};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            work(i);
        });
    }
    for (std::thread& t : threads) t.join();
}

// Each thread opens its first document; all see one header-section schema.
void open_first_documents(int count) {
    const std::unique_ptr<schema_definition> schema = test::build_test_schema(schema_name);
    std::vector<const schema_definition*> seen(static_cast<std::size_t>(count), nullptr);
    std::vector<int> statuses(static_cast<std::size_t>(count), -1);
    at_once(count, [&](int i) {
        logger log;
        const file doc(model.data(), static_cast<int>(model.size()), log);
        statuses[static_cast<std::size_t>(i)] = static_cast<int>(doc.good().value());
        seen[static_cast<std::size_t>(i)] = doc.header().file_name().declaration().schema();
    });
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(statuses[static_cast<std::size_t>(i)], 0) << i;
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], &Header_section_schema::get_schema()) << i;
    }
}

TEST(HeaderSectionThreads, TwoThreadsOpenTheirFirstDocumentsAtOnce) { open_first_documents(2); }

TEST(HeaderSectionThreads, EightThreadsOpenTheirFirstDocumentsAtOnce) { open_first_documents(8); }

// One thread looks the schema up by name (the registry's lock, then the
// getter) while another opens its first document (the getter, which takes
// the registry's lock): one lock, one order.
TEST(HeaderSectionThreads, LookUpByNameWhileADocumentOpens) {
    const std::unique_ptr<schema_definition> schema = test::build_test_schema(schema_name);
    const schema_definition* by_name = nullptr;
    const schema_definition* in_document = nullptr;
    at_once(2, [&](int i) {
        if (i == 0) {
            by_name = schema_by_name("HEADER_SECTION_SCHEMA");
        } else {
            logger log;
            const file doc(model.data(), static_cast<int>(model.size()), log);
            in_document = doc.header().file_schema().declaration().schema();
        }
    });
    EXPECT_NE(by_name, nullptr);
    EXPECT_EQ(by_name, in_document);
    EXPECT_EQ(by_name, &Header_section_schema::get_schema());
}

}  // namespace
