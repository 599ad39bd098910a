/*
 * Checks the logger's behaviour: severity filtering and the highest severity seen, padded message
 * codes, the text, JSON and stored formats, narrow, wide and internal-buffer outputs, performance
 * timers and their statistics, merging one logger into another, concurrency, status lines and the
 * root logger. Most tests either choose the stored format and read records back through
 * log_messages, or point the logger at a string stream and compare its output. Before comparing,
 * time stamps are masked with masked_stamps. Verbosity, format and streams are always set before
 * the messages they are meant to affect, since each message is filtered and written as it arrives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <cctype>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "korvane/parse/logger.h"

namespace {

using korvane::logger;
using severity = logger::severity;

// Typed null stream pointer. Passing it for both arguments selects the narrow set_output pair with
// no streams at all, so text goes to the logger's own buffer.
std::ostream* const no_stream = nullptr;
// Replaces every time stamp "YYYY-MM-DD hh:mm:ss" by "<time>", and one with
// milliseconds by "<time.ms>", so that whole lines compare exactly.
std::string masked_stamps(const std::string& text) {
    // In the pattern, 'd' stands for any digit and every other character must match literally.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    auto matches = [&](std::size_t at, const std::string& pattern) {
        // A stamp cut off by the end of the text does not match and is copied unchanged.
        if (at + pattern.size() > text.size()) return false;
        for (std::size_t k = 0; k < pattern.size(); ++k) {
            const char c = text[at + k];
            // The cast to unsigned char keeps std::isdigit defined for bytes above 127, such as
            // UTF-8 text in the messages.
            if (pattern[k] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != pattern[k])
                return false;
        }
        return true;
    };
    std::string out;
    // For example, "[x] [" followed by a 19-character stamp, then ".123] y", becomes "[x]
    // [<time.ms>] y". Without the ".123" it becomes "[x] [<time>] y".
    for (std::size_t i = 0; i < text.size();) {
        if (!matches(i, shape)) {
            out += text[i++];
        } else if (matches(i + shape.size(), ".ddd")) {
            out += "<time.ms>";
            i += shape.size() + 4;
        } else {
            out += "<time>";
            i += shape.size();
        }
    }
    return out;
}

// std::getline drops each newline, and a final trailing newline adds no empty element, so "a\nb\n"
// gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Logger, MaxSeverityTracksWhatWasRecorded) {
    logger log;
    log.output_format(logger::format::stored);
    // A new logger already reports notice, so the highest severity never starts below notice.
    EXPECT_EQ(log.max_severity(), severity::notice);
    log.verbosity(severity::debug);
    log.message(severity::debug, "detail");
    // The debug message passed the debug verbosity but ranks below notice, so the maximum stays
    // notice.
    EXPECT_EQ(log.max_severity(), severity::notice);
    log.warning("careful");
    EXPECT_EQ(log.max_severity(), severity::warning);
    log.error("broken");
    log.notice("later");
    // The later notice does not lower the maximum; it only rises.
    EXPECT_EQ(log.max_severity(), severity::error);
}

TEST(Logger, VerbosityDropsWhatIsBelowIt) {
    logger log;
    log.output_format(logger::format::stored);
    log.verbosity(severity::warning);
    log.notice("VAL", 1, "dropped");
    log.message(severity::performance, "dropped too");
    // Messages below verbosity are dropped before anything else: they are not stored, not counted
    // and do not raise the maximum.
    EXPECT_TRUE(log.log_messages().empty());
    EXPECT_EQ(log.count("VAL001"), 0u);
    EXPECT_EQ(log.max_severity(), severity::notice);
    log.warning("VAL", 1, "kept");
    EXPECT_EQ(log.count("VAL001"), 1u);
}

TEST(Logger, StoredRecordsComeBackInOrder) {
    logger log;
    log.output_format(logger::format::stored);
    log.notice("first");
    log.warning("SYN", 12, "second");
    log.error(std::runtime_error("third"));
    log.message(severity::warning, "GEO", 7, std::invalid_argument("fourth"));
    const auto& records = log.log_messages();
    ASSERT_EQ(records.size(), 4u);
    // The levels show the numeric severities: notice is 2, warning 3, error 4. Exceptions
    // contribute their what() text as the message.
    const struct {
        const char* code;
        int level;
        const char* message;
    } expected[] = {
        {"", 2, "first"},
        {"SYN012", 3, "second"},
        {"", 4, "third"},
        {"GEO007", 3, "fourth"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(records[i].code, expected[i].code);
        EXPECT_EQ(records[i].severity, expected[i].level);
        EXPECT_EQ(records[i].message, expected[i].message);
        EXPECT_EQ(masked_stamps(records[i].time), "<time>");
        EXPECT_EQ(records[i].instance, "");
        EXPECT_EQ(records[i].product, "");
    }
    EXPECT_EQ(log.count("SYN012"), 1u);
    // The empty code counts the two records logged without a category and number.
    EXPECT_EQ(log.count(""), 2u);
    // count matches the padded code exactly, so the unpadded form finds nothing.
    EXPECT_EQ(log.count("SYN12"), 0u);
}

TEST(Logger, CodesArePaddedToThreeDigits) {
    const struct {
        // A reference to char[4] holds three letters plus the terminator.
        const char (&category)[4];
        unsigned short number;
        const char* shown;
        const char* stored;
    } cases[] = {
        {"SYS", 3, "SYS003", "SYS003"},     {"SYN", 123, "SYN123", "SYN123"},
        {"VAL", 0, "VAL000", "VAL000"},     {"UNS", 42, "UNS042", "UNS042"},
        {"GEO", 1000, "GEO1000", "GEO100"}, {"SYS", 65535, "SYS65535", "SYS655"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        logger text;
        text.set_output(nullptr, &out);
        text.warning(c.category, c.number, "m");
        EXPECT_EQ(masked_stamps(out.str()),
                  "[warning] [" + std::string(c.shown) + "] [<time>] m\n");

        std::ostringstream json_out;
        logger json;
        json.output_format(logger::format::json);
        json.set_output(nullptr, &json_out);
        json.warning(c.category, c.number, "m");
        EXPECT_NE(json_out.str().find("\"code\":\"" + std::string(c.shown) + "\""),
                  std::string::npos);

        logger stored;
        stored.output_format(logger::format::stored);
        stored.warning(c.category, c.number, "m");
        EXPECT_STREQ(stored.log_messages().at(0).code, c.stored);
    }
}

TEST(Logger, MillisecondsOnlyOnPerformanceTextLines) {
    std::ostringstream text_out, json_out;
    logger text, json, stored;
    text.set_output(nullptr, &text_out);
    json.set_output(nullptr, &json_out);
    json.output_format(logger::format::json);
    stored.output_format(logger::format::stored);
    for (logger* log : {&text, &json, &stored}) {
        // Performance is the lowest severity, so this verbosity lets both messages through.
        log->verbosity(severity::performance);
        log->message(severity::performance, "load");
        log->notice("plain");
    }
    const auto lines = lines_of(text_out.str());
    ASSERT_EQ(lines.size(), 2u);
    // Only performance lines in text format carry milliseconds. JSON, stored records and other
    // text lines use whole seconds.
    EXPECT_EQ(masked_stamps(lines[0]), "[Performance] [<time.ms>] load");
    EXPECT_EQ(masked_stamps(lines[1]), "[notice] [<time>] plain");
    const auto objects = lines_of(json_out.str());
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(masked_stamps(objects[0]),
              "{\"level\":\"Performance\",\"message\":\"load\",\"time\":\"<time>\"}");
    EXPECT_EQ(masked_stamps(stored.log_messages().at(0).time), "<time>");
}

TEST(Logger, JsonRecordsAreOneObjectPerLine) {
    std::ostringstream out;
    logger log;
    log.output_format(logger::format::json);
    log.set_output(nullptr, &out);
    log.notice("one");
    // The embedded newline must be escaped inside the JSON string, or this record would split over
    // two lines and fail to parse.
    log.warning("VAL", 15, "two\nlines");
    log.error("three");
    const auto objects = lines_of(out.str());
    ASSERT_EQ(objects.size(), 3u);
    for (const auto& object : objects) {
        std::istringstream in(object);
        boost::property_tree::ptree tree;
        // Each line has to be a complete JSON document on its own.
        ASSERT_NO_THROW(boost::property_tree::read_json(in, tree)) << object;
    }
    // The first 45 characters fix the field order: level, then code, then message.
    EXPECT_EQ(objects[1].substr(0, 45), "{\"level\":\"warning\",\"code\":\"VAL015\",\"message\":");
    EXPECT_NE(objects[1].find("\"two\\nlines\""), std::string::npos);
}

TEST(Logger, JsonWriteErrorsReachTheCallerAndReleaseTheLock) {
    std::ostringstream out;
    // A stream in a failed state makes the Boost JSON writer throw json_parser_error.
    out.setstate(std::ios::failbit);
    logger log;
    log.output_format(logger::format::json);
    log.set_output(nullptr, &out);
    // The exception passes through error() to the caller instead of being swallowed.
    EXPECT_THROW(log.error("lost"), boost::property_tree::json_parser_error);
    // The lock was released: the logger still works.
    out.clear();
    log.error("written");
    EXPECT_NE(out.str().find("written"), std::string::npos);
    EXPECT_EQ(log.max_severity(), severity::error);
}

TEST(Logger, OutputStreamsAndTheOwnBuffer) {
    std::ostringstream status, out;
    std::wostringstream wide_status, wide_out;
    logger log;

    // A new logger writes nowhere, but still counts what it recorded.
    log.warning("nowhere");
    EXPECT_EQ(log.get_log(), "");
    EXPECT_EQ(log.max_severity(), severity::warning);

    // A null log stream selects the own buffer.
    log.set_output(&status, nullptr);
    log.notice("buffered");
    EXPECT_EQ(masked_stamps(log.get_log()), "[notice] [<time>] buffered\n");
    EXPECT_EQ(status.str(), "");

    // The wide pair replaces the narrow one; a null wide log writes nothing.
    log.set_output(&wide_status, nullptr);
    log.error("gone");
    EXPECT_EQ(log.max_severity(), severity::error);
    EXPECT_EQ(lines_of(log.get_log()).size(), 1u);

    log.set_output(&wide_status, &wide_out);
    log.notice("R\xc3\xa4ume");
    // Narrow UTF-8 input arrives in the wide stream as the matching wide characters, so the last
    // six wide characters are the word and its newline.
    EXPECT_EQ(wide_out.str().substr(wide_out.str().size() - 6), L"R\u00e4ume\n");

    // And the narrow pair replaces the wide one again.
    log.set_output(&status, &out);
    log.notice("narrow");
    EXPECT_EQ(wide_out.str().find(L"narrow"), std::wstring::npos);
    EXPECT_NE(out.str().find("narrow"), std::string::npos);
    // Replacing the pair leaves the own buffer untouched, still holding one line.
    EXPECT_EQ(lines_of(log.get_log()).size(), 1u);
}

TEST(Logger, AnUnknownFormatWritesNothing) {
    std::ostringstream out;
    logger log;
    log.set_output(nullptr, &out);
    // 7 is outside the named formats, so none of the writers handles it.
    log.output_format(static_cast<logger::format>(7));
    log.error("x");
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(log.log_messages().empty());
    // The maximum is tracked before the format is chosen, so it rises even though nothing is
    // written.
    EXPECT_EQ(log.max_severity(), severity::error);
}

// The totals, read back through print_performance_stats.
std::map<std::string, double> totals_of(logger& log) {
    log.clear();
    log.print_performance_stats();
    std::map<std::string, double> totals;
    for (const auto& record : log.log_messages()) {
        EXPECT_STREQ(record.code, "SYS004");
        const auto colon = record.message.find(": ");
        std::string name = record.message.substr(0, colon);
        name.erase(name.find_last_not_of(' ') + 1);
        totals[name] = std::stod(record.message.substr(colon + 2));
    }
    log.clear();
    return totals;
}

// 20 ms, so the timing bounds below can leave slack for clock granularity.
void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

TEST(Logger, PerformanceMessagesAreTimers) {
    logger log;
    log.output_format(logger::format::stored);
    log.verbosity(severity::performance);
    // A performance message without the "done " prefix starts a timer under its text.
    log.message(severity::performance, "load");
    pause_briefly();
    log.message(severity::performance, "done load");
    const double first = totals_of(log).at("load");
    // 0.015 rather than 0.020 leaves margin for timer resolution.
    EXPECT_GE(first, 0.015);

    // A second "done" without a new start adds the time since the same mark.
    pause_briefly();
    log.message(severity::performance, "done load");
    const double second = totals_of(log).at("load");
    // The second end measures from the unchanged start mark, so it adds more than the first
    // interval. For example, ends at 0.021 and 0.042 give a total of 0.063, which is at least 2 ×
    // 0.021.
    EXPECT_GE(second, 2 * first);

    // A "done" without a start adds the whole time since the epoch.
    log.message(severity::performance, "done never started");
    // The bound needs only the two pauses that already passed since this logger began.
    EXPECT_GE(totals_of(log).at("never started"), 0.035);

    // "done" alone or "Done x" are starts, not ends.
    log.message(severity::performance, "done");
    log.message(severity::performance, "Done x");
    // Neither call adds a total; only load and never started remain.
    EXPECT_EQ(totals_of(log).size(), 2u);
}

TEST(Logger, FilteredPerformanceMessagesAreNoTimers) {
    logger log;
    log.output_format(logger::format::stored);
    log.message(severity::performance, "load");
    log.message(severity::performance, "done load");
    log.verbosity(severity::performance);
    // Messages dropped by verbosity neither start nor end timers, so raising verbosity afterwards
    // finds no totals.
    EXPECT_TRUE(totals_of(log).empty());
}

TEST(Logger, StatisticsArePerformanceMessages) {
    logger log;
    log.output_format(logger::format::stored);
    log.verbosity(severity::performance);
    log.message(severity::performance, "done parse");
    log.message(severity::performance, "done geometry");
    log.clear();
    log.print_performance_stats();
    const auto& records = log.log_messages();
    ASSERT_EQ(records.size(), 2u);
    // The later timer ran longer since the epoch: it comes first.
    EXPECT_EQ(records[0].message.substr(0, 10), "geometry: ");
    // Names are padded to the longest one, geometry with 8 characters, so parse gets three spaces
    // before the colon.
    EXPECT_EQ(records[1].message.substr(0, 10), "parse   : ");
    const std::string seconds = records[1].message.substr(10);
    // Seven characters from the point onward means the seconds are printed with six decimals.
    EXPECT_EQ(seconds.size() - seconds.find('.'), 7u) << seconds;
    // Statistics are performance records of severity 0.
    EXPECT_EQ(records[0].severity, 0);

    // Below verbosity 0 nothing is written; the totals are kept.
    log.clear();
    log.verbosity(severity::debug);
    log.print_performance_stats();
    EXPECT_TRUE(log.log_messages().empty());
    log.verbosity(severity::performance);
    EXPECT_EQ(totals_of(log).size(), 2u);
}

TEST(Logger, ClearKeepsSeverityAndTimers) {
    logger log;
    log.output_format(logger::format::stored);
    log.verbosity(severity::performance);
    log.message(severity::performance, "done step");
    log.error("bad");
    log.clear();
    EXPECT_TRUE(log.log_messages().empty());
    EXPECT_EQ(log.count(""), 0u);
    // clear empties records and counts but keeps the highest severity and the timer totals.
    EXPECT_EQ(log.max_severity(), severity::error);
    EXPECT_EQ(totals_of(log).count("step"), 1u);
}

TEST(Logger, AppendIntoStoredTakesRecordsAndDropsText) {
    logger main, worker;
    main.output_format(logger::format::stored);
    worker.output_format(logger::format::stored);
    main.notice("main first");
    worker.warning("SYS", 1, "worker one");
    worker.error("worker two");
    // Text the worker buffered in another format is dropped.
    worker.output_format(logger::format::text);
    worker.set_output(no_stream, no_stream);
    worker.notice("buffered");
    // main is in stored format, so append moves the worker's records after main's own, and the
    // worker's buffered text is discarded.
    main.append(worker);

    const auto& records = main.log_messages();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].message, "worker one");
    EXPECT_EQ(records[2].message, "worker two");
    EXPECT_EQ(main.max_severity(), severity::error);
    EXPECT_EQ(main.get_log(), "");
    EXPECT_TRUE(worker.log_messages().empty());
    EXPECT_EQ(worker.get_log(), "");
    // The worker's highest severity stays its own.
    EXPECT_EQ(worker.max_severity(), severity::error);
}

TEST(Logger, AppendIntoTextTakesTheBufferAndDropsRecords) {
    std::ostringstream out;
    std::wostringstream wide_out;
    logger into_stream, into_wide, into_buffer;
    into_stream.set_output(nullptr, &out);
    into_wide.set_output(nullptr, &wide_out);
    // The same merge is checked for three kinds of text destinations: a narrow stream, a wide
    // stream and main's own buffer.
    for (logger* main : {&into_stream, &into_wide, &into_buffer}) {
        logger worker;
        worker.output_format(logger::format::stored);
        worker.error("stored");
        worker.output_format(logger::format::text);
        worker.set_output(no_stream, no_stream);
        worker.warning("Gr\xc3\xbcn");
        // main writes text, so the worker's buffered text goes to main's destination, and its
        // stored error record is dropped. Even so, main's maximum becomes error.
        main->append(worker);
        EXPECT_TRUE(worker.log_messages().empty());
        EXPECT_EQ(worker.get_log(), "");
        EXPECT_TRUE(main->log_messages().empty());
        EXPECT_EQ(main->max_severity(), severity::error);
    }
    EXPECT_EQ(masked_stamps(out.str()), "[warning] [<time>] Gr\xc3\xbcn\n");
    EXPECT_EQ(wide_out.str().substr(wide_out.str().size() - 5), L"Gr\u00fcn\n");
    EXPECT_EQ(into_buffer.get_log().substr(0, 10), "[warning] ");
}

TEST(Logger, AppendMergesTimerTotals) {
    logger main, worker;
    for (logger* log : {&main, &worker}) {
        log->output_format(logger::format::stored);
        log->verbosity(severity::performance);
    }
    main.message(severity::performance, "done shared");
    worker.message(severity::performance, "done shared");
    worker.message(severity::performance, "done only worker");
    const double main_before = totals_of(main).at("shared");
    const double worker_shared = totals_of(worker).at("shared");
    main.append(worker);
    const auto merged = totals_of(main);
    // Totals for the same name are summed, names only the worker had are added, and the worker's
    // totals are emptied.
    EXPECT_DOUBLE_EQ(merged.at("shared"), main_before + worker_shared);
    EXPECT_EQ(merged.count("only worker"), 1u);
    EXPECT_TRUE(totals_of(worker).empty());
}

TEST(Logger, AppendToItselfChangesNothing) {
    logger log;
    log.set_output(no_stream, no_stream);
    log.warning("once");
    const std::string before = log.get_log();
    // The buffer is neither doubled nor emptied when a logger is appended to itself.
    log.append(log);
    EXPECT_EQ(log.get_log(), before);
}

TEST(Logger, ConcurrentMessagesNeverInterleaveWithinALine) {
    for (auto f : {logger::format::text, logger::format::json}) {
        std::ostringstream out;
        logger log;
        log.output_format(f);
        log.set_output(nullptr, &out);
        // 4 threads of 2000 messages each give 8000 lines per format.
        constexpr int threads = 4, per_thread = 2000;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&log, t] {
                for (int i = 0; i < per_thread; ++i) {
                    log.warning("VAL", static_cast<unsigned short>(t),
                                "thread " + std::to_string(t) + " message " + std::to_string(i));
                }
            });
        }
        for (auto& w : workers) w.join();
        // Every message arrives whole, exactly once.
        std::vector<std::string> expected;
        for (int t = 0; t < threads; ++t) {
            for (int i = 0; i < per_thread; ++i) {
                const std::string text =
                    "thread " + std::to_string(t) + " message " + std::to_string(i);
                // t is below 10, so padding to three digits always gives "VAL00" followed by the
                // thread number.
                const std::string code = "VAL00" + std::to_string(t);
                expected.push_back(f == logger::format::text
                                       ? "[warning] [" + code + "] [<time>] " + text
                                       : "{\"level\":\"warning\",\"code\":\"" + code +
                                             "\",\"message\":\"" + text +
                                             "\",\"time\":\"<time>\"}");
            }
        }
        std::vector<std::string> lines;
        for (const auto& l : lines_of(out.str())) lines.push_back(masked_stamps(l));
        // Sorting both sides ignores the order between threads. It checks only that each line is
        // whole and appears exactly once.
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);
    }
}

TEST(Logger, CrossedAppendsDoNotDeadlock) {
    logger a, b;
    for (logger* log : {&a, &b}) {
        log->output_format(logger::format::stored);
    }
    std::thread first([&] {
        for (int i = 0; i < 5000; ++i) {
            a.notice("a");
            // a takes b's records while b takes a's on the other thread, so both loggers are
            // involved in crossing appends at once. The test finishing at all is the check that
            // this does not deadlock.
            a.append(b);
        }
    });
    std::thread second([&] {
        for (int i = 0; i < 5000; ++i) {
            b.notice("b");
            b.append(a);
        }
    });
    first.join();
    second.join();
    // Every record ends in exactly one of the two.
    EXPECT_EQ(a.log_messages().size() + b.log_messages().size(), 10000u);
}

TEST(Logger, StatusLinesAndProgressBars) {
    std::ostringstream status;
    logger log;
    // Without a status stream, both calls are ignored and write nothing.
    log.status("ignored without a stream");
    log.progress_bar(3);
    log.set_output(&status, nullptr);
    // The flag decides whether a newline follows the status text.
    log.status("reading", true);
    log.status("50%", false);
    log.progress_bar(0);
    log.progress_bar(50);
    log.progress_bar(2);
    // The bar is 50 cells wide and each call redraws it after a carriage return. Values clamp, so
    // -4 draws an empty bar and 51 a full one. 2 draws two '#' and 48 spaces.
    log.progress_bar(-4);
    log.progress_bar(51);
    const std::string empty_bar = "\r[" + std::string(50, ' ') + "]";
    const std::string full_bar = "\r[" + std::string(50, '#') + "]";
    EXPECT_EQ(status.str(), "reading\n50%" + empty_bar + full_bar + "\r[##" + std::string(48, ' ') +
                                "]" + empty_bar + full_bar);
    // Status text and progress bars never go into the log buffer.
    EXPECT_EQ(log.get_log(), "");

    std::wostringstream wide_status;
    log.set_output(&wide_status, nullptr);
    log.status("Gr\xc3\xbcn");
    log.progress_bar(1);
    // status ends with a newline by default, and the narrow UTF-8 text is widened for the wide
    // stream.
    EXPECT_EQ(wide_status.str(), L"Gr\u00fcn\n\r[#" + std::wstring(49, L' ') + L"]");
}

TEST(Logger, RootIsOneLogger) {
    logger& root = logger::root();
    EXPECT_EQ(&root, &logger::root());
    std::thread other([&] { EXPECT_EQ(&root, &logger::root()); });
    other.join();
    // The root logger keeps the defaults: notice verbosity and text format.
    EXPECT_EQ(root.verbosity(), severity::notice);
    EXPECT_EQ(root.output_format(), logger::format::text);
}

}  // namespace
