#include "korvane/parse/spf_lexer.h"

#include "parse/document/reader/lexer/semicolon_counter.h"
#include "parse/document/reader/lexer/token_reading.h"
#include "parse/document/reader/lexer/token_scan.h"
#include "plugin/internal_export.h"

namespace korvane {

template <class Reader>
spf_lexer<Reader>::spf_lexer(Reader* reader, logger& log)
    : decoder_(std::make_unique<decoder_type>(reader, log)), logger_(&log), reader_(reader) {}

template <class Reader>
spf_lexer<Reader>::~spf_lexer() = default;

template <class Reader>
std::size_t spf_lexer<Reader>::skip_whitespace() const {
    const std::uint64_t from = reader_->position();
    const std::uint64_t to = impl::token::skip_whitespace_from(*reader_, from);
    reader_->seek(to);
    return static_cast<std::size_t>(to - from);
}

template <class Reader>
std::size_t spf_lexer<Reader>::skip_comment() const {
    const std::uint64_t from = reader_->position();
    const std::uint64_t to = impl::token::skip_comment_from(*reader_, from);
    reader_->seek(to);
    return static_cast<std::size_t>(to - from);
}

template <class Reader>
std::string& spf_lexer<Reader>::get_temp_string() const {
    if (pool_index_ == pool_blocks_.size() * pool_block_size) {
        pool_blocks_.push_back(std::make_unique<pool_block>());
    }
    const std::size_t index = pool_index_++;
    return (*pool_blocks_[index / pool_block_size])[index % pool_block_size];
}

template <class Reader>
void spf_lexer<Reader>::pop_pool_entry() {
    if (pool_index_ > 0) --pool_index_;
}

template <class Reader>
void spf_lexer<Reader>::reset_pool() const {
    pool_index_ = 0;
}

template class spf_lexer<file_reader<full_buffer_impl>>;
template class spf_lexer<file_reader<paged_file_impl>>;
template class spf_lexer<file_reader<pushed_sequential_impl>>;

namespace impl {

template <class Reader>
std::size_t count_semicolons(spf_lexer<Reader>& lexer, bool stop_at_first) {
    semicolon_counter counter;
    counter.stop_at_first = stop_at_first;
    lexer.scan_tokens(counter);
    return counter.count;
}

template KORVANE_INTERNAL_API std::size_t count_semicolons(
    spf_lexer<file_reader<full_buffer_impl>>&, bool);
template KORVANE_INTERNAL_API std::size_t count_semicolons(spf_lexer<file_reader<paged_file_impl>>&,
                                                           bool);
template KORVANE_INTERNAL_API std::size_t count_semicolons(
    spf_lexer<file_reader<pushed_sequential_impl>>&, bool);

}  // namespace impl

}  // namespace korvane
