/*
 * Holds an input as one byte buffer: read whole from a file on the calling thread only (false to
 * read_whole_file), copied from a string, taken from a buffer, or grown by pushed pages; size_ is
 * reset after each change.
 */
#include "korvane/parse/full_buffer_impl.h"

#include <utility>

#include "parse/document/reader/sources/whole_input.h"

namespace korvane {

full_buffer_impl::full_buffer_impl(const std::string& path)
    : bytes_(impl::read_whole_file(path, false)), size_(bytes_.size()) {}

full_buffer_impl::full_buffer_impl(const std::string& bytes, caller_fed_tag)
    : bytes_(bytes.begin(), bytes.end()), size_(bytes_.size()) {}

full_buffer_impl::full_buffer_impl(impl::byte_buffer&& bytes, caller_fed_tag)
    : bytes_(std::move(bytes)), size_(bytes_.size()) {}

void full_buffer_impl::push_next_page(const std::string& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    size_ = bytes_.size();
}

}  // namespace korvane
