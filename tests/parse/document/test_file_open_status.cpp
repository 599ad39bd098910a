/*
 * Checks file_open_status, a wrapper around file_open_enum. A default-built status holds
 * not_opened. The enumerators are numbered 0 to 5 in the order opened, open_failed,
 * header_incomplete, schema_unavailable, reading_stopped, not_opened. Only opened converts to
 * true, and converting either way or copy-assigning keeps the value. to_string gives each value
 * its own text and a numbered text for values outside the enumeration.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "korvane/parse/file_open_status.h"

namespace {

using korvane::file_open_status;

TEST(FileOpenStatus, DefaultIsNotOpened) {
    const file_open_status status;
    EXPECT_EQ(status.value(), file_open_status::not_opened);
    // not_opened is the last enumerator, numbered 5, so a default status is the highest value and
    // not zero.
    EXPECT_EQ(static_cast<int>(status.value()), 5);
    EXPECT_FALSE(status);
}

TEST(FileOpenStatus, OnlyOpenedIsTrue) {
    const file_open_status::file_open_enum values[] = {file_open_status::opened,
                                                       file_open_status::open_failed,
                                                       file_open_status::header_incomplete,
                                                       file_open_status::schema_unavailable,
                                                       file_open_status::reading_stopped,
                                                       file_open_status::not_opened};
    // The array holds the enumerators in declaration order, so index i must equal each value's
    // number. The bound 6 has to grow if the enumeration does.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        file_open_status status = values[i];
        EXPECT_EQ(static_cast<int>(status.value()), i);
        const file_open_status::file_open_enum converted = status;
        EXPECT_EQ(converted, values[i]);
        // Only index 0, opened, tests true. For example i = 5, not_opened, gives false, as the
        // default status did.
        EXPECT_EQ(static_cast<bool>(status), i == 0);
        // A copy holds the same value.
        file_open_status copy;
        // Assigning onto a default-built status checks assignment as well as construction, since
        // the copy starts as not_opened.
        copy = status;
        EXPECT_EQ(copy.value(), status.value());
    }
}

// Hosts print the status by its text: each value has its own, and a number
// outside the enumeration still says which it was.
TEST(FileOpenStatus, EveryValueHasItsOwnText) {
    const struct {
        file_open_status::file_open_enum value;
        const char* text;
    } cases[] = {
        {file_open_status::opened, "opened"},
        {file_open_status::open_failed, "open failed"},
        {file_open_status::header_incomplete, "header incomplete"},
        {file_open_status::schema_unavailable, "schema unavailable"},
        {file_open_status::reading_stopped, "reading stopped"},
        {file_open_status::not_opened, "not opened"},
    };
    std::set<std::string> texts;
    for (const auto& c : cases) {
        // to_string is called unqualified, here on a file_open_status and below on the raw enum,
        // so argument-dependent lookup must find both overloads.
        EXPECT_EQ(to_string(file_open_status(c.value)), c.text);
        texts.insert(to_string(c.value));
    }
    // The set merges equal texts, so a size equal to the six cases proves that every text is
    // distinct.
    EXPECT_EQ(texts.size(), std::size(cases));
    EXPECT_EQ(to_string(file_open_status()), "not opened");
    // 9 lies past the last enumerator, 5, and its text carries the number so the raw value stays
    // visible.
    EXPECT_EQ(to_string(static_cast<file_open_status::file_open_enum>(9)), "unknown status 9");
}

}  // namespace
