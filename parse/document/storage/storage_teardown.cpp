// Destroying the in-memory storage of a whole model (see
// in_memory_file_storage.h).
//
// What a model's destruction costs is where its memory lies: its records
// lie in their chunks in file order, and so do their attribute blocks, so a
// walk of the id map meets them in the order they lie; but every reference a
// value holds is a handle whose release changes the counts of the record it
// names, anywhere in the model. Released where it lies, each such handle
// waits on a miss of its own. So the walk sets the handles of each record
// aside, in a small buffer, and releases them a buffer at a time, each
// target asked for some handles ahead: many misses overlap.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

namespace {

// Where a handle's record lies, as a hint to fetch it early: the handle's
// first word, the record's address in the standard libraries' weak
// pointers. Only ever prefetched or compared, never read through, so a
// library that lays its weak pointers out otherwise merely loses the hint.
const char* record_hint(const express::base& handle) {
    const char* record;
    // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation)
    std::memcpy(&record, &handle, sizeof record);
    return record;
}

// The counts a handle's release changes lie just before its record.
void prefetch_counts(const char* record) {
    if (record != nullptr) __builtin_prefetch(record - 8, 1);
}

// Handles set aside while the records that held them are freed, released a
// buffer at a time. Releasing one may free the block of the record it names
// (its owner gone before): fine on any thread at any time, as with any
// handle.
class set_aside_handles {
  public:
    // Throws std::bad_alloc when there is no room for the buffer.
    set_aside_handles() : held_(new express::base[capacity]) {}
    set_aside_handles(const set_aside_handles&) = delete;
    set_aside_handles& operator=(const set_aside_handles&) = delete;
    ~set_aside_handles() { release(); }

    void add(express::base&& handle) noexcept {
        if (count_ == capacity) release();
        held_[count_++] = std::move(handle);
    }

    void release() noexcept {
        for (std::size_t i = 0; i < count_; ++i) {
            if (i + distance < count_) prefetch_counts(record_hint(held_[i + distance]));
            held_[i] = express::base();
        }
        count_ = 0;
    }

  private:
    // Small enough to stay in cache while it fills; the misses of the first
    // `distance` handles of each buffer are the only ones waited on in turn.
    static constexpr std::size_t capacity = 4096;
    static constexpr std::size_t distance = 16;

    std::unique_ptr<express::base[]> held_;
    std::size_t count_ = 0;
};

// The records of the values written inline (typed values), owned apart
// from the id map in the order they were read, let go as the walk of the id
// map meets the handles that name them: each lies beside the record that
// holds it, which the walk has at hand. One met out of that order stops
// the cursor; the rest then go after the walk.
class inline_value_cursor {
  public:
    explicit inline_value_cursor(std::vector<std::shared_ptr<instance_data>>& owners) noexcept
        : owners_(owners) {}

    void release_if_next(const express::base& handle) noexcept {
        if (next_ < owners_.size() &&
            record_hint(handle) == reinterpret_cast<const char*>(owners_[next_].get())) {
            owners_[next_++].reset();
        }
    }

  private:
    std::vector<std::shared_ptr<instance_data>>& owners_;
    std::size_t next_ = 0;
};

// The record's own value of slot i: the storage owns the record, which is
// never a const object.
template <typename T>
T& owned_value(attribute_array& values, std::size_t i) {
    return const_cast<T&>(values.ref<T>(i));
}

// Moves every handle the record's values hold (references, lists and lists
// of lists of them) into `aside`, leaving empty handles, whose release
// touches nothing. The inline values they name that come next in
// `inline_values` go meanwhile.
void set_aside_references(instance_data& record, set_aside_handles& aside,
                          inline_value_cursor& inline_values) {
    attribute_array* values = record.attributes();
    if (values == nullptr) return;
    using reference_list = std::vector<express::base>;
    using reference_lists = std::vector<reference_list>;
    const auto set_aside = [&aside, &inline_values](express::base& handle) {
        inline_values.release_if_next(handle);
        aside.add(std::move(handle));
    };
    for (std::size_t i = 0, n = values->size(); i < n; ++i) {
        const std::uint8_t tag = values->tag(i);
        if (tag == attribute_array::tag_of<express::base>()) {
            set_aside(owned_value<express::base>(*values, i));
        } else if (tag == attribute_array::tag_of<reference_list>()) {
            for (express::base& handle : owned_value<reference_list>(*values, i)) set_aside(handle);
        } else if (tag == attribute_array::tag_of<reference_lists>()) {
            for (reference_list& list : owned_value<reference_lists>(*values, i)) {
                for (express::base& handle : list) set_aside(handle);
            }
        }
    }
}

void release_type_list(in_memory_file_storage::type_list& list) {
    constexpr std::size_t distance = 8;
    const std::size_t last = list.size();
    for (std::size_t i = 0; i < last; ++i) {
        if (i + distance < last) prefetch_counts(record_hint(list[i + distance]));
        list[i] = express::base();
    }
}

// The heap leaves the small blocks it is given back unmerged until it is
// next asked for a large one, then merges all of them in one walk: after a
// whole model's values that walk meets each block long after it was freed,
// out of cache. Asking for a large block every few thousand records has
// the merging done while the blocks just freed are still at hand. (A heap
// that merges at once merely hands the block out and takes it back.)
constexpr std::size_t released_between_merges = 4096;

void merge_freed_blocks() {
    void* volatile large = std::malloc(4096);
    std::free(large);
}

// The type lists walked beside the id map, both in id order: each record's
// entry is let go just before its owner, while the record is at hand,
// instead of in a walk of its own over every record. An entry the walk does
// not meet where it expects it (a map in hash order, a list that holds
// another record first) stops that list's cursor; its entries then go with
// the list.
class type_list_cursors {
  public:
    explicit type_list_cursors(in_memory_file_storage::type_lists& lists) {
        for (auto& [type, list] : lists) {
            const int index = type->index_in_schema();
            if (index < 0) continue;
            const auto position = static_cast<std::size_t>(index);
            if (position >= cursors_.size()) cursors_.resize(position + 1);
            cursors_[position] = {type, &list, 0};
        }
    }

    void release_handle_of(const instance_data& record) noexcept {
        const korvane::declaration& type = record.declaration();
        const auto position = static_cast<std::size_t>(type.index_in_schema());
        if (position >= cursors_.size()) return;
        cursor& at = cursors_[position];
        if (at.type != &type || at.next >= at.list->size()) return;
        express::base& handle = (*at.list)[at.next];
        if (record_hint(handle) != reinterpret_cast<const char*>(&record)) return;
        handle = express::base();
        ++at.next;
    }

  private:
    struct cursor {
        const korvane::declaration* type = nullptr;
        in_memory_file_storage::type_list* list = nullptr;
        std::size_t next = 0;
    };
    std::vector<cursor> cursors_;
};

}  // namespace

in_memory_file_storage::~in_memory_file_storage() {
    // A whole model goes. The handles of the GlobalId index go first, each
    // target asked for some handles ahead, so that each record's owner then
    // finds it unshared by them; then the owners in the order their records
    // lie, the type lists walked beside them and the handles each record
    // holds set aside. The records and their blocks are met in the order
    // they were made: fetching them ahead only slowed the walk.
    std::optional<type_list_cursors> beside;
    std::optional<set_aside_handles> aside;
    try {
        beside.emplace(by_type);
    } catch (...) {
        // No room for the cursors: the lists get a walk of their own.
    }
    try {
        aside.emplace();
    } catch (...) {
        // No room for the buffer: the handles the records hold are released
        // where they lie.
    }
    by_guid.release_handles(
        [](const express::base& handle) { prefetch_counts(record_hint(handle)); });
    if (!beside) {
        for (auto& entry : by_type) release_type_list(entry.second);
    }
    // Then the owners: a record's release frees its blocks, and those of a
    // record named by its handles whose owner went before. The values of a
    // record someone else still owns stay as they are. The inline values
    // the walk does not meet in order go after it.
    inline_value_cursor inline_values(instances);
    const auto before_release = [&](std::shared_ptr<instance_data>& owner) {
        if (beside) beside->release_handle_of(*owner);
        if (aside && owner.use_count() == 1) {
            set_aside_references(*owner, *aside, inline_values);
        }
    };
    const std::size_t slots = by_id.capacity();
    for (std::size_t from = 0; from < slots; from += released_between_merges) {
        by_id.release_owners(from, std::min(slots, from + released_between_merges), before_release);
        merge_freed_blocks();
    }
    if (aside) aside->release();
    for (auto& record : instances) record.reset();
    by_guid.clear();
    // Handles the walk beside the id map did not meet go with their lists.
    by_type.clear();
}

}  // namespace korvane::impl
