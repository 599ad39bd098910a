#pragma once

// What the write-outs of a buffered database share (buffered_database.h):
// the writing of one buffered entry and the stages told to the observer.

#include <rocksdb/status.h>

#include "parse/database/buffered_database.h"
#include "parse/database/write_buffer.h"

namespace korvane::impl {

// Writes one buffered entry into a write batch or a table file, which take
// the same three calls.
template <typename Target>
rocksdb::Status write_entry(Target& target, const write_buffer::entry& entry) {
    const rocksdb::Slice key(entry.key.data(), entry.key.size());
    const rocksdb::Slice bytes(entry.bytes.data(), entry.bytes.size());
    switch (entry.state) {
        case write_buffer::whole:
            return target.Put(key, bytes);
        case write_buffer::deleted:
            return target.Delete(key);
        case write_buffer::appended:
            return target.Merge(key, bytes);
    }
    return rocksdb::Status::OK();
}

// Tells the observer set by set_write_out_observer, if any, of `stage`.
void observe_write_out(write_out_stage stage);

}  // namespace korvane::impl
