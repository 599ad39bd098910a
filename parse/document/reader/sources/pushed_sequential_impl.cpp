#include "korvane/parse/pushed_sequential_impl.h"

#include <algorithm>
#include <utility>

namespace korvane {

// Copies and moves forget the page last read: it points into the pages of
// the object it was read from.
pushed_sequential_impl::pushed_sequential_impl(const pushed_sequential_impl& other)
    : pages_(other.pages_),
      dropped_(other.dropped_),
      starts_(other.starts_),
      held_(other.held_),
      releases_(other.releases_) {}

pushed_sequential_impl::pushed_sequential_impl(pushed_sequential_impl&& other) noexcept
    : pages_(std::move(other.pages_)),
      dropped_(other.dropped_),
      starts_(std::move(other.starts_)),
      held_(other.held_),
      releases_(other.releases_) {
    other.pages_.clear();
    other.starts_.clear();
    other.held_ = 0;
    other.forget_hit_();
}

pushed_sequential_impl& pushed_sequential_impl::operator=(const pushed_sequential_impl& other) {
    if (this != &other) {
        pushed_sequential_impl copy(other);
        *this = std::move(copy);
    }
    return *this;
}

pushed_sequential_impl& pushed_sequential_impl::operator=(pushed_sequential_impl&& other) noexcept {
    if (this != &other) {
        pages_ = std::move(other.pages_);
        dropped_ = other.dropped_;
        starts_ = std::move(other.starts_);
        held_ = other.held_;
        // Pages this object held may be gone: windows taken on it are stale.
        releases_ = std::max(releases_, other.releases_) + 1;
        forget_hit_();
        other.pages_.clear();
        other.starts_.clear();
        other.held_ = 0;
        other.forget_hit_();
    }
    return *this;
}

void pushed_sequential_impl::push_next_page(const std::string& bytes) {
    starts_.push_back(size());
    pages_.emplace_back(bytes.begin(), bytes.end());
    held_ += bytes.size();
}

void pushed_sequential_impl::push_next_page(std::vector<std::uint8_t>&& bytes) {
    starts_.push_back(size());
    held_ += bytes.size();
    pages_.push_back(std::move(bytes));
}

void pushed_sequential_impl::drop_pages(std::uint64_t offset) {
    bool released = false;
    while (!pages_.empty() && dropped_ + pages_.front().size() <= offset) {
        dropped_ += pages_.front().size();
        held_ -= pages_.front().size();
        pages_.pop_front();
        starts_.pop_front();
        released = true;
    }
    if (released) {
        ++releases_;
        forget_hit_();
    }
}

std::uint8_t pushed_sequential_impl::get_slow_(std::uint64_t offset) const {
    if (offset >= size()) impl::throw_out_of_range("pushed backend: position not committed yet");
    const located_page page = locate_(offset);
    if (page.length == 0) impl::throw_out_of_range("pushed backend: internal inconsistency");
    return page.data[offset - page.begin];
}

std::uint64_t pushed_sequential_impl::get_word_slow_(std::uint64_t offset, std::uint64_t n,
                                                     const char* message) const {
    if (!impl::fits_before(offset, n, size())) impl::throw_out_of_range(message);
    const located_page page = locate_(offset);
    if (page.length != 0 && offset - page.begin + n <= page.length) {
        const std::uint8_t* bytes = page.data + (offset - page.begin);
        return n == 4 ? impl::load_le32(bytes) : impl::load_le64(bytes);
    }
    // Across a page end (or before the first page held, where get fails):
    // one byte at a time, first byte least significant.
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        value |= static_cast<std::uint64_t>(get(offset + i)) << (8 * i);
    }
    return value;
}

pushed_sequential_impl::located_page pushed_sequential_impl::locate_(std::uint64_t offset) const {
    if (offset < dropped_ || offset >= size()) return {};
    // The last page starting at or before the offset; among pages with equal
    // starts that is the one holding bytes, since the offset lies before the
    // end.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const auto index = static_cast<std::size_t>(after - starts_.begin()) - 1;
    const std::vector<std::uint8_t>& bytes = pages_[index];
    hit_data_ = bytes.data();
    hit_begin_ = starts_[index];
    hit_length_ = bytes.size();
    return {hit_data_, hit_begin_, hit_length_};
}

void pushed_sequential_impl::forget_hit_() const {
    hit_data_ = nullptr;
    hit_begin_ = 0;
    hit_length_ = 0;
}

}  // namespace korvane
