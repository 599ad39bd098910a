/*
 * Tests stream_or_filename, which gives a writer one output stream: either an in-memory buffer,
 * read back with get_value, or a named file. Copies share the same stream, so text written through
 * a copy lands in the original's buffer, and a file is closed only when its last copy goes. A file
 * that cannot be opened is reported only through is_ready and a failed stream, never by throwing.
 * get_value throws logic_error for any form without a memory buffer, and a moved-from object holds
 * no stream at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "korvane/geometry/conversion/stream_or_filename.h"
#include "tests/geometry/conversion/text_file.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using korvane::test::error_of;
using korvane::test::read_text;
using korvane::test::temporary_directory;

// This is the logic_error text get_value gives for the file form, opened or not, and for a
// moved-from object.
constexpr const char* no_memory_stream = "stream_or_filename has no memory stream";

// Default construction gives the memory form: ready at once, with no filename and an empty text.
TEST(StreamOrFilename, MemoryFormKeepsTheTextAndCopiesWriteIntoTheSameBuffer) {
    stream_or_filename out;
    EXPECT_TRUE(out.is_ready());
    EXPECT_FALSE(out.filename().has_value());
    EXPECT_EQ(out.get_value(), "");

    *out.stream << "solid " << 1 << '\n';
    EXPECT_EQ(out.get_value(), "solid 1\n");

    {
        stream_or_filename copy(out);
        *copy.stream << "from the copy";
        EXPECT_EQ(copy.get_value(), "solid 1\nfrom the copy");
    }
    // The buffer outlives the copy that wrote into it.
    EXPECT_EQ(out.get_value(), "solid 1\nfrom the copy");
}

// The copy's writes land between the original's, in order, so both write to one shared file
// stream. The file is read only after the outer scope closes it.
TEST(StreamOrFilename, FileFormWritesTheFileClosedWithTheLastCopy) {
    temporary_directory dir;
    const std::string name = (dir / "out.txt").string();
    {
        stream_or_filename out(name);
        EXPECT_TRUE(out.is_ready());
        EXPECT_EQ(out.filename(), name);
        *out.stream << "first";
        {
            stream_or_filename copy(out);
            EXPECT_EQ(copy.filename(), name);
            *copy.stream << " second";
        }
        *out.stream << " third";
        EXPECT_TRUE(out.stream->good());
    }
    EXPECT_EQ(read_text(name), "first second third");
}

// Opening truncates, so the longer earlier content leaves no tail after "new".
TEST(StreamOrFilename, FileFormReplacesAnExistingFile) {
    temporary_directory dir;
    const auto path = dir / "existing.txt";
    korvane::test::write_file(path, "a much longer earlier content");
    {
        stream_or_filename out(path.string());
        ASSERT_TRUE(out.is_ready());
        *out.stream << "new";
    }
    EXPECT_EQ(read_text(path), "new");
}

TEST(StreamOrFilename, FileNameReachesTheFileSystemAsGiven) {
    temporary_directory dir;
    // UTF-8 bytes, not widened or re-encoded on the way.
    const std::string name = (dir / "caf\xC3\xA9 \xE2\x82\xAC.txt").string();
    {
        stream_or_filename out(name);
        ASSERT_TRUE(out.is_ready());
        *out.stream << "x";
    }
    // The check goes through std::filesystem, independently of the stream, to show the file exists
    // under exactly that name.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(name)));
    EXPECT_EQ(read_text(name), "x");
}

// A missing parent folder, a directory and the empty name all fail to open. Construction still
// succeeds, filename still reports the name, and stream is non-null but failed.
TEST(StreamOrFilename, FileThatCannotBeOpenedIsReportedByIsReadyOnly) {
    temporary_directory dir;
    const std::string unopenable[] = {
        (dir / "missing" / "out.txt").string(),
        dir.path().string(),  // a directory
        "",
    };
    for (const auto& name : unopenable) {
        stream_or_filename out(name);
        EXPECT_FALSE(out.is_ready()) << "'" << name << "'";
        EXPECT_EQ(out.filename(), name);
        ASSERT_NE(out.stream, nullptr);
        EXPECT_TRUE(out.stream->fail()) << "'" << name << "'";
        // Writing to the failed stream is harmless.
        *out.stream << "lost";
    }
    // The failed open created no parent folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// Even an opened file has no text to return, so get_value fails the same way for both.
TEST(StreamOrFilename, FileFormHasNoMemoryText) {
    temporary_directory dir;
    const stream_or_filename opened((dir / "out.txt").string());
    const stream_or_filename unopened((dir / "missing" / "out.txt").string());
    EXPECT_EQ(error_of<std::logic_error>([&] { opened.get_value(); }), no_memory_stream);
    EXPECT_EQ(error_of<std::logic_error>([&] { unopened.get_value(); }), no_memory_stream);
}

TEST(StreamOrFilename, MovedFromHoldsNoStreamAndTheTargetWritesOn) {
    temporary_directory dir;
    const std::string name = (dir / "moved.txt").string();
    {
        stream_or_filename source(name);
        *source.stream << "before ";
        stream_or_filename target(std::move(source));
        // Moving hands the open stream to the target, which goes on writing to the same file after
        // "before ".
        EXPECT_EQ(source.stream, nullptr);
        EXPECT_FALSE(source.is_ready());
        EXPECT_FALSE(source.filename().has_value());
        EXPECT_EQ(target.filename(), name);
        EXPECT_TRUE(target.is_ready());
        *target.stream << "after";
    }
    EXPECT_EQ(read_text(name), "before after");

    // In the memory form the buffer moves with the stream, so the text written before the move is
    // readable from the target.
    stream_or_filename memory;
    *memory.stream << "kept";
    stream_or_filename moved(std::move(memory));
    EXPECT_EQ(moved.get_value(), "kept");
    EXPECT_EQ(memory.stream, nullptr);
    EXPECT_FALSE(memory.is_ready());
    EXPECT_EQ(error_of<std::logic_error>([&] { memory.get_value(); }), no_memory_stream);
}

}  // namespace
