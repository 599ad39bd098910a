#include "parse/database/write_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "parse/database/database_keys.h"

namespace korvane::impl {

namespace {

// What a record costs besides its bytes: the record and its table slots.
constexpr std::size_t record_overhead_bytes = 2 * 8 + 32;

std::uint64_t hash_of(std::string_view key) { return std::hash<std::string_view>()(key); }

// Keys are sorted in runs of one first byte: the empty key first, then one
// run per byte value.
constexpr std::size_t first_byte_runs = 257;

std::size_t run_of(std::string_view key) {
    return key.empty() ? 0 : 1 + static_cast<std::size_t>(static_cast<unsigned char>(key[0]));
}

// The rank of what follows the number of a numbered key, in byte order:
// the number alone (a by-type list), an attribute index below 16^7 (its
// first nine digits "0"), the declaration record ("|_", after every such
// index). Any other key gets other_tail and is compared byte by byte.
constexpr std::uint32_t not_numbered = 0;
constexpr std::uint32_t number_alone = 1;
constexpr std::uint32_t declaration_tail = 0xfffffffe;
constexpr std::uint32_t other_tail = 0xffffffff;
constexpr std::uint64_t ranked_indices = std::uint64_t(1) << 28;

std::uint32_t tail_rank(std::string_view key) {
    if (key.size() == 18) return number_alone;
    if (key[18] != '|') return other_tail;
    if (key.size() == 20 && key[19] == '_') return declaration_tail;
    std::uint64_t index = 0;
    if (key.size() == 35 && read_key_hex(key.substr(19), index) && index < ranked_indices)
        return static_cast<std::uint32_t>(index + 2);
    return other_tail;
}

}  // namespace

std::string_view write_buffer::key_of(const record& r) const {
    return std::string_view(area_.data() + r.key_offset, r.key_size);
}

write_buffer::entry write_buffer::entry_of(const record& r) const {
    std::string_view bytes = r.growing >= 0
                                 ? std::string_view(appended_[r.growing])
                                 : std::string_view(area_.data() + r.value_offset, r.value_size);
    return {r.state, key_of(r), bytes};
}

std::size_t write_buffer::slot_of(std::string_view key, std::uint64_t hash) const {
    const std::size_t mask = table_.size() - 1;
    const auto high = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const slot& held = table_[at];
        if (held.record == 0) return at;
        if (held.hash_high == high && key_of(records_[held.record - 1]) == key) return at;
    }
}

std::size_t write_buffer::locate(std::string_view key, std::uint64_t& hash) const {
    if (last_valid_ && key == last_key_) {
        hash = last_hash_;
        return last_slot_;
    }
    hash = hash_of(key);
    const std::size_t at = slot_of(key, hash);
    last_key_.assign(key.data(), key.size());
    last_hash_ = hash;
    last_slot_ = at;
    last_valid_ = true;
    return at;
}

void write_buffer::grow_table() {
    last_valid_ = false;
    std::vector<slot> larger(table_.empty() ? 1024 : table_.size() * 2, slot{0, 0});
    const std::size_t mask = larger.size() - 1;
    for (std::size_t index = 0; index < records_.size(); ++index) {
        const std::uint64_t hash = records_[index].hash;
        std::size_t at = hash & mask;
        while (larger[at].record != 0) at = (at + 1) & mask;
        larger[at] =
            slot{static_cast<std::uint32_t>(index + 1), static_cast<std::uint32_t>(hash >> 32)};
    }
    table_.swap(larger);
}

write_buffer::record& write_buffer::record_of(std::string_view key) {
    if (2 * (records_.size() + 1) > table_.size()) grow_table();
    std::uint64_t hash = 0;
    const std::size_t at = locate(key, hash);
    if (table_[at].record != 0) return records_[table_[at].record - 1];
    if (area_.size() + key.size() > UINT32_MAX) throw std::length_error("write buffer is full");
    record r{hash,
             static_cast<std::uint32_t>(area_.size()),
             static_cast<std::uint32_t>(key.size()),
             0,
             0,
             -1,
             deleted};
    area_.append(key.data(), key.size());
    records_.push_back(r);
    table_[at] =
        slot{static_cast<std::uint32_t>(records_.size()), static_cast<std::uint32_t>(hash >> 32)};
    bytes_ += key.size() + record_overhead_bytes;
    return records_.back();
}

void write_buffer::store_value(record& r, std::string_view value) {
    if (r.growing >= 0) {
        // Kept for reuse by a later append; only its bytes go.
        bytes_ -= appended_[r.growing].size();
        appended_[r.growing].clear();
        r.growing = -1;
    }
    if (value.size() <= r.value_size) {
        // In place: the old value's bytes are not read again. An empty value
        // (a deletion's) may have no bytes at all to copy from.
        if (!value.empty()) std::memcpy(&area_[r.value_offset], value.data(), value.size());
    } else {
        if (area_.size() + value.size() > UINT32_MAX)
            throw std::length_error("write buffer is full");
        r.value_offset = static_cast<std::uint32_t>(area_.size());
        area_.append(value.data(), value.size());
        bytes_ += value.size();
    }
    r.value_size = static_cast<std::uint32_t>(value.size());
}

void write_buffer::put(std::string_view key, std::string_view value) {
    record& r = record_of(key);
    r.state = write_buffer::whole;
    store_value(r, value);
}

void write_buffer::remove(std::string_view key) {
    record& r = record_of(key);
    r.state = deleted;
    store_value(r, std::string_view());
}

void write_buffer::append(std::string_view key, std::string_view bytes) {
    const std::size_t before = records_.size();
    record& r = record_of(key);
    const bool is_new = records_.size() != before;
    if (r.growing < 0) {
        r.growing = static_cast<std::int32_t>(appended_.size());
        // A new key appends to what is stored; a deleted one starts a new
        // value; a whole value grows.
        appended_.emplace_back(is_new || r.state == deleted
                                   ? std::string()
                                   : std::string(area_.data() + r.value_offset, r.value_size));
        bytes_ += appended_.back().size() + sizeof(std::string);
        r.value_size = 0;
    }
    if (is_new) {
        r.state = appended;
    } else if (r.state == deleted) {
        r.state = whole;
    }
    appended_[r.growing].append(bytes.data(), bytes.size());
    bytes_ += bytes.size();
}

bool write_buffer::find(std::string_view key, entry& found) const {
    if (records_.empty()) return false;
    std::uint64_t hash = 0;
    const std::size_t at = locate(key, hash);
    if (table_[at].record == 0) return false;
    found = entry_of(records_[table_[at].record - 1]);
    return true;
}

const std::vector<write_buffer::sort_record>& write_buffer::key_order() const {
    // The records go into one run per first byte first, in the order they
    // came: a copy writes each family in nearly ascending order, which the
    // sort of a run then finds almost done.
    std::array<std::size_t, first_byte_runs + 1> run_start{};
    for (const record& r : records_) ++run_start[run_of(key_of(r)) + 1];
    for (std::size_t run = 1; run <= first_byte_runs; ++run) run_start[run] += run_start[run - 1];
    std::array<std::size_t, first_byte_runs> next{};
    std::copy(run_start.begin(), run_start.end() - 1, next.begin());
    sorted_.resize(records_.size());
    for (std::size_t index = 0; index < records_.size(); ++index) {
        const std::string_view key = key_of(records_[index]);
        sort_record& s = sorted_[next[run_of(key)]++];
        s.index = static_cast<std::uint32_t>(index);
        s.number = 0;
        // "x|" and 16 digits: the number orders the keys of a run unless it
        // is equal, then the tail's rank unless that is equal or unknown.
        const bool numbered =
            key.size() >= 18 && key[1] == '|' && read_key_hex(key.substr(2, 16), s.number);
        s.tail = numbered ? tail_rank(key) : not_numbered;
    }
    const auto less = [this](const sort_record& a, const sort_record& b) {
        if (a.tail != not_numbered && b.tail != not_numbered) {
            if (a.number != b.number) return a.number < b.number;
            if (a.tail != other_tail && b.tail != other_tail) return a.tail < b.tail;
        }
        return key_of(records_[a.index]) < key_of(records_[b.index]);
    };
    for (std::size_t run = 0; run < first_byte_runs; ++run) {
        const auto begin = sorted_.begin() + static_cast<std::ptrdiff_t>(run_start[run]);
        const auto end = sorted_.begin() + static_cast<std::ptrdiff_t>(run_start[run + 1]);
        if (!std::is_sorted(begin, end, less)) std::sort(begin, end, less);
    }
    return sorted_;
}

void write_buffer::clear() {
    last_valid_ = false;
    // The table keeps the size a large write-out gave it. Emptying all of it
    // after every small write-out that follows (one per removal, say) would
    // cost that size each time, so a few keys free just their own slots.
    if (records_.size() * 8 < table_.size()) {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t index = 0; index < records_.size(); ++index) {
            std::size_t at = records_[index].hash & mask;
            while (table_[at].record != index + 1) at = (at + 1) & mask;
            table_[at] = slot{0, 0};
        }
    } else {
        std::fill(table_.begin(), table_.end(), slot{0, 0});
    }
    area_.clear();
    records_.clear();
    appended_.clear();
    bytes_ = 0;
}

}  // namespace korvane::impl
