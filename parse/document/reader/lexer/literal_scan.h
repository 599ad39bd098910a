#pragma once

// The scan of one ISO 10303-21 string literal, shared by the decoder's
// instantiations for the three byte sources.
//
// The scan is a state machine over the bytes after the opening quote. Its
// state is a sum of the amounts below; every transition adds its amount
// arithmetically, so a malformed escape that adds an amount twice carries
// into the next flag, and later rules see the carried value. That arithmetic
// decides which malformed escapes are rejected, so it is kept exactly.

#include <algorithm>
#include <cstdint>
#include <string>

#include "korvane/parse/character_conversion.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file_reader.h"
#include "parse/document/reader/lexer/literal_warnings.h"
#include "parse/model/utf8_sequences.h"

// Hidden: the scan is private to the library, so its calls are direct and
// inlined rather than made through the dynamic symbol table.
#pragma GCC visibility push(hidden)

namespace korvane::impl::literal {

enum : std::uint32_t {
    backslash_opened = 0x2,     // a backslash opened an escape in plain text
    s_escape = 0x4,             // "S" after the opening backslash
    p_escape = 0x8,             // "P" after the opening backslash
    head_closed = 0x10,         // the backslash closing \S\, \X\, \X2\ or \X4\ .
    page_chosen = 0x20,         // a code-page letter after \P
    quote_seen = 0x40,          // a quote in plain text: the end, unless doubled
    x_escape = 0x80,            // "X" after the opening backslash
    x2_run = 0x100,             // "2" after \X
    x4_run = 0x300,             // "4" after \X (0x100 and 0x200 together)
    x4_only = 0x200,            // the part of "4" that tells \X4\ from \X2\ .
    first_digit = 0x400,        // the n-th digit of a group adds first_digit << (n - 1)
    digit_flags = 0x3FC00,      // all eight digit amounts
    run_backslash = 0x40000,    // a backslash after a complete group of a run
    run_x = 0x80000,            // "X" after that backslash
    run_closed = 0x100000,      // "0" after that "X"
    directive = 0x400000,       // "N" or "F" after the opening backslash
    group_complete = 0x800000,  // a group of the current run is complete
};

// What the scan does after one byte.
enum class step { advance, finish, reject };

// True for a byte that plain text takes as it is: not a backslash, a quote,
// NUL or a byte of 0x80 or more.
inline bool is_plain(std::uint8_t byte) {
    return byte != '\\' && byte != '\'' && byte != 0 && byte < 0x80;
}

// True when some byte of the 8-byte word is not plain (the zero-byte test on
// the word, and on the word combined with the backslash and the quote).
inline bool has_special(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    return ((word & highs) | has_zero(word) | has_zero(word ^ (ones * '\\')) |
            has_zero(word ^ (ones * '\''))) != 0;
}

inline bool has_special(std::uint32_t word) {
    constexpr std::uint32_t ones = 0x01010101u;
    constexpr std::uint32_t highs = 0x80808080u;
    const auto has_zero = [](std::uint32_t x) { return (x - ones) & ~x & highs; };
    return ((word & highs) | has_zero(word) | has_zero(word ^ (ones * '\\')) |
            has_zero(word ^ (ones * '\''))) != 0;
}

// Where the characters of a literal go. A sink takes runs of plain ASCII
// bytes and single code points.

// Collects code points, for rendering by any output mode.
class code_point_sink {
  public:
    static constexpr bool collects = true;
    explicit code_point_sink(std::u32string& out) : out_(out) { out_.clear(); }
    void plain(const std::uint8_t* bytes, std::size_t n) {
        const std::size_t had = out_.size();
        out_.resize(had + n);
        std::copy(bytes, bytes + n, out_.begin() + static_cast<std::ptrdiff_t>(had));
    }
    void add(char32_t value) { out_.push_back(value); }

  private:
    std::u32string& out_;
};

// Writes UTF-8 straight into the result text: the same bytes as collecting
// code points and encoding them, without the second pass. Code points UTF-8
// cannot encode (surrogates, values above U+10FFFF) are left out.
class utf8_sink {
  public:
    static constexpr bool collects = true;
    explicit utf8_sink(std::string& out) : out_(out) { out_.clear(); }
    void plain(const std::uint8_t* bytes, std::size_t n) {
        out_.append(reinterpret_cast<const char*>(bytes), n);
    }
    void add(char32_t value) { append_utf8(out_, value); }

  private:
    std::string& out_;
};

// Keeps nothing: for skipping a literal, where escapes \S\ are not looked
// up either.
class no_sink {
  public:
    static constexpr bool collects = false;
    void plain(const std::uint8_t*, std::size_t) {}
    void add(char32_t) {}
};

// The working values of one literal and the rules for one byte.
template <class Sink>
class scanner {
  public:
    scanner(Sink& sink, logger& log) : sink_(sink), log_(log) {}

    bool in_plain_text() const { return state_ == 0; }

    // In plain text: passes the plain bytes from `p` (8 and 4 at a time
    // while they last), collects them and returns the first byte that is not
    // plain, or `end`.
    const std::uint8_t* take_plain_run(const std::uint8_t* p, const std::uint8_t* end) {
        const std::uint8_t* start = p;
        while (end - p >= 8 && !has_special(load_le64(p))) p += 8;
        if (end - p >= 4 && !has_special(load_le32(p))) p += 4;
        while (p < end && is_plain(*p)) ++p;
        if (p != start) sink_.plain(start, static_cast<std::size_t>(p - start));
        return p;
    }

    // In plain text, a byte of 0x80 or more at `bytes` (`available` bytes
    // readable from there, fewer than its sequence only at the end of the
    // input): a well-formed UTF-8 sequence gives its character; any other
    // byte its ISO 8859-1 character, with a warning for the first one of
    // the literal. Returns the number of bytes taken.
    int take_raw(const std::uint8_t* bytes, std::size_t available, std::uint64_t offset) {
        char32_t value = 0;
        const int length = decode_utf8_sequence(bytes, available, value);
        if (length != 0) {
            collect(value);
            return length;
        }
        collect(bytes[0]);
        if (!warned_utf8_) {
            warned_utf8_ = true;
            warn_invalid_utf8(log_, bytes[0], offset);
        }
        return 1;
    }

    // The rules for one byte at `offset` outside the plain-text shortcuts.
    step on_byte(std::uint8_t byte, std::uint64_t offset) {
        // Bytes of 0x80 or more count as negative, as a signed char.
        const int c = byte >= 0x80 ? static_cast<int>(byte) - 256 : byte;
        // After a single quote every byte but a second quote ends the
        // literal: the rules below all come to that, the long way round.
        if (state_ == quote_seen && byte != '\'') return step::finish;
        if (byte == 0) return step::finish;
        if ((state_ & (s_escape | head_closed)) == (s_escape | head_closed)) {
            if constexpr (Sink::collects) collect(convert_codepage(part_, c + 0x80));
            state_ = 0;
            return step::advance;
        }
        if (byte == '\'') {
            if (state_ != 0) return rule_g(byte, offset);
            state_ = quote_seen;
            return step::advance;
        }
        if (byte == '\\') return on_backslash(byte, offset);
        if (byte == 'X') {
            if (state_ & run_backslash) return add(run_x);
            if (state_ & backslash_opened) return add(x_escape);
            return rule_g(byte, offset);
        }
        if (byte == '0' && (state_ & run_x)) return add(run_closed);
        return rule_g(byte, offset);
    }

  private:
    step add(std::uint32_t amount) {
        state_ += amount;
        return step::advance;
    }

    void reset() {
        state_ = 0;
        accumulator_ = 0;
        digits_ = 0;
    }

    void collect(char32_t value) { sink_.add(value); }

    step on_backslash(std::uint8_t byte, std::uint64_t offset) {
        if (state_ == 0) return add(backslash_opened);
        if (digits_ > 0 && (state_ & x2_run) && (state_ & head_closed)) return close_short_group();
        constexpr std::uint32_t inside_escape =
            s_escape | page_chosen | x_escape | x4_run | run_closed | directive;
        if ((state_ & inside_escape) == 0) return rule_g(byte, offset);
        if (state_ & (page_chosen | run_closed | directive)) {
            reset();  // the closing backslash of \Px\, \X0\, \N\ or \F\ .
            return step::advance;
        }
        if (state_ & group_complete) {
            state_ -= group_complete - run_backslash;
            return step::advance;
        }
        return add(head_closed);
    }

    step rule_g(std::uint8_t byte, std::uint64_t offset) {
        if ((byte == '2' || byte == '4') && (state_ & (x_escape | head_closed)) == x_escape) {
            return add(byte == '2' ? x2_run : x4_run);
        }
        if (byte == 'P') {
            if (state_ & backslash_opened) return add(p_escape);
            return rule_t(byte);
        }
        if (byte >= 'A' && byte <= 'I' &&
            (state_ & (backslash_opened | p_escape)) == (backslash_opened | p_escape)) {
            part_ = byte - 0x40;
            return add(page_chosen);
        }
        if ((byte == 'N' || byte == 'F') && (state_ & backslash_opened) && !(state_ & x_escape)) {
            return add(directive);
        }
        if (byte == 'S') {
            if (state_ & backslash_opened) return add(s_escape);
            return rule_t(byte);
        }
        if (hex_value(byte) >= 0 && expects_digit()) return rule_h(byte, offset);
        return rule_t(byte);
    }

    bool expects_digit() const {
        return (state_ & 0x1D400) != 0 || (state_ & 0x90) == 0x90 || (state_ & 0x900) == 0x900 ||
               (state_ & 0x2200) == 0x2200;
    }

    // A backslash ends a group of an \X2\ or \X4\ run before its digits
    // are complete: nothing is lost. The digits stay as text, once said,
    // and the backslash goes on as after a complete group, so "\X0\" still
    // closes the run.
    step close_short_group() {
        warn_malformed_extended_escape(log_, group_start_);
        if constexpr (Sink::collects) {
            for (int i = 0; i < digits_; ++i) collect(static_cast<unsigned char>(group_digits_[i]));
        }
        state_ =
            (state_ & ~static_cast<std::uint32_t>(digit_flags | group_complete)) | run_backslash;
        accumulator_ = 0;
        digits_ = 0;
        return step::advance;
    }

    step rule_h(std::uint8_t byte, std::uint64_t offset) {
        if (byte >= 'a' && byte <= 'f') warn_lowercase_hex(log_, static_cast<char>(byte), offset);
        if (digits_ == 0) group_start_ = offset;
        group_digits_[digits_] = static_cast<char>(byte);
        ++digits_;
        state_ += first_digit << (digits_ - 1);
        accumulator_ = accumulator_ * 16 + static_cast<std::uint32_t>(hex_value(byte));
        const bool complete = (digits_ == 2 && !(state_ & x2_run)) ||
                              (digits_ == 4 && !(state_ & x4_only)) || digits_ == 8;
        if (complete) {
            collect(accumulator_);
            state_ = digits_ == 2
                         ? 0
                         : ((state_ & ~static_cast<std::uint32_t>(digit_flags)) | group_complete);
            accumulator_ = 0;
            digits_ = 0;
        }
        return step::advance;
    }

    step rule_t(std::uint8_t byte) {
        if (state_ == 0 || (byte == '\\' && state_ == backslash_opened) ||
            (byte == '\'' && state_ == quote_seen)) {
            collect(byte);
            reset();
            return step::advance;
        }
        if (state_ == quote_seen) return step::finish;
        return step::reject;
    }

    static int hex_value(std::uint8_t byte) {
        if (byte >= '0' && byte <= '9') return byte - '0';
        if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
        if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
        return -1;
    }

    Sink& sink_;
    logger& log_;
    std::uint32_t state_ = 0;
    int part_ = 1;
    std::uint32_t accumulator_ = 0;
    int digits_ = 0;
    // The digits of the current group as written, and where it starts.
    char group_digits_[8] = {};
    std::uint64_t group_start_ = 0;
    bool warned_utf8_ = false;
};

// Runs the scan from the reader's position to the end of the literal, the
// end of the input or a NUL byte, and leaves the reader there; on an error,
// on the byte being read. The literal's characters go to `sink`.
template <class Sink, class Reader>
void scan_literal(Reader& reader, logger& log, Sink& sink) {
    scanner<Sink> scan(sink, log);
    const std::uint64_t size = reader.size();
    std::uint64_t position = reader.position();
    try {
        while (position < size) {
            const byte_run run = reader.contiguous(position);
            if (run.length == 0) {
                reader.source().get(position);  // raises the source's own error
                break;
            }
            const std::uint8_t* const begin = run.data;
            const std::uint8_t* const end = begin + run.length;
            const std::uint64_t base = position;
            const std::uint8_t* p = begin;
            bool run_invalid = false;
            while (p < end) {
                if (scan.in_plain_text()) {
                    p = scan.take_plain_run(p, end);
                    position = base + static_cast<std::uint64_t>(p - begin);
                    if (p == end) break;
                    if (*p >= 0x80) {
                        const int needed = utf8_sequence_length(*p);
                        const auto in_run = static_cast<std::size_t>(end - p);
                        if (in_run >= static_cast<std::size_t>(needed) ||
                            base + run.length == size) {
                            p += scan.take_raw(p, in_run, position);
                            continue;
                        }
                        // The sequence may continue in the next block: read
                        // its bytes through the source, which may release
                        // this block.
                        std::uint8_t bytes[4] = {};
                        const auto available = static_cast<std::size_t>(std::min<std::uint64_t>(
                            static_cast<std::uint64_t>(needed), size - position));
                        for (std::size_t i = 0; i < available; ++i)
                            bytes[i] = reader.source().get(position + i);
                        position +=
                            static_cast<std::uint64_t>(scan.take_raw(bytes, available, position));
                        run_invalid = true;
                        break;
                    }
                }
                position = base + static_cast<std::uint64_t>(p - begin);
                const step next = scan.on_byte(*p, position);
                if (next == step::finish) {
                    reader.seek(position);
                    return;
                }
                if (next == step::reject)
                    throw invalid_token_exception(position, static_cast<char>(*p));
                ++p;
            }
            if (!run_invalid) position = base + static_cast<std::uint64_t>(p - begin);
        }
    } catch (...) {
        reader.seek(position);
        throw;
    }
    reader.seek(position);
}

}  // namespace korvane::impl::literal

#pragma GCC visibility pop
