/*
 * Decodes string literals from a shared reader by running the literal scan with a sink chosen by
 * the output mode. UTF-8 output is written directly, while the other modes collect code points
 * into a reused buffer and render them afterwards. get works on a copy of the reader at a given
 * offset, and skip only advances past the literal.
 */
#include "korvane/parse/character_decoder.h"

#include "parse/document/reader/lexer/literal_rendering.h"
#include "parse/document/reader/lexer/literal_scan.h"

namespace korvane {

namespace {
// Room for the code points of most literals, reserved once per decoder.
constexpr std::size_t reserved_code_points = 1024;
}  // namespace

// Static, so the mode and the substitution character are shared by every decoder of the same
// Reader type, and a change reaches all of them at their next literal.
template <class Reader>
typename character_decoder<Reader>::ConversionMode character_decoder<Reader>::mode =
    character_decoder<Reader>::utf8;

template <class Reader>
char character_decoder<Reader>::substitution_character = '_';

template <class Reader>
character_decoder<Reader>::character_decoder(Reader* reader, logger& log)
    : reader_(reader), logger_(log) {
    // The buffer is reused for every literal; the code point sink clears it but keeps this
    // capacity.
    buffer_.reserve(reserved_code_points);
}

template <class Reader>
character_decoder<Reader>::character_decoder(const character_decoder& other)
    : reader_(other.reader_), logger_(other.logger_), buffer_(other.buffer_) {
    buffer_.reserve(reserved_code_points);
}

template <class Reader>
character_decoder<Reader>::~character_decoder() = default;

template <class Reader>
character_decoder<Reader>::operator std::string() {
    std::string text;
    decode_string_literal(text);
    return text;
}

template <class Reader>
void character_decoder<Reader>::decode_string_literal(std::string& text) {
    decode_(*reader_, text);
}

template <class Reader>
std::string character_decoder<Reader>::get(std::uint64_t& offset) {
    // Decodes from a copy of the reader, so the decoder's own reader keeps its position; the
    // caller's offset is moved past the literal instead.
    Reader reader = *reader_;
    reader.seek(offset);
    std::string text;
    decode_(reader, text);
    offset = reader.position();
    return text;
}

template <class Reader>
void character_decoder<Reader>::decode_(Reader& reader, std::string& text) {
    // The settings hold for the whole literal, even if changed meanwhile.
    const int literal_mode = mode;
    const char substitution = substitution_character;
    if (literal_mode == utf8) {
        // UTF-8, the usual mode, is written straight into the text.
        impl::literal::utf8_sink sink(text);
        impl::literal::scan_literal(reader, logger_, sink);
        return;
    }
    impl::literal::code_point_sink sink(buffer_);
    impl::literal::scan_literal(reader, logger_, sink);
    // Non-UTF-8 modes collect code points first, then render them with the mode and substitution
    // captured above.
    impl::render_literal(buffer_, literal_mode, substitution, text);
}

template <class Reader>
void character_decoder<Reader>::skip() {
    skip_string_literal();
}

template <class Reader>
void character_decoder<Reader>::skip_string_literal() {
    impl::literal::no_sink sink;
    impl::literal::scan_literal(*reader_, logger_, sink);
}

// The decoder is built only for these three readers.
template class character_decoder<file_reader<full_buffer_impl>>;
template class character_decoder<file_reader<paged_file_impl>>;
template class character_decoder<file_reader<pushed_sequential_impl>>;

}  // namespace korvane
