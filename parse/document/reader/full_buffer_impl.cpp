#include "korvane/parse/full_buffer_impl.h"

#include <stdexcept>
#include <utility>

#include "parse/document/reader/input_file.h"

namespace korvane {

full_buffer_impl::full_buffer_impl(const std::string& path) {
    impl::input_file file(path);
    const std::uint64_t length = file.length();
    if (length > bytes_.max_size()) throw std::runtime_error("Failed to read file into buffer");
    // Small pages, as the system gives them: asking for large ones made
    // the whole load slower where memory was in use (the system compacts
    // memory to find them, which costs more than the faults they save).
    bytes_.resize(static_cast<std::size_t>(length));
    if (file.read_at(0, bytes_.data(), bytes_.size()) != bytes_.size()) {
        throw std::runtime_error("Failed to read file into buffer");
    }
    size_ = length;
}

full_buffer_impl::full_buffer_impl(const std::string& bytes, caller_fed_tag)
    : bytes_(bytes.begin(), bytes.end()), size_(bytes_.size()) {}

full_buffer_impl::full_buffer_impl(impl::byte_buffer&& bytes, caller_fed_tag)
    : bytes_(std::move(bytes)), size_(bytes_.size()) {}

void full_buffer_impl::push_next_page(const std::string& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    size_ = bytes_.size();
}

}  // namespace korvane
