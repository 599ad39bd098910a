// The three byte sources and the reader over them: the same bytes read
// through each give the same results, including reads that cross page ends,
// and each source fails with its own messages.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane/parse/file_reader.h"
#include "tests/parse/document/input_fixtures.h"
#include "tests/support/denied_access.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

// Inputs that cross the 512-byte pages of the paged source and the small
// pages of the pushed one: empty, shorter than a word, exactly one page,
// one byte past it, and several pages holding every byte value.
std::vector<std::string> input_table() {
    // The 513-byte entry puts 0x80 at offset 511 and 0xff at 512, so its last two bytes sit on
    // either side of the first page end. The 1500 bytes span three 512-byte pages.
    return {
        "",
        "A",
        "ISO-10303-21;",
        std::string(512, 'x'),
        std::string(511, 'y') + "\x80\xff",
        random_bytes(1500, 7),
    };
}

// There is one fixture per input kind in all_inputs. TypeParam supplies make, the source type, and
// the message its get throws past the end.
template <class Input>
class byte_source_test : public ::testing::Test {
  protected:
    // This folder is passed to TypeParam::make together with the input bytes each time a source is
    // built.
    temp_folder folder_;
};

// Each TYPED_TEST below runs once for every type in all_inputs, and input_name names each instance
// in the test output.
TYPED_TEST_SUITE(byte_source_test, all_inputs, input_name);

TYPED_TEST(byte_source_test, reads_every_byte_and_word_as_written) {
    for (const std::string& bytes : input_table()) {
        SCOPED_TRACE("input of " + std::to_string(bytes.size()) + " bytes");
        auto source = TypeParam::make(this->folder_, bytes);
        // The size must equal the byte count exactly, including 0 for the empty input, before any
        // reads are checked.
        ASSERT_EQ(source->size(), bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // bytes[i] is a char that may be signed. The cast compares it as the unsigned byte the
            // source returns, so 0x80 and 0xff are checked correctly.
            ASSERT_EQ(source->get(i), static_cast<std::uint8_t>(bytes[i])) << "offset " << i;
        }
        // Written as i + 4 <= size rather than i <= size - 4 so that short inputs skip the loop.
        // For "A", size - 4 would wrap to a huge unsigned value and the loop would read far past
        // the end.
        for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
            ASSERT_EQ(source->get_u32(i), little_endian(bytes, i, 4)) << "offset " << i;
        }
        for (std::size_t i = 0; i + 8 <= bytes.size(); ++i) {
            ASSERT_EQ(source->get_u64(i), little_endian(bytes, i, 8)) << "offset " << i;
        }
        // Backwards too: the paged cache then misses in the other direction.
        for (std::size_t i = bytes.size(); i-- > 0;) {
            ASSERT_EQ(source->get(i), static_cast<std::uint8_t>(bytes[i])) << "offset " << i;
        }
    }
}

TYPED_TEST(byte_source_test, reads_past_the_end_fail_with_the_sources_messages) {
    for (const std::string& bytes : input_table()) {
        SCOPED_TRACE("input of " + std::to_string(bytes.size()) + " bytes");
        auto source = TypeParam::make(this->folder_, bytes);
        const std::uint64_t size = bytes.size();
        // Offsets such as largest - 2 make offset + 4 wrap around to 1, so a bounds check that
        // only adds the width would let them through. Each of them must still fail.
        constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
        EXPECT_EQ(error_of<std::out_of_range>([&] { source->get(size); }), TypeParam::end_message);
        EXPECT_EQ(error_of<std::out_of_range>([&] { source->get(largest); }),
                  TypeParam::end_message);
        // size - 3 is the last offset with only three bytes left. For inputs of 3 bytes or fewer,
        // size - 3 would wrap, so 0 is used instead, which is still too short there. Unlike get,
        // the width-specific reads share one message across every source.
        for (const std::uint64_t offset : {size, size > 3 ? size - 3 : 0, largest - 2, largest}) {
            EXPECT_EQ(error_of<std::out_of_range>([&] { source->get_u32(offset); }),
                      "get_u32 out of range")
                << offset;
        }
        // The same pattern applies to eight-byte reads: size - 7 leaves only seven bytes.
        for (const std::uint64_t offset : {size, size > 7 ? size - 7 : 0, largest - 6, largest}) {
            EXPECT_EQ(error_of<std::out_of_range>([&] { source->get_u64(offset); }),
                      "get_u64 out of range")
                << offset;
        }
    }
}

TYPED_TEST(byte_source_test, reader_walks_the_input_and_stops_at_its_end) {
    for (const std::string& bytes : input_table()) {
        SCOPED_TRACE("input of " + std::to_string(bytes.size()) + " bytes");
        file_reader<typename TypeParam::source> reader(TypeParam::make(this->folder_, bytes));
        std::string read;
        // The loop walks with position, peek and increment only, so it ends once the position
        // reaches size and never reads at the end.
        while (reader.position() < reader.size()) {
            read.push_back(static_cast<char>(reader.peek()));
            reader.increment();
        }
        EXPECT_EQ(read, bytes);
        // peek at the end fails with the source's own end message, the same one get throws.
        // increment past the end has a reader message of its own.
        EXPECT_EQ(error_of<std::out_of_range>([&] { reader.peek(); }), TypeParam::end_message);
        EXPECT_EQ(error_of<std::out_of_range>([&] { reader.increment(); }), "increment past EOF");
        // The failed increment leaves the position at the end instead of moving it past.
        EXPECT_EQ(reader.position(), bytes.size());

        reader.seek(0);
        // seek accepts every position from 0 up to and including size. size + 1 is refused and
        // leaves the position where the previous seek put it.
        reader.seek(bytes.size());  // the end itself is a position
        EXPECT_EQ(error_of<std::out_of_range>([&] { reader.seek(bytes.size() + 1); }),
                  "seek out of range");
        EXPECT_EQ(reader.position(), bytes.size());
    }
}

TYPED_TEST(byte_source_test, reader_copies_share_the_source_and_move_alone) {
    const std::string bytes = random_bytes(1300, 3);
    file_reader<typename TypeParam::source> reader(TypeParam::make(this->folder_, bytes));
    reader.seek(700);
    // Copying the reader shares the one source object but gives the copy its own position, so
    // seeking the copy to 10 leaves the original at 700.
    auto copy = reader;
    EXPECT_EQ(&copy.source(), &reader.source());
    EXPECT_EQ(copy.position(), 700u);
    copy.seek(10);
    EXPECT_EQ(reader.position(), 700u);
    EXPECT_EQ(copy.peek(), static_cast<std::uint8_t>(bytes[10]));
    EXPECT_EQ(reader.peek(), static_cast<std::uint8_t>(bytes[700]));
}

// The pointers the reader hands out always show the input's bytes, from any
// offset and in any order, and never claim bytes past the end of the input.
TYPED_TEST(byte_source_test, reader_runs_and_windows_show_the_input) {
    // The 2100 bytes fill four 512-byte pages and part of a fifth, so many runs end at a page end
    // rather than at the end of the input.
    const std::string bytes = random_bytes(2100, 11);
    file_reader<typename TypeParam::source> reader(TypeParam::make(this->folder_, bytes));
    std::mt19937 generator(5);
    // Offsets go up to size + 2 so that some draws land at or past the end, where runs must be
    // empty and windows null.
    std::uniform_int_distribution<std::size_t> offset_of(0, bytes.size() + 2);
    for (int i = 0; i < 3000; ++i) {
        const std::size_t offset = offset_of(generator);
        // A run is the stretch of bytes readable through one pointer from offset. The checks below
        // let its length stop short of the end of the input, but never go past it.
        const byte_run run = reader.contiguous(offset);
        if (offset >= bytes.size()) {
            ASSERT_EQ(run.length, 0u) << offset;
            ASSERT_EQ(reader.window(offset, 1), nullptr) << offset;
            continue;
        }
        ASSERT_GT(run.length, 0u) << offset;
        ASSERT_LE(offset + run.length, bytes.size()) << offset;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(run.data), run.length),
                  bytes.substr(offset, run.length))
            << offset;
        // A null window is allowed only where the run is shorter than n. So a window may be
        // missing only when the n bytes are not all reachable through one pointer from offset.
        for (const std::size_t n : {1u, 4u, 8u}) {
            const std::uint8_t* window = reader.window(offset, n);
            if (window == nullptr) {
                ASSERT_LT(run.length, n) << offset;
                continue;
            }
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(window), n),
                      bytes.substr(offset, n))
                << offset;
        }
    }
}

// Paged source -------------------------------------------------------------

class paged_source_test : public ::testing::Test {
  protected:
    temp_folder folder_;
};

// Requested values below the floors are raised: page size to 512 and capacity to 2. Values at or
// above them are kept, so 100 and 0 become 512 and 2, while 513 and 3 stay as given. The 3-byte
// file is smaller than any page, and its size is unaffected.
TEST_F(paged_source_test, page_size_and_capacity_have_floors) {
    const std::string path = folder_.write("small.bin", "abc");
    struct case_ {
        std::uint64_t page_size, capacity, expected_page_size, expected_capacity;
    };
    for (const case_& c : {case_{100, 0, 512, 2}, case_{511, 1, 512, 2}, case_{512, 2, 512, 2},
                           case_{513, 3, 513, 3}, case_{65536, 64, 65536, 64}}) {
        const paged_file_impl source(path, c.page_size, c.capacity);
        EXPECT_EQ(source.page_size(), c.expected_page_size) << c.page_size;
        EXPECT_EQ(source.capacity(), c.expected_capacity) << c.capacity;
        EXPECT_EQ(source.path(), path);
        EXPECT_EQ(source.size(), 3u);
    }
}

TEST_F(paged_source_test, drops_the_least_recently_used_page) {
    // Four 512-byte pages with room for two, so a third distinct page forces an eviction.
    const paged_file_impl source(folder_.write("pages.bin", random_bytes(512 * 4, 1)), 512, 2);
    source.page(0);
    source.page(1);
    // Touching page 0 again makes page 1 the least recently used of the two held pages.
    source.page(0);
    EXPECT_EQ(source.evictions(), 0u);
    source.page(2);  // page 1 was used least recently
    EXPECT_EQ(source.evictions(), 1u);
    // Pages 0 and 2 are both held, so these hits evict nothing. Page 1, asked for next, pushes out
    // page 0, which after these two calls is the one used least recently.
    source.page(0);
    source.page(2);
    EXPECT_EQ(source.evictions(), 1u);  // 0 and 2 are held
    source.page(1);
    EXPECT_EQ(source.evictions(), 2u);
}

TEST_F(paged_source_test, last_page_holds_the_rest_of_the_file) {
    const std::string bytes = random_bytes(1000, 2);
    const paged_file_impl source(folder_.write("thousand.bin", bytes), 512, 2);
    // page returns a pair whose second member counts the bytes in that page: 512 for the full
    // first page and 1000 - 512 = 488 for the last.
    EXPECT_EQ(source.page(0).second, 512u);
    EXPECT_EQ(source.page(1).second, 488u);
    EXPECT_EQ(source.get(999), static_cast<std::uint8_t>(bytes[999]));
    // Offsets 510 to 513 take two bytes from each page, so the read joins bytes across the page
    // end.
    EXPECT_EQ(source.get_u32(510), little_endian(bytes, 510, 4));  // pages 0 and 1
    EXPECT_EQ(error_of<std::out_of_range>([&] { source.get(1000); }), "get out of range");
    // 997 + 4 = 1001 exceeds the 1000-byte size by one.
    EXPECT_EQ(error_of<std::out_of_range>([&] { source.get_u32(997); }), "get_u32 out of range");
}

TEST_F(paged_source_test, pages_at_and_after_the_end) {
    const paged_file_impl source(folder_.write("two.bin", std::string(1024, 'z')), 512, 2);
    // The 1024-byte file ends exactly after page 1, so page 2 starts at offset 1024 and is empty
    // rather than an error. Page 3 would start at 1536, past the end, and fails.
    EXPECT_EQ(source.page(2).second, 0u);  // begins exactly at the end
    try {
        source.page(3);
        FAIL() << "a page after the end was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Short fread on page");
    }
    try {
        // The largest page index fails earlier, at the seek, with a different runtime_error
        // message than a page merely past the end.
        source.page(std::numeric_limits<std::uint64_t>::max());
        FAIL() << "a page past the largest offset was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "fseek failed");
    }
    // The failed page requests leave the source usable for ordinary reads.
    EXPECT_EQ(source.get(1023), 'z');
}

TEST_F(paged_source_test, empty_file) {
    const paged_file_impl source(folder_.write("empty.bin", ""), 512, 2);
    EXPECT_EQ(source.size(), 0u);
    // Page 0 of an empty file is an empty page, not an error, while get(0) is still out of range.
    EXPECT_EQ(source.page(0).second, 0u);
    EXPECT_EQ(error_of<std::out_of_range>([&] { source.get(0); }), "get out of range");
}

// A file many times larger than the cache reads correctly from any position,
// and the cache never holds more than its capacity.
TEST_F(paged_source_test, reads_a_file_larger_than_its_cache_from_any_position) {
    constexpr std::size_t page_size = 512;
    constexpr std::size_t pages = 40;
    constexpr std::uint64_t capacity = 4;
    // 40 * 512 - 100 = 20380 bytes, so the last of the 40 pages holds 412 bytes.
    const std::string bytes = random_bytes(page_size * pages - 100, 9);
    auto source =
        std::make_shared<paged_file_impl>(folder_.write("large.bin", bytes), page_size, capacity);

    // Touching the 40 pages in order with room for 4 evicts one page for each page after the
    // fourth: 40 - 4 = 36.
    for (std::size_t page = 0; page < pages; ++page) source->page(page);
    EXPECT_EQ(source->evictions(), pages - capacity);

    file_reader<paged_file_impl> reader(source);
    std::mt19937 generator(4);
    // The top offset is size - 8 so that every get_u64 fits inside the file.
    std::uniform_int_distribution<std::size_t> offset_of(0, bytes.size() - 8);
    for (int i = 0; i < 5000; ++i) {
        const std::size_t offset = offset_of(generator);
        ASSERT_EQ(source->get(offset), static_cast<std::uint8_t>(bytes[offset]));
        ASSERT_EQ(source->get_u64(offset), little_endian(bytes, offset, 8));
        // The reader goes through the same source object, so its reads share the four cached pages
        // with the direct calls above.
        reader.seek(offset);
        ASSERT_EQ(reader.peek(), static_cast<std::uint8_t>(bytes[offset]));
    }

    // After touching `capacity` distinct pages, all of them are held, and one
    // more evicts exactly one page.
    for (std::uint64_t page = 0; page < capacity; ++page) source->page(page);
    const std::uint64_t evictions = source->evictions();
    for (std::uint64_t page = 0; page < capacity; ++page) source->page(page);
    EXPECT_EQ(source->evictions(), evictions);
    source->page(capacity);
    EXPECT_EQ(source->evictions(), evictions + 1);
}

TEST_F(paged_source_test, window_is_null_across_a_page_end_and_retaken_after_eviction) {
    const std::string bytes = random_bytes(512 * 3, 6);
    auto source = std::make_shared<paged_file_impl>(folder_.write("w.bin", bytes), 512, 2);
    file_reader<paged_file_impl> reader(source);
    // 504 + 8 = 512 ends exactly at the page end and fits. 505 + 8 and 509 + 4 both reach 513, one
    // byte into page 1, so those windows are null. 511 + 1 fits.
    EXPECT_NE(reader.window(504, 8), nullptr);
    EXPECT_EQ(reader.window(505, 8), nullptr);  // would cross into page 1
    EXPECT_EQ(reader.window(509, 4), nullptr);
    EXPECT_NE(reader.window(511, 1), nullptr);

    const std::uint8_t* window = reader.window(100, 8);
    ASSERT_NE(window, nullptr);
    // Another reader over the same source pushes page 0 out of the cache.
    file_reader<paged_file_impl> other(source);
    // After pages 1 and 2 are touched, they are the two most recently used pages, so with room for
    // two, page 0 is no longer held.
    other.window(600, 1);
    other.window(1100, 1);
    ASSERT_GE(source->evictions(), 1u);
    // The first reader takes its page again instead of using freed bytes.
    const std::uint8_t* again = reader.window(100, 8);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again), 8), bytes.substr(100, 8));
    // window never moves the reader: it was built at position 0 and still peeks the first byte.
    EXPECT_EQ(reader.peek(), static_cast<std::uint8_t>(bytes[0]));
}

TEST_F(paged_source_test, cannot_be_pushed_to) {
    paged_file_impl source(folder_.write("p.bin", "abc"), 512, 2);
    try {
        // Pushing pages is refused with a logic_error, but drop_pages is accepted and leaves every
        // byte readable.
        source.push_next_page("more");
        FAIL() << "a page was pushed";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "push_next_page: backend does not support pushed mode");
    }
    source.drop_pages(3);
    EXPECT_EQ(source.get(0), 'a');
}

// Opening ------------------------------------------------------------------

// Each failure to open names the path and the system's reason (the
// decision that opening failures say what failed); a path holding a NUL
// character never reaches the file system cut short. Only a regular file
// opens: a FIFO or a device is refused at once.
TEST(byte_source_opening, missing_files_and_folders_do_not_open) {
    temp_folder folder;
    const std::string missing = (folder.path() / "missing.ifc").string();
    const std::string directory = folder.path().string();
    const std::string denied = (folder.path() / "denied.ifc").string();
    // The helper writes this file so the test cannot read it. Its row is checked only through
    // with_permissions_enforced below.
    test::write_unreadable_file(denied, "ISO-10303-21;");
    // prefix.ifc exists, so a path cut short at the NUL added below would open successfully. The
    // row expects the whole path to be refused before any open.
    const std::string prefix = folder.write("prefix.ifc", "ISO-10303-21;");
    // Opened for reading, a FIFO without a writer would wait for ever.
    const std::string fifo = (folder.path() / "fifo.ifc").string();
    // mkfifo returns 0 on success, and mode 0600 gives the owner read and write.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct row {
        std::string path;
        std::string message;
    };
    // Each message holds the path exactly as given, so for the empty path two spaces stand between
    // the colon and the reason.
    const row rows[] = {
        {missing, "Failed to open file: " + missing + " (No such file or directory)"},
        {directory, "Failed to open file: " + directory + " (Is a directory)"},
        {fifo, "Failed to open file: " + fifo + " (Not a regular file: a FIFO)"},
        {"/dev/null", "Failed to open file: /dev/null (Not a regular file: a character device)"},
        {"", "Failed to open file:  (No such file or directory)"},
        {denied, "Failed to open file: " + denied + " (Permission denied)"},
        {prefix + std::string(1, '\0') + "rest", "Invalid path: NUL character"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        // The same expectation runs for the whole-buffer and paged sources, so both must report
        // identical text for each path.
        const auto open = [&] {
            EXPECT_EQ(error_of<std::runtime_error>([&] { full_buffer_impl source(r.path); }),
                      r.message);
            EXPECT_EQ(error_of<std::runtime_error>([&] { paged_file_impl source(r.path, 512, 2); }),
                      r.message);
        };
        // Only the unreadable file is opened under with_permissions_enforced; every other row is
        // opened directly.
        if (r.path == denied) {
            test::with_permissions_enforced(open);
        } else {
            open();
        }
    }
}

TEST(byte_source_opening, utf8_paths_are_used_as_given) {
    temp_folder folder;
    // The name holds multi-byte UTF-8 sequences. Both sources open it as given, and path() returns
    // the same bytes.
    const std::string path = folder.write("B\xc3\xbcro \xe6\x97\xa5.ifc", "ISO");
    const full_buffer_impl whole(path);
    EXPECT_EQ(whole.size(), 3u);
    const paged_file_impl paged(path, 512, 2);
    EXPECT_EQ(paged.path(), path);
    EXPECT_EQ(paged.get(2), 'O');
}

TEST(byte_source_opening, whole_file_is_read_at_once) {
    temp_folder folder;
    const std::string bytes = random_bytes(200000, 8);
    // The whole 200000-byte file is exposed through data() as one block, so it can be compared
    // with the input in a single piece.
    const full_buffer_impl source(folder.write("whole.bin", bytes));
    ASSERT_EQ(source.size(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.data()), bytes.size()), bytes);

    const full_buffer_impl empty(folder.write("empty.bin", ""));
    // An empty file opens with size 0; only reading from it fails.
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(error_of<std::out_of_range>([&] { empty.get(0); }), "get out of range");
}

// Whole-buffer and pushed sources fed by the caller ---------------------------

TEST(caller_fed_source, grows_with_pushed_pages_and_releases_nothing) {
    // Built from bytes handed over by the caller instead of from a path, chosen by caller_fed_tag.
    full_buffer_impl source("abc", caller_fed_tag{});
    // make_shared copies source here, so the reader holds its own 3-byte buffer and never sees the
    // pages pushed afterwards.
    file_reader<full_buffer_impl> reader(std::make_shared<full_buffer_impl>(source));
    source.push_next_page("de");
    // An empty push adds nothing, and drop_pages on this source releases nothing: all five bytes
    // stay readable through data().
    source.push_next_page("");
    source.drop_pages(5);
    EXPECT_EQ(source.size(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.data()), 5), "abcde");
    EXPECT_EQ(reader.size(), 3u);  // the reader's source was copied before
    const full_buffer_impl empty;
    EXPECT_EQ(empty.size(), 0u);
}

TEST(pushed_source, pages_of_three_and_four_bytes) {
    pushed_sequential_impl source;
    source.push_next_page("abc");
    source.push_next_page("defg");
    // size counts every pushed byte, 3 + 4 = 7. Offset 7 lies past what has been pushed and fails
    // with its own message.
    EXPECT_EQ(source.size(), 7u);
    EXPECT_EQ(source.get(6), 'g');
    EXPECT_EQ(error_of<std::out_of_range>([&] { source.get(7); }),
              "pushed backend: position not committed yet");
    EXPECT_EQ(source.get_u32(1), little_endian("abcdefg", 1, 4));

    // drop_pages releases only whole pages that end at or before the given offset. Page "abc"
    // covers 0 to 3, so 2 releases nothing and 3 releases it.
    source.drop_pages(2);  // the first page ends after 2
    EXPECT_EQ(source.dropped(), 0u);
    EXPECT_EQ(source.get(0), 'a');

    source.drop_pages(3);
    EXPECT_EQ(source.dropped(), 3u);
    // size keeps counting released bytes, so offsets stay the same after a drop. Reads that start
    // in the released page, such as get(2) or get_u32(1), fail as an internal inconsistency.
    EXPECT_EQ(source.size(), 7u);
    EXPECT_EQ(source.get(3), 'd');
    EXPECT_EQ(error_of<std::out_of_range>([&] { source.get(2); }),
              "pushed backend: internal inconsistency");
    EXPECT_EQ(error_of<std::out_of_range>([&] { source.get_u32(1); }),
              "pushed backend: internal inconsistency");
}

TEST(pushed_source, drop_at_zero_releases_only_leading_empty_pages) {
    pushed_sequential_impl source;
    source.push_next_page("");
    source.push_next_page("");
    source.push_next_page("ab");
    source.push_next_page("");
    // The four pages span 0-0, 0-0, 0-2 and 2-2. Dropping at 0 releases no bytes and leaves "ab"
    // readable. Dropping at 2 then releases "ab" and the empty page ending at 2, 2 bytes in all.
    source.drop_pages(0);
    EXPECT_EQ(source.dropped(), 0u);
    EXPECT_EQ(source.get(0), 'a');
    source.drop_pages(2);  // "ab" and the empty page after it
    EXPECT_EQ(source.dropped(), 2u);
    EXPECT_EQ(source.size(), 2u);
    source.push_next_page("c");
    // The next page continues from offset 2, where the released bytes ended.
    EXPECT_EQ(source.get(2), 'c');
}

TEST(pushed_source, copies_are_independent) {
    pushed_sequential_impl source;
    source.push_next_page("abc");
    EXPECT_EQ(source.get(1), 'b');  // remembered as the page last read
    // The copy has its own pages and its own last-read page, so the drop and push on the original
    // below leave it reading "abc".
    pushed_sequential_impl copy = source;
    source.drop_pages(3);
    source.push_next_page("xyz");
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy.get(1), 'b');
    // The new page begins at offset 3, after the released bytes, so offset 4 is its second byte.
    EXPECT_EQ(source.get(4), 'y');

    pushed_sequential_impl assigned;
    assigned = copy;
    // Reassigning copy to an empty source leaves assigned unchanged, since it holds its own pages.
    copy = pushed_sequential_impl();
    EXPECT_EQ(assigned.get(2), 'c');
    EXPECT_EQ(copy.size(), 0u);
}

// A reader's window on a released page is not used again.
TEST(pushed_source, reader_forgets_released_pages) {
    auto source = std::make_shared<pushed_sequential_impl>();
    source->push_next_page("abc");
    source->push_next_page("defg");
    file_reader<pushed_sequential_impl> reader(source);
    // The reader now has a window on the page "abc".
    ASSERT_NE(reader.window(0, 3), nullptr);
    source->drop_pages(3);
    // Once the page is released, the reader does not reuse its old window. window and contiguous
    // at offsets in the released page come back empty, and peek at position 0 fails.
    EXPECT_EQ(reader.window(0, 1), nullptr);
    EXPECT_EQ(reader.contiguous(1).length, 0u);
    EXPECT_EQ(error_of<std::out_of_range>([&] { reader.peek(); }),
              "pushed backend: internal inconsistency");
    // Offsets in pages that are still held read normally.
    reader.seek(3);
    EXPECT_EQ(reader.peek(), 'd');
    // Pushing keeps the pages held, and the reader sees the new bytes.
    source->push_next_page("h");
    // A pushed page extends what the same reader can reach, and offset 7 is the first byte of "h".
    reader.seek(7);
    EXPECT_EQ(reader.peek(), 'h');
}

}  // namespace
}  // namespace korvane::test
