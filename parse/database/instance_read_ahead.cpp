#include "parse/database/instance_read_ahead.h"

#include <atomic>
#include <utility>

#include <rocksdb/db.h>

#include "parse/database/slice_view.h"

namespace korvane::impl {

namespace {

// "i|" or "t|", 16 digits and "|".
constexpr std::size_t instance_prefix_size = 19;

std::atomic<std::uint64_t> next_serial{1};

bool is_instance_key(std::string_view key) {
    return key.size() > instance_prefix_size && (key[0] == 'i' || key[0] == 't') && key[1] == '|' &&
           key[instance_prefix_size - 1] == '|';
}

// The values of the instance a thread read last.
struct instance_copy {
    std::uint64_t serial = 0;
    std::string prefix;
    // Key after the prefix, and value; `count` of them are in use, the
    // others keep their memory for the next instance.
    std::vector<std::pair<std::string, std::string>> values;
    std::size_t count = 0;
};

thread_local instance_copy last_read;

}  // namespace

instance_read_ahead::instance_read_ahead(rocksdb::DB* database)
    : database_(database), serial_(next_serial.fetch_add(1)) {}

instance_read_ahead::~instance_read_ahead() { release(); }

void instance_read_ahead::release() noexcept {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    pool_.clear();
}

std::unique_ptr<rocksdb::Iterator> instance_read_ahead::take_cursor() {
    {
        std::lock_guard<std::mutex> lock(pool_mutex_);
        if (!pool_.empty()) {
            std::unique_ptr<rocksdb::Iterator> cursor = std::move(pool_.back());
            pool_.pop_back();
            return cursor;
        }
    }
    return std::unique_ptr<rocksdb::Iterator>(database_->NewIterator(rocksdb::ReadOptions()));
}

void instance_read_ahead::give_back(std::unique_ptr<rocksdb::Iterator> cursor) {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    pool_.push_back(std::move(cursor));
}

instance_read_ahead::outcome instance_read_ahead::get(std::string_view key, std::string& value) {
    if (!is_instance_key(key)) return outcome::not_handled;
    const std::string_view prefix = key.substr(0, instance_prefix_size);
    instance_copy& copy = last_read;
    if (copy.serial != serial_ || copy.prefix != prefix) {
        // Forgotten first: a failed read leaves no copy behind.
        copy.serial = 0;
        copy.count = 0;
        copy.prefix.assign(prefix.data(), prefix.size());
        std::unique_ptr<rocksdb::Iterator> cursor = take_cursor();
        // A pooled cursor stands where a scan ended: on the first key after
        // the instance it read. When that key is of this instance, it is
        // this instance's first (no key lies between the two), and the
        // search from the top is saved; instances read in id order go by
        // one step each.
        const bool placed =
            cursor->Valid() && view_of(cursor->key()).substr(0, instance_prefix_size) == prefix;
        if (!placed) cursor->Seek(rocksdb::Slice(prefix.data(), prefix.size()));
        for (; cursor->Valid(); cursor->Next()) {
            const std::string_view stored = view_of(cursor->key());
            if (stored.substr(0, instance_prefix_size) != prefix) break;
            if (copy.count == copy.values.size()) copy.values.emplace_back();
            auto& [rest, bytes] = copy.values[copy.count++];
            rest.assign(stored.data() + instance_prefix_size, stored.size() - instance_prefix_size);
            const std::string_view stored_value = view_of(cursor->value());
            bytes.assign(stored_value.data(), stored_value.size());
        }
        const bool failed = !cursor->status().ok();
        give_back(std::move(cursor));
        // A cursor that failed tells nothing: the caller reads the key
        // itself, as without the copy.
        if (failed) {
            copy.count = 0;
            return outcome::not_handled;
        }
        copy.serial = serial_;
    }
    const std::string_view rest = key.substr(instance_prefix_size);
    for (std::size_t at = 0; at < copy.count; ++at) {
        if (copy.values[at].first == rest) {
            value = copy.values[at].second;
            return outcome::found;
        }
    }
    return outcome::absent;
}

}  // namespace korvane::impl
