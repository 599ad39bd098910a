/*
 * Reads a file through a cache of fixed-size pages in least-recently-used order: pages_ maps a
 * page index to its bytes and its place in recency_, whose front is the page last used and whose
 * back goes first. fetchPage_ serves every read, moving a hit to the front or reading a miss from
 * the file and evicting when full. remember_front_ records the page last served, and get_slow_ and
 * get_word_slow_ check bounds against the file size before touching the cache.
 */
#include "korvane/parse/paged_file_impl.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "parse/document/reader/sources/input_file.h"

namespace korvane {

namespace {
constexpr std::uint64_t smallest_page_size = 512;
constexpr std::uint64_t smallest_capacity = 2;
}  // namespace

// Page size and capacity are raised to at least 512 bytes and 2 pages.
paged_file_impl::paged_file_impl(const std::string& path, std::uint64_t page_size,
                                 std::uint64_t capacity)
    : path_(path),
      page_size_(std::max(page_size, smallest_page_size)),
      capacity_(std::max(capacity, smallest_capacity)) {
    // The file is opened only to learn its length and take its descriptor; release keeps
    // input_file from closing it, and this destructor closes it instead.
    impl::input_file file(path);
    size_ = file.length();
    file_ = file.release();
}

paged_file_impl::~paged_file_impl() { impl::close_file(file_); }

void paged_file_impl::push_next_page(const std::string&) {
    throw std::logic_error("push_next_page: backend does not support pushed mode");
}

std::pair<const std::uint8_t*, std::size_t> paged_file_impl::page(std::uint64_t index) const {
    const file_reader_page& held = fetchPage_(index);
    return {held.bytes.data(), held.bytes.size()};
}

std::uint8_t paged_file_impl::get_slow_(std::uint64_t offset) const {
    if (offset >= size_) impl::throw_out_of_range("get out of range");
    const file_reader_page& held = fetchPage_(offset / page_size_);
    const std::uint64_t inside = offset % page_size_;
    // The last page may be shorter than page_size_, so the offset within it is checked against the
    // bytes it really holds.
    if (inside >= held.bytes.size()) impl::throw_out_of_range("offset beyond valid page bytes");
    return held.bytes[inside];
}

std::uint64_t paged_file_impl::get_word_slow_(std::uint64_t offset, std::uint64_t n,
                                              const char* message) const {
    if (!impl::fits_before(offset, n, size_)) impl::throw_out_of_range(message);
    const file_reader_page& held = fetchPage_(offset / page_size_);
    const std::uint64_t inside = offset % page_size_;
    // When the whole word lies in this page it is decoded little-endian in one load.
    if (inside + n <= held.bytes.size()) {
        const std::uint8_t* bytes = held.bytes.data() + inside;
        return n == 4 ? impl::load_le32(bytes) : impl::load_le64(bytes);
    }
    // The bytes cross into the next page: one at a time, first byte least
    // significant.
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        value |= static_cast<std::uint64_t>(get(offset + i)) << (8 * i);
    }
    return value;
}

const file_reader_page& paged_file_impl::fetchPage_(std::uint64_t index) const {
    const auto found = pages_.find(index);
    if (found != pages_.end()) {
        touch_(found->second.position);
        found->second.position = recency_.begin();
        remember_front_(index, found->second.page);
        return found->second.page;
    }
    // Read before evicting, so that a failed read leaves the cache as it was.
    file_reader_page fresh = read_page_(index);
    // Evicts only when full, and only after the new page was read.
    if (pages_.size() >= capacity_) evict_();
    recency_.push_front(index);
    entry& added = pages_[index];
    added.page = std::move(fresh);
    added.position = recency_.begin();
    remember_front_(index, added.page);
    return added.page;
}

void paged_file_impl::touch_(recency_list::iterator position) const {
    recency_.splice(recency_.begin(), recency_, position);
}

void paged_file_impl::evict_() const {
    if (recency_.empty()) return;
    pages_.erase(recency_.back());
    recency_.pop_back();
    ++evictions_;
}

file_reader_page paged_file_impl::read_page_(std::uint64_t index) const {
    // Beyond this index the byte offset would overflow; it is reported like a failed seek.
    if (index > std::numeric_limits<std::uint64_t>::max() / page_size_) {
        throw std::runtime_error("fseek failed");
    }
    const std::uint64_t begin = index * page_size_;
    // A page that begins after the end asks for a whole page and gets less.
    const std::uint64_t length = begin <= size_ ? std::min(size_ - begin, page_size_) : page_size_;
    file_reader_page fresh;
    fresh.bytes.resize(static_cast<std::size_t>(length));
    // An empty page needs no read; any short read throws before the cache is touched.
    if (length != 0 && impl::read_file_at(file_, begin, fresh.bytes.data(), fresh.bytes.size()) !=
                           fresh.bytes.size()) {
        throw std::runtime_error("Short fread on page");
    }
    return fresh;
}

void paged_file_impl::remember_front_(std::uint64_t index, const file_reader_page& page) const {
    // Set at every fetch, hit or miss, so these fields describe the page now at the front of
    // recency_.
    front_data_ = page.bytes.data();
    front_begin_ = index * page_size_;
    front_length_ = page.bytes.size();
}

}  // namespace korvane
