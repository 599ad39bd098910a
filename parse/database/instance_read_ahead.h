#pragma once

// Reads of a read-only model database one instance at a time.
//
// Reading an instance reads its declaration record and, per attribute, its
// kind and its value: each a point look-up that searches the table index
// and a data block again. All keys of one instance are adjacent ("i|" or
// "t|", the number, "|", then the attribute index or "_"), so one cursor
// step over them reads the same values at once; later reads of the same
// instance on the same thread are answered from that copy.
//
// Only for a database opened read-only: nothing can change its keys, so a
// copy never goes stale. Each thread keeps the copy of the one instance it
// read last (per storage); cursors are pooled and reused, and all of them
// are released by release(), which the storage calls before it closes the
// database.
//
// Thread-safety: get may run on several threads at once.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rocksdb {
class DB;
class Iterator;
}  // namespace rocksdb

namespace korvane::impl {

class instance_read_ahead {
  public:
    enum class outcome {
        // The key is stored; its value was copied out.
        found,
        // The key is an instance key, and not stored.
        absent,
        // Not an instance key: the caller reads it itself.
        not_handled,
    };

    explicit instance_read_ahead(rocksdb::DB* database);
    instance_read_ahead(const instance_read_ahead&) = delete;
    instance_read_ahead& operator=(const instance_read_ahead&) = delete;
    ~instance_read_ahead();

    outcome get(std::string_view key, std::string& value);
    // Releases every pooled cursor; get is not called after it.
    void release() noexcept;

  private:
    std::unique_ptr<rocksdb::Iterator> take_cursor();
    void give_back(std::unique_ptr<rocksdb::Iterator> cursor);

    rocksdb::DB* database_;
    // Tells this object's copies apart from those of any other, on every
    // thread, for as long as the process runs.
    std::uint64_t serial_;
    std::mutex pool_mutex_;
    std::vector<std::unique_ptr<rocksdb::Iterator>> pool_;
};

}  // namespace korvane::impl
