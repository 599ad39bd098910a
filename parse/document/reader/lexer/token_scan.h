#pragma once

// parse/document/reader/lexer: the lexer (korvane/parse/spf_lexer.h) and its
// scans. The token loop and the sinks' kinds of scan (this header), the byte
// classes of the token grammar (token_bytes.h) and the reading steps over a
// reader (token_reading.h, token_text.h); string literals: their scan
// (literal_scan.h), the decoder and its warnings, the rendering of code
// points and the ISO 8859 tables; BINARY tokens (binary_token.h); and the
// statement scans: counting the ";" that end statements
// (semicolon_counter.h) and finding them in bytes that arrive in pieces
// (statement_ends.h). It knows nothing of schemas, storages or documents.
//
// The lexer's token loop, `spf_lexer::scan_tokens`: include this header in
// the library source that runs a scan with its sink (see spf_lexer.h for
// what a sink receives). Kept out of the public header so that each scan is
// compiled only where it is used.
//
// One token per turn of the loop: skip whitespace and comments, then
// dispatch on the token's first byte. The loop keeps its own position and
// stores it in the reader around every sink call and every call of the
// decoder, and takes it back afterwards, since a sink may move the reader
// (a nested scan reads a whole parameter list).

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "korvane/parse/exception.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lexer/token_bytes.h"
#include "parse/document/reader/lexer/token_reading.h"
#include "parse/document/reader/lexer/token_text.h"

#pragma GCC visibility push(hidden)

namespace korvane::impl::token {

// Whether a sink takes skipped string literals with their extent.
template <class Sink, class = void>
struct takes_string_extent : std::false_type {};
template <class Sink>
struct takes_string_extent<Sink, std::void_t<decltype(std::declval<Sink&>().visit_skipped_string(
                                     std::size_t{}, std::size_t{}))>> : std::true_type {};

// Whether a sink is told where a comment that the end of the input left
// open began.
template <class Sink, class = void>
struct takes_unclosed_comment : std::false_type {};
template <class Sink>
struct takes_unclosed_comment<
    Sink, std::void_t<decltype(std::declval<Sink&>().visit_unclosed_comment(std::uint64_t{}))>>
    : std::true_type {};

// Whether a sink takes a real beyond double's range with its offset and
// text.
template <class Sink, class = void>
struct takes_infinite_real : std::false_type {};
template <class Sink>
struct takes_infinite_real<Sink, std::void_t<decltype(std::declval<Sink&>().visit_infinite_real(
                                     std::size_t{}, std::declval<const std::string&>(), 0.0))>>
    : std::true_type {};

template <class Reader, class Sink>
class scanner {
  public:
    static constexpr token_scan kind = Sink::scan;

    scanner(spf_lexer<Reader>& lexer, Sink& sink)
        : lexer_(lexer), reader_(lexer.reader()), sink_(sink) {}

    void run() {
        position_ = reader_.position();
        while (next_token()) {
        }
        reader_.seek(position_);
    }

  private:
    // Reads one token and hands it to the sink; false when the scan ends.
    bool next_token() {
        if (position_ >= reader_.size()) return false;
        std::uint8_t first = byte_at(reader_, position_);
        if (is_whitespace(first) || first == '/') {
            if (!skip_gap()) return false;
            first = byte_at(reader_, position_);
        }
        const std::uint64_t offset = position_;
        if (is_punctuation(first)) {
            position_ = offset + 1;
            return call([&] { return sink_.visit_punctuation(offset, static_cast<char>(first)); });
        }
        if (first == '\'') return string_literal(offset);
        if (first == '#') return instance_name(offset);
        if constexpr (kind == token_scan::values) {
            return value(offset, first);
        } else if constexpr (kind == token_scan::structure) {
            if (is_letter(first)) return keyword(offset);
            return other(offset);
        } else {
            return other(offset);
        }
    }

    // Moves over whitespace and comments; false when the input ends there.
    bool skip_gap() {
        if constexpr (takes_unclosed_comment<Sink>::value) {
            std::uint64_t unclosed = no_comment;
            position_ = skip_gap_from(reader_, position_, &unclosed);
            if (unclosed != no_comment) sink_.visit_unclosed_comment(unclosed);
        } else {
            position_ = skip_gap_from(reader_, position_);
        }
        return position_ < reader_.size();
    }

    static constexpr std::uint64_t no_comment = ~std::uint64_t{0};

    // Calls the sink with the reader at the scan's position, and goes on
    // from wherever the sink left the reader.
    template <class Call>
    bool call(Call&& visit) {
        reader_.seek(position_);
        const bool go_on = visit();
        position_ = reader_.position();
        return go_on;
    }

    bool string_literal(std::uint64_t offset) {
        reader_.seek(offset + 1);
        if constexpr (kind == token_scan::values) {
            std::string& text = lexer_.get_temp_string();
            lexer_.decoder().decode_string_literal(text);
            position_ = reader_.position();
            return call([&] { return sink_.visit_string(text); });
        } else {
            lexer_.decoder().skip_string_literal();
            position_ = reader_.position();
            if constexpr (takes_string_extent<Sink>::value) {
                const std::uint64_t end = position_;
                return call([&] { return sink_.visit_skipped_string(offset, end); });
            } else {
                return call([&] { return sink_.visit_other(offset); });
            }
        }
    }

    bool instance_name(std::uint64_t offset) {
        std::int32_t id = 0;
        if (!instance_name_in_place(offset + 1, id)) {
            std::string& text = lexer_.get_temp_string();
            text.clear();
            position_ = collect_from<no_drop>(reader_, offset + 1, text);
            if (!read_instance_name(text.data(), text.data() + text.size(), id)) {
                reader_.seek(position_);
                invalid_token_exception error(offset, text, "instance name");
                lexer_.pop_pool_entry();
                throw error;
            }
            lexer_.pop_pool_entry();
        }
        return call([&] { return sink_.visit_instance_name(offset, id); });
    }

    // The usual instance name: digits in the current run, right before a
    // delimiter, converted where they lie.
    bool instance_name_in_place(std::uint64_t start, std::int32_t& id) {
        if (start >= reader_.size()) return false;
        const byte_run run = run_at(reader_, start);
        const std::uint8_t* const end = run.data + run.length;
        const std::uint8_t* digits = run.data;
        if (*digits == '+') ++digits;
        const std::uint8_t* p = digits;
        while (p < end && is_digit(*p)) ++p;
        if (p == digits || p == end || !is_delimiter(*p)) return false;
        if (!read_instance_name(reinterpret_cast<const char*>(digits),
                                reinterpret_cast<const char*>(p), id)) {
            return false;
        }
        position_ = start + static_cast<std::uint64_t>(p - run.data);
        return true;
    }

    bool keyword(std::uint64_t offset) {
        std::string& text = lexer_.get_temp_string();
        text.clear();
        position_ = collect_from<no_drop>(reader_, offset, text);
        return call([&] { return sink_.visit_keyword(offset, text); });
    }

    bool other(std::uint64_t offset) {
        position_ = pass_over_from(reader_, offset + 1);
        return call([&] { return sink_.visit_other(offset); });
    }

    bool value(std::uint64_t offset, std::uint8_t first) {
        if (first == '"') return binary(offset);
        if (first == '.') return dotted(offset);
        if (is_letter(first)) return keyword(offset);
        return number_token(offset);
    }

    bool binary(std::uint64_t offset) {
        std::string& text = lexer_.get_temp_string();
        text.clear();
        position_ = collect_from<'"'>(reader_, offset + 1, text);
        return call([&] { return sink_.visit_binary(text); });
    }

    bool dotted(std::uint64_t offset) {
        std::string& text = lexer_.get_temp_string();
        text.clear();
        position_ = collect_from<'.'>(reader_, offset + 1, text);
        if (text.size() == 1 && (text[0] == 'T' || text[0] == 'F' || text[0] == 'U')) {
            const char letter = text[0];
            lexer_.pop_pool_entry();
            return call([&] { return sink_.visit_logical(letter); });
        }
        return call([&] { return sink_.visit_enumeration(offset, text); });
    }

    bool number_token(std::uint64_t offset) {
        // Usually the whole token lies in the current run without
        // whitespace: read it where it lies.
        // The first byte belongs to the token whatever it is (a "/" that
        // opens no comment, a control byte).
        const byte_run run = run_at(reader_, offset);
        const std::uint8_t* const end = run.data + run.length;
        const std::uint8_t* const stop = find_token_stop<no_drop>(run.data + 1, end);
        const bool whole = stop < end ? is_delimiter(*stop) : offset + run.length == reader_.size();
        if (whole) {
            position_ = offset + static_cast<std::uint64_t>(stop - run.data);
            return number_value(offset, reinterpret_cast<const char*>(run.data),
                                reinterpret_cast<const char*>(stop), nullptr);
        }
        std::string& text = lexer_.get_temp_string();
        text.assign(1, static_cast<char>(*run.data));
        position_ = collect_from<no_drop>(reader_, offset + 1, text);
        return number_value(offset, text.data(), text.data() + text.size(), &text);
    }

    // Hands a number to the sink; `pooled` is the pool string that holds
    // the text, if any, given back before the sink is called.
    bool number_value(std::uint64_t offset, const char* begin, const char* end,
                      std::string* pooled) {
        const number value = read_number(begin, end);
        if (value.kind >= number_kind::infinite_real) {
            return rare_number(offset, value, std::string(begin, end), pooled);
        }
        if (pooled != nullptr) lexer_.pop_pool_entry();
        if (value.kind == number_kind::integer) {
            return call([&] { return sink_.visit_integer(value.integer); });
        }
        return call([&] { return sink_.visit_real(value.real); });
    }

    // A token that is no number, or a real beyond double's range: the
    // first throws, the second goes to a sink that takes it with its
    // offset and text, else as any real.
    bool rare_number(std::uint64_t offset, const number& value, const std::string& text,
                     std::string* pooled) {
        if (pooled != nullptr) lexer_.pop_pool_entry();
        if (value.kind == number_kind::invalid) {
            reader_.seek(position_);
            throw invalid_token_exception(offset, text, "valid token");
        }
        if constexpr (takes_infinite_real<Sink>::value) {
            return call([&] { return sink_.visit_infinite_real(offset, text, value.real); });
        } else {
            return call([&] { return sink_.visit_real(value.real); });
        }
    }

    spf_lexer<Reader>& lexer_;
    Reader& reader_;
    Sink& sink_;
    std::uint64_t position_ = 0;
};

}  // namespace korvane::impl::token

#pragma GCC visibility pop

namespace korvane {

template <class Reader>
template <class Sink>
void spf_lexer<Reader>::scan_tokens(Sink& sink) {
    impl::token::scanner<Reader, Sink> scan(*this, sink);
    scan.run();
}

}  // namespace korvane
