/*
 * Lays out the text form of a log message: the severity names, a zero-padded local time stamp, the
 * shortened instance text and the one- or two-line record. The part of the first line after the
 * severity is built once in UTF-8, then written to a narrow stream as it is or to a wide stream
 * through write_wide. Each line ends with std::endl.
 */
#include <charconv>
#include <ctime>
#include <ostream>

#include "parse/model/log_format.h"
#include "parse/model/utf8.h"

namespace korvane::log_format {

namespace {

// Filled when the library loads; read-only afterwards.
const char* const severity_names[] = {"Performance", "Debug", "notice", "warning", "error"};
const wchar_t* const wide_severity_names[] = {L"Performance", L"Debug", L"notice", L"warning",
                                              L"error"};

// A text of up to 259 bytes is kept whole; a longer one keeps at most 256 bytes plus "...", so the
// result never exceeds 259 bytes.
constexpr std::size_t instance_text_limit = 259;
constexpr std::size_t instance_text_kept = 256;

// Pads with leading zeros but never cuts: 7 at width 2 gives "07", while a year 12345 at width 4
// stays five digits.
void append_padded(std::string& out, long value, int width) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<int>(result.ptr - digits);
    if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
    out.append(digits, result.ptr);
}

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first line without its severity segment and without its line feed.
std::string first_line_rest(const fields& f) {
    std::string line;
    if (!f.code.empty()) line += "[" + f.code + "] ";
    line += "[" + f.time + "] ";
    if (f.global_id) line += "{" + *f.global_id + "} ";
    line += f.message;
    return line;
}

}  // namespace

const char* severity_name(logger::severity level) {
    // Indexed by the level's integer value, so the order of the names must match the enumeration's
    // values.
    return severity_names[static_cast<int>(level)];
}

const wchar_t* wide_severity_name(logger::severity level) {
    return wide_severity_names[static_cast<int>(level)];
}

std::string time_stamp(std::chrono::system_clock::time_point when, bool with_milliseconds) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::string text;
    text.reserve(23);
    append_padded(text, local.tm_year + 1900L, 4);
    text += '-';
    append_padded(text, local.tm_mon + 1, 2);
    text += '-';
    append_padded(text, local.tm_mday, 2);
    text += ' ';
    append_padded(text, local.tm_hour, 2);
    text += ':';
    append_padded(text, local.tm_min, 2);
    text += ':';
    append_padded(text, local.tm_sec, 2);
    if (with_milliseconds) {
        const auto since_epoch =
            std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
        // Before the epoch the remainder is negative: -1 ms gives -1, which is corrected to 999,
        // the millisecond within that second.
        long millis = static_cast<long>(since_epoch.count() % 1000);
        if (millis < 0) millis += 1000;
        text += '.';
        append_padded(text, millis, 3);
    }
    return text;
}

std::string shortened_instance_text(const std::string& text) {
    if (text.size() <= instance_text_limit) return text;
    std::size_t cut = instance_text_kept;
    // A UTF-8 sequence is at most four bytes: at most three steps back.
    for (int step = 0; step < 3 && cut > 0 && is_continuation_byte(text[cut]); ++step) --cut;
    // text[cut] is the first byte dropped; when a three-byte character spans bytes 255 to 257, cut
    // steps back from 256 to 255 and the whole character is left out.
    return text.substr(0, cut) + "...";
}

void write_text(std::ostream& out, const fields& f) {
    out << '[' << severity_name(f.level) << "] " << first_line_rest(f) << std::endl;
    if (f.instance) out << shortened_instance_text(*f.instance) << std::endl;
}

void write_text(std::wostream& out, const fields& f) {
    out << L'[' << wide_severity_name(f.level) << L"] ";
    write_wide(out, first_line_rest(f));
    out << std::endl;
    if (f.instance) {
        write_wide(out, shortened_instance_text(*f.instance));
        out << std::endl;
    }
}

void write_wide(std::wostream& out, std::string_view utf8_text) { out << utf8::decode(utf8_text); }

}  // namespace korvane::log_format
