/*
 * Checks the log_format helpers that turn a log entry into output. A fields record holds level,
 * code, time, message, global_id, instance and product. write_text writes it as one line of
 * bracketed segments plus an optional instance line, and write_json writes it as one JSON object
 * per line with keys in a fixed order. The other tests cover cutting long instance texts at a
 * UTF-8 boundary, severity names in narrow and wide form, local time stamps with optional
 * milliseconds, escaping as Boost's property-tree JSON writer does it, UTF-8 decoding on wide
 * streams, and sorted performance summary lines.
 */
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "parse/model/log_format.h"

namespace {

namespace lf = korvane::log_format;
using severity = korvane::logger::severity;

lf::fields make_fields(severity level, const std::string& code, const std::string& message) {
    lf::fields f;
    f.level = level;
    f.code = code;
    // A fixed time text, so expected lines do not depend on the clock.
    f.time = "2024-01-31 09:15:02";
    f.message = message;
    return f;
}

// The text lines of `f` as the text layout writes them.
std::string text_lines(const lf::fields& f) {
    std::ostringstream out;
    lf::write_text(out, f);
    return out.str();
}

TEST(LogFormat, TextLinesCarryTheirSegmentsInOrder) {
    struct text_case {
        const char* label;
        lf::fields fields;
        std::string expected;
    };
    lf::fields with_everything = make_fields(severity::warning, "VAL015", "T");
    with_everything.global_id = "2O2Fr$t4X7Zf8NOew3FLOH";
    with_everything.instance = "#12=IfcWall('2O2Fr$t4X7Zf8NOew3FLOH',$)";
    // product is set only to show that text output leaves it out.
    with_everything.product = "never shown in text";
    lf::fields product_only = make_fields(severity::error, "", "lost");
    product_only.global_id = "G";
    lf::fields instance_only = make_fields(severity::notice, "", "note");
    instance_only.instance = "#1=X()";

    // Segments come in this order: level, code (left out when empty), time, {global_id}, message,
    // then the instance on a line of its own. Debug and Performance are capitalised; the other
    // levels are not.
    const text_case cases[] = {
        {"bare", make_fields(severity::notice, "", "hello"),
         "[notice] [2024-01-31 09:15:02] hello\n"},
        {"code", make_fields(severity::debug, "SYS003", "Begin processing"),
         "[Debug] [SYS003] [2024-01-31 09:15:02] Begin processing\n"},
        {"everything", with_everything,
         "[warning] [VAL015] [2024-01-31 09:15:02] {2O2Fr$t4X7Zf8NOew3FLOH} T\n"
         "#12=IfcWall('2O2Fr$t4X7Zf8NOew3FLOH',$)\n"},
        {"product", product_only, "[error] [2024-01-31 09:15:02] {G} lost\n"},
        {"instance", instance_only, "[notice] [2024-01-31 09:15:02] note\n#1=X()\n"},
        {"performance", make_fields(severity::performance, "", "load"),
         "[Performance] [2024-01-31 09:15:02] load\n"},
        {"empty message", make_fields(severity::notice, "", ""),
         "[notice] [2024-01-31 09:15:02] \n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_lines(c.fields), c.expected) << c.label;
    }
}

TEST(LogFormat, LongInstanceTextsAreCut) {
    const std::string a255(255, 'a');
    const struct {
        const char* label;
        std::string text;
        std::string shown;
    } cases[] = {
        {"258", std::string(258, 'x'), std::string(258, 'x')},
        {"259 whole", std::string(259, 'x'), std::string(259, 'x')},
        {"260 cut", std::string(260, 'x'), std::string(256, 'x') + "..."},
        {"long", std::string(5000, 'x'), std::string(256, 'x') + "..."},
        // The euro sign (3 bytes) straddles the cut: it goes whole.
        {"straddling", a255 + "\xe2\x82\xac" + std::string(10, 'b'), a255 + "..."},
        // A two-byte letter that begins exactly at the cut goes whole too.
        {"at the cut", a255 + "a\xc3\xa4" + std::string(10, 'b'), a255 + "a..."},
        {"ends before the cut", a255.substr(1) + "\xc3\xa4" + std::string(10, 'b'),
         a255.substr(1) + "\xc3\xa4..."},
    };
    for (const auto& c : cases) EXPECT_EQ(lf::shortened_instance_text(c.text), c.shown) << c.label;
}

TEST(LogFormat, SeverityNames) {
    const struct {
        severity level;
        const char* name;
        const wchar_t* wide;
    } cases[] = {
        {severity::performance, "Performance", L"Performance"},
        {severity::debug, "Debug", L"Debug"},
        {severity::notice, "notice", L"notice"},
        {severity::warning, "warning", L"warning"},
        {severity::error, "error", L"error"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(lf::severity_name(c.level), c.name);
        EXPECT_STREQ(lf::wide_severity_name(c.level), c.wide);
    }
}

TEST(LogFormat, TimeStampIsLocalTimeWithOptionalMilliseconds) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const auto second = std::chrono::system_clock::from_time_t(1706692502);
    EXPECT_EQ(lf::time_stamp(second, false), "2024-01-31 09:15:02");
    EXPECT_EQ(lf::time_stamp(second + std::chrono::milliseconds(47), false), "2024-01-31 09:15:02");
    EXPECT_EQ(lf::time_stamp(second + std::chrono::milliseconds(47), true),
              "2024-01-31 09:15:02.047");
    // Milliseconds are cut, not rounded: 999999 microseconds show as .999.
    EXPECT_EQ(lf::time_stamp(second + std::chrono::microseconds(999999), true),
              "2024-01-31 09:15:02.999");
    EXPECT_EQ(lf::time_stamp(second, true), "2024-01-31 09:15:02.000");

    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    EXPECT_EQ(lf::time_stamp(second, false), "2024-01-31 18:15:02");
}

TEST(LogFormat, JsonObjectsHaveTheKeysInOrderOnOneLine) {
    lf::fields everything = make_fields(severity::warning, "VAL015", "T");
    everything.product = "#1=IfcWall('G')";
    everything.instance = "#2=IfcPoint((0.,1.))";
    everything.global_id = "never shown in JSON";
    // The keys come in this order: level, code, product, message, instance, time. global_id is
    // left out of JSON, and an empty code has no key at all.
    std::ostringstream out;
    lf::write_json(out, everything);
    EXPECT_EQ(out.str(),
              "{\"level\":\"warning\",\"code\":\"VAL015\",\"product\":\"#1=IfcWall('G')\","
              "\"message\":\"T\",\"instance\":\"#2=IfcPoint((0.,1.))\","
              "\"time\":\"2024-01-31 09:15:02\"}\n");

    std::ostringstream bare;
    lf::write_json(bare, make_fields(severity::notice, "", "hi"));
    EXPECT_EQ(bare.str(),
              "{\"level\":\"notice\",\"message\":\"hi\",\"time\":\"2024-01-31 09:15:02\"}\n");
}

TEST(LogFormat, JsonEscapesAsThePropertyTreeWriterDoes) {
    const struct {
        const char* label;
        std::string message;
        std::string escaped;
    } cases[] = {
        {"quote, solidus, backslash", "a\"b/c\\d", "a\\\"b\\/c\\\\d"},
        {"named controls", "\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
        {"other controls", std::string("\x01\x1f\x00", 3), "\\u0001\\u001F\\u0000"},
        {"delete and UTF-8 unchanged",
         "\x7f"
         "R\xc3\xa4ume \xf0\x9f\x8f\xa0",
         "\x7f"
         "R\xc3\xa4ume \xf0\x9f\x8f\xa0"},
        {"dots are no paths", "a.b.c", "a.b.c"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        lf::write_json(out, make_fields(severity::notice, "", c.message));
        EXPECT_EQ(out.str(), "{\"level\":\"notice\",\"message\":\"" + c.escaped +
                                 "\",\"time\":\"2024-01-31 09:15:02\"}\n")
            << c.label;
    }
}

TEST(LogFormat, JsonOnAFailedStreamThrowsTheWriterError) {
    for (bool wide : {false, true}) {
        std::ostringstream narrow_out;
        std::wostringstream wide_out;
        // badbit is set before writing, so the first write fails. Both the narrow and the wide
        // writer must report it as json_parser_error ending in "write error".
        narrow_out.setstate(std::ios::badbit);
        wide_out.setstate(std::ios::badbit);
        try {
            if (wide) {
                lf::write_json(wide_out, make_fields(severity::error, "", "x"));
            } else {
                lf::write_json(narrow_out, make_fields(severity::error, "", "x"));
            }
            ADD_FAILURE() << "no error, wide " << wide;
        } catch (const boost::property_tree::json_parser_error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.substr(what.size() - 11), "write error") << what;
        }
    }
}

TEST(LogFormat, WideOutputsDecodeUtf8) {
    // The lone \xff is not valid UTF-8 and decodes to U+FFFD.
    lf::fields f =
        make_fields(severity::notice, "", "R\xc3\xa4ume \xe2\x82\xac \xf0\x9f\x8f\xa0 \xff");
    f.instance = "#1=IfcSpace('Gr\xc3\xbcn')";
    std::wostringstream text;
    lf::write_text(text, f);
    EXPECT_EQ(text.str(),
              L"[notice] [2024-01-31 09:15:02] R\u00e4ume \u20ac \U0001F3E0 \uFFFD\n"
              L"#1=IfcSpace('Gr\u00fcn')\n");

    // The wide JSON writer escapes everything above U+00FF; a code point
    // above U+FFFF goes as its surrogate pair.
    std::wostringstream json;
    lf::write_json(json, f);
    EXPECT_EQ(json.str(),
              L"{\"level\":\"notice\",\"message\":\"R\u00e4ume \\u20AC \\uD83C\\uDFE0 \\uFFFD\","
              L"\"instance\":\"#1=IfcSpace('Gr\u00fcn')\",\"time\":\"2024-01-31 09:15:02\"}\n");
}

TEST(LogFormat, PerformanceLines) {
    // No totals give no lines.
    EXPECT_TRUE(lf::performance_lines({}).empty());
    // Names are padded to the longest name and totals shown with six decimals, larger totals
    // first: 1.25 shows as "parse   : 1.250000".
    EXPECT_EQ(lf::performance_lines({{"parse", 1.25}, {"geometry", 0.5}}),
              (std::vector<std::string>{"parse   : 1.250000", "geometry: 0.500000"}));
    // Equal totals: the greater name first.
    EXPECT_EQ(lf::performance_lines({{"a", 2.0}, {"b", 2.0}, {"cc", 3.0}}),
              (std::vector<std::string>{"cc: 3.000000", "b : 2.000000", "a : 2.000000"}));
    // 0.0000004 rounds to 0.000000, and 12345.6789126 rounds up to 12345.678913.
    EXPECT_EQ(lf::performance_lines({{"x", 0.0000004}, {"y", 12345.6789126}}),
              (std::vector<std::string>{"y: 12345.678913", "x: 0.000000"}));
}

}  // namespace
