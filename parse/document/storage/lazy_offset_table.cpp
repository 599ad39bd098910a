// The offset table of lazy indexing (see lazy_offset_table.h).

#include "parse/document/storage/lazy_offset_table.h"

#include <algorithm>
#include <iterator>

namespace korvane::impl {

// Reserves in whichever form the table is in now. In run form that is one offset per name; after
// leave_run it is one (name, offset) pair.
void lazy_offset_table::reserve(std::size_t count) {
    if (in_run_) {
        run_.reserve(count);
    } else {
        pairs_.reserve(count);
    }
}

// added_ is incremented before the run check, so the half-taken bound below already counts this
// name. The count includes names that repeat.
void lazy_offset_table::add(std::uint32_t name, std::uint64_t offset) {
    ++added_;
    if (in_run_) {
        // The run is empty only before the first addition, because resize never shrinks it. So the
        // first name becomes the base of the run.
        if (run_.empty()) first_ = name;
        if (name >= first_) {
            const std::uint64_t index = static_cast<std::uint64_t>(name) - first_;
            if (index < run_.size()) {
                run_[static_cast<std::size_t>(index)] = offset;
                return;
            }
            // At least half of the range taken once this name is in.
            if (index + 1 <= 2 * static_cast<std::uint64_t>(added_) + 64) {
                // The gap is filled with missing. For example, with first_ 100 and added_ 10, name
                // 150 gives index 50, and 51 <= 2*10+64, so the run grows to 51 slots. Name 200 at
                // that point gives 101 > 84 and would leave the run.
                run_.resize(static_cast<std::size_t>(index), missing);
                run_.push_back(offset);
                return;
            }
        }
        // A name below first_, or one too far past the end, switches the table to pairs for good.
        // Nothing shown here sets in_run_ back to true. The current name then falls through and is
        // added as a pair.
        leave_run();
    }
    pairs_.emplace_back(name, offset);
}

namespace {

// Returns the bytes between the vector's size and its capacity, clamped to `bytes`. Both ends are
// equal when the vector is full.
template <typename T>
std::pair<const void*, const void*> unwritten(const std::vector<T>& list, std::size_t bytes) {
    const auto* first = reinterpret_cast<const unsigned char*>(list.data() + list.size());
    const auto* end = reinterpret_cast<const unsigned char*>(list.data() + list.capacity());
    const std::size_t left = static_cast<std::size_t>(end - first);
    return {first, first + (bytes < left ? bytes : left)};
}

}  // namespace

std::pair<const void*, const void*> lazy_offset_table::room_past_end(
    std::size_t bytes) const noexcept {
    return in_run_ ? unwritten(run_, bytes) : unwritten(pairs_, bytes);
}

void lazy_offset_table::leave_run() {
    // The size + 1 leaves room for the pair that add appends right after this call.
    pairs_.reserve(std::max(run_.capacity(), run_.size() + 1));
    for (std::size_t i = 0; i < run_.size(); ++i) {
        if (run_[i] != missing)
            pairs_.emplace_back(first_ + static_cast<std::uint32_t>(i), run_[i]);
    }
    // Swapping with an empty vector releases the run's memory, which clear alone would keep.
    std::vector<std::uint64_t>().swap(run_);
    in_run_ = false;
}

void lazy_offset_table::finish() {
    // In run form, the names are already their own index, so there is nothing to order.
    if (in_run_) return;
    // Names mostly come in ascending order, and then nothing moves.
    const auto by_name = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(pairs_.begin(), pairs_.end(), by_name)) {
        std::stable_sort(pairs_.begin(), pairs_.end(), by_name);
    }
}

const std::uint64_t* lazy_offset_table::find(std::uint32_t name) const {
    if (in_run_) {
        if (name < first_ || name - first_ >= run_.size()) return nullptr;
        const std::uint64_t* offset = &run_[name - first_];
        return *offset != missing ? offset : nullptr;
    }
    const auto after =
        std::upper_bound(pairs_.begin(), pairs_.end(), name,
                         [](std::uint32_t n, const auto& entry) { return n < entry.first; });
    // upper_bound lands just past the last entry equal to name. After the stable sort in finish,
    // that entry is the last definition. Outside run form, finish must run first, or the binary
    // search reads an unsorted list.
    if (after == pairs_.begin() || std::prev(after)->first != name) return nullptr;
    return &std::prev(after)->second;
}

}  // namespace korvane::impl
