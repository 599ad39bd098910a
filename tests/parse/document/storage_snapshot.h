#pragma once

// What reading an in-memory document may change, taken whole so that a test
// can show that reads (queries, attribute reads, readying the document for
// several threads) changed nothing: the inverse index, the records parsed,
// the lists of lazily indexed instances whose references are filed when
// they are parsed, the typed values parsing makes, the records marked
// unreadable, where the lazy reader stands and how much was logged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "parse/document/reader/lazy/lazy_index.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "tests/support/stored_log.h"

namespace korvane::test {

struct storage_snapshot {
    std::vector<impl::inverse_record> records;
    // Each pending bucket in insertion order, the buckets by id.
    std::vector<std::pair<std::uint32_t, std::vector<impl::inverse_record>>> pending;
    std::size_t tombstones = 0;
    bool finalized = false;
    std::size_t parsed = 0;
    std::size_t unsettled = 0;
    std::size_t typed_values = 0;
    std::size_t unreadable = 0;
    std::uint64_t reader_position = 0;
    std::size_t log_lines = 0;

    bool operator==(const storage_snapshot& o) const {
        return records == o.records && pending == o.pending && tombstones == o.tombstones &&
               finalized == o.finalized && parsed == o.parsed && unsettled == o.unsettled &&
               typed_values == o.typed_values && unreadable == o.unreadable &&
               reader_position == o.reader_position && log_lines == o.log_lines;
    }
    bool operator!=(const storage_snapshot& o) const { return !(*this == o); }
};

inline storage_snapshot snapshot_of(const impl::in_memory_file_storage& storage,
                                    const stored_log& log) {
    storage_snapshot state;
    state.records.assign(storage.inverses.records().begin(), storage.inverses.records().end());
    for (const auto& bucket : storage.inverses.pending()) state.pending.push_back(bucket);
    std::sort(state.pending.begin(), state.pending.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    state.tombstones = storage.inverses.tombstones();
    state.finalized = storage.inverses.finalized();
    for (auto it = storage.by_id.begin(); it != storage.by_id.end(); ++it)
        if (it.value()->attributes() != nullptr) ++state.parsed;
    state.unsettled = storage.unsettled_ids.size() + storage.unsettled_references.size();
    state.typed_values = storage.instances.size();
    state.unreadable = storage.unreadable.size();
    if (storage.reader) state.reader_position = storage.reader->reader.position();
    state.log_lines = log.lines().size();
    return state;
}

}  // namespace korvane::test
