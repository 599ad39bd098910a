#pragma once

// One part of a data section held whole in memory, read apart by a
// streamer of its own (see data_section_parts.h): its range, its reader,
// and what it read and said, kept until the part is filed in file order.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvane/parse/logger.h"
#include "parse/document/reader/parts/data_section_parts.h"
#include "parse/document/reader/parts/type_list_gathering.h"
#include "parse/document/reader/streamer/instance_streamer_state.h"
#include "parse/model/mapped_allocator.h"

namespace korvane::impl {

using part_state = streamer_state<whole_input_reader>;

// The instances a part read, held until the merge files them: large lists,
// grown on the workers and let go soon after.
using prepared_list = std::vector<instance_filing::prepared_instance,
                                  mapped_allocator<instance_filing::prepared_instance>>;

// What parts let go of for later parts to take over, so that the memory
// one part touched serves the next instead of fresh pages faulted in
// again. Safe on any thread.
template <typename T>
class part_leftovers {
  public:
    // One given before (the last), or T() when there is none.
    T take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (held_.empty()) return T();
        T taken = std::move(held_.back());
        held_.pop_back();
        return taken;
    }
    // Keeps `leftover` while fewer than `wanted` are held (the parts not
    // yet started, which may take one); else lets it go at once, so that
    // what no part will take is not held to the end of the reading.
    void give(T&& leftover, std::size_t wanted) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (held_.size() < wanted) {
                held_.push_back(std::move(leftover));
                return;
            }
        }
        T dropped = std::move(leftover);
    }

  private:
    std::mutex mutex_;
    std::vector<T> held_;
};

// The arenas a part's records and their attribute blocks are made in while
// it is read: passed on to the next part to be read once the part is read,
// an arena goes on filling the chunk the part before left. So the parts of
// a load leave a few chunks partly used, not one each, and an arena's
// chunks after its first are huge pages.
struct part_arenas {
    chunk_arena records;
    chunk_arena attributes;
};

// Every part's lists of prepared instances (a part's list goes back once
// the part is filed: there are never more lists than parts read and not
// yet filed) and arenas (no more than parts read at once).
struct part_reuse {
    explicit part_reuse(std::size_t parts) : unstarted(parts) {}

    part_leftovers<prepared_list> lists;
    part_leftovers<std::unique_ptr<part_arenas>> arenas;
    // The parts whose reading has not started yet.
    std::atomic<std::size_t> unstarted;

    // Each part's reading, once, as it starts.
    void starting() noexcept { unstarted.fetch_sub(1, std::memory_order_relaxed); }
    std::size_t wanted() const noexcept { return unstarted.load(std::memory_order_relaxed); }
};

// (position in a list of instances, number of messages said before it).
using messages_before_list = std::vector<std::pair<std::size_t, std::size_t>>;

struct part_reading {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // Keeps every message, for the merge to say again.
    korvane::logger log;
    instance_type_lookup::failure_notes failed_lookups;
    std::unique_ptr<part_state> state;
    // The entity instances read and not merged yet, made ready for filing,
    // and where messages were said among them.
    prepared_list instances;
    messages_before_list messages_before;
    // The type list entries of the instances read, per entity in file
    // order.
    std::unordered_map<const entity*, type_list_piece> type_lists;
    std::exception_ptr failure;
    // How far the merge has said the messages and passed the failed
    // look-ups.
    std::size_t messages_said = 0;
    std::size_t failures_passed = 0;
};

// What every part's reader starts from, taken of the caller's state before
// the workers start (the merge changes that state while they read).
struct part_start {
    part_origin origin;
    whole_input_reader reader;
    korvane::file* document;
    // Where the parts take their lists and arenas from.
    part_reuse* reuse;
};

// Reads the part from its start up to its end (or to where reading stops);
// `first` for the part the caller's reader would read first. What reading
// throws is kept in the part, thrown again if the merge reaches it.
void read_part(part_reading& part, const part_start& from, bool first,
               const instance_filing& filing) noexcept;

// Reads on from where the part's reader stands up to its end (or to where
// reading stops), keeping the instances made ready for filing.
void read_on(part_reading& part, const instance_filing& filing) noexcept;

}  // namespace korvane::impl
