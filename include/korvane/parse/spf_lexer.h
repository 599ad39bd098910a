#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/character_decoder.h"
#include "korvane/parse/export.h"
#include "korvane/parse/file_reader.h"

namespace korvane {

class logger;

// What a token scan reports to its sink. A sink names its scan with a
// member `static constexpr token_scan scan`.
enum class token_scan : std::uint8_t {
    // Every value token is classified and handed over with its value:
    // punctuation, instance names, keywords, decoded string literals,
    // binaries, logicals, enumerations, integers and reals. A token that is
    // none of them raises invalid_token_exception "... invalid valid token".
    values,
    // Punctuation, instance names and keywords with their text; string
    // literals are skipped by the decoder and every other token is passed
    // over unread, each reported as visit_other.
    structure,
    // Punctuation and instance names only; string literals are skipped and
    // every other token, keywords included, is passed over without its text
    // being collected and reported as visit_other.
    punctuation,
};

// The ISO 10303-21 tokenizer over a reader: `file_reader` over
// `full_buffer_impl`, `paged_file_impl` or `pushed_sequential_impl`; the
// three behave alike.
//
// Token grammar (bytes, no character set assumed):
// - whitespace is TAB, LF, CR and space; it separates tokens and is dropped
//   from inside a token without ending it ("1 2" is the integer 12);
// - a comment runs from "/*" to the next "*/", the star of the opening pair
//   not counting towards the close; an unterminated one ends with the input;
// - "(" ")" "," ";" "=" "$" "*" where a token starts are one-byte tokens;
// - any other token ends before the next "(" ")" "," "/" ";" "=" or at the
//   end of the input;
// - "'" starts a string literal, read by the decoder; "#" an instance name
//   (an optional "+" and decimal digits, fitting a non-negative 32-bit
//   integer); '"' a binary, all its double quotes dropped; "." an
//   enumeration or, for exactly T, F or U, a logical, all its full stops
//   dropped; a letter a keyword; anything else an integer (one leading "+"
//   dropped, optional "-", digits, 64-bit range) or else a real
//   (std::from_chars for double, locale-independent; a real beyond double's
//   range reads as infinity or zero).
//
// Token scans (`scan_tokens`) are member templates instantiated inside the
// library, for each reader and sink; their definitions live in a private
// header. A sink is any class with the member `scan` above and these
// operations, each returning bool: false ends the scan at once. The offset
// of a token is the position of its first byte in the input (for a string
// literal, its opening quote; for an instance name, the "#").
//
//   every scan:
//     visit_punctuation(std::size_t offset, char byte)   ( ) , ; = $ *
//     visit_instance_name(std::size_t offset, std::int32_t id)
//   token_scan::values:
//     visit_keyword(std::size_t offset, std::string& text)
//     visit_string(std::string& text)                     decoded text
//     visit_binary(std::string& text)                     without '"'
//     visit_logical(char letter)                          'T', 'F' or 'U'
//     visit_enumeration(std::size_t offset, std::string& text)  without '.'
//     visit_integer(std::int64_t value)
//     visit_real(double value)
//   token_scan::structure:
//     visit_keyword(std::size_t offset, std::string& text)
//     visit_other(std::size_t offset)                     any other token
//   token_scan::punctuation:
//     visit_other(std::size_t offset)                     any other token
//
// In the values scan a sink may also have
//     visit_infinite_real(std::size_t offset, const std::string& text,
//                         double value)
// which then receives each real beyond double's range (value an infinity,
// text the token as written) in place of visit_real.
//
// In the structure and punctuation scans a sink may also have
//     visit_skipped_string(std::size_t offset, std::size_t end)
// which then receives each skipped string literal, `end` being the position
// after it (just past its closing quote), in place of visit_other.
//
// Texts handed to a sink are strings of the lexer's pool: they stay valid,
// and untouched by the lexer, until `reset_pool`; a sink may modify or move
// them. The reader's position is kept current around every sink call, so a
// sink may read it, move it, or run a nested scan on the same lexer; the
// scan goes on from wherever the reader then stands.
//
// A scan returns when the sink returns false or when the input ends at a
// token boundary. Errors, with the reader left where they happened:
// invalid_token_exception "token <text> at offset <offset> invalid instance
// name" (every scan) or "... invalid valid token" (values scan); the
// decoder's failures unchanged; std::out_of_range "peek at EOF" for a "/"
// that is the last byte of the input.
//
// Thread safety: none; one thread at a time, with its reader.
// Ownership: the reader and the logger are not owned and must outlive the
// lexer; the lexer owns its decoder and its pool of strings.
template <class Reader>
class spf_lexer {
  public:
    using reader_type = Reader;
    using decoder_type = character_decoder<Reader>;

    spf_lexer(Reader* reader, logger& log);
    ~spf_lexer();
    spf_lexer(const spf_lexer&) = delete;
    spf_lexer& operator=(const spf_lexer&) = delete;

    // Moves the reader over whitespace; returns the number of bytes passed.
    std::size_t skip_whitespace() const;
    // Moves the reader past one comment at its position and returns a
    // non-zero count; returns 0, the reader unmoved, when no comment starts
    // there. std::out_of_range "peek at EOF" when the reader stands on a "/"
    // that is the last byte of the input.
    std::size_t skip_comment() const;

    // Hands out the next string of the pool. It keeps whatever text and
    // capacity it had: the caller clears it.
    std::string& get_temp_string() const;
    // Gives back the string handed out last (none when none is out).
    void pop_pool_entry();
    // Gives back every string; they may be handed out again.
    void reset_pool() const;
    // The number of strings handed out and not given back.
    std::size_t pool_in_use() const { return pool_index_; }

    // The token loop; see above for the sink. Defined in the library's
    // private token-scan header.
    template <class Sink>
    void scan_tokens(Sink& sink);

    Reader& reader() const { return *reader_; }
    decoder_type& decoder() const { return *decoder_; }
    logger& log() const { return *logger_; }

  private:
    static constexpr std::size_t pool_block_size = 16;
    using pool_block = std::array<std::string, pool_block_size>;

    std::unique_ptr<decoder_type> decoder_;
    logger* logger_;
    // Blocks are never moved, so a string handed out stays at its address
    // while the pool grows.
    mutable std::vector<std::unique_ptr<pool_block>> pool_blocks_;
    mutable std::size_t pool_index_ = 0;
    Reader* reader_;
};

extern template class KORVANE_PARSE_API spf_lexer<file_reader<full_buffer_impl>>;
extern template class KORVANE_PARSE_API spf_lexer<file_reader<paged_file_impl>>;
extern template class KORVANE_PARSE_API spf_lexer<file_reader<pushed_sequential_impl>>;

}  // namespace korvane
