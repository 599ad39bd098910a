// Reading a data section in parts on several threads (see
// data_section_parts.h): the parts are cut, read on the ordered pipeline's
// threads and filed in file order by the merge (part_merge.h).

#include "parse/document/reader/parts/data_section_parts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "parse/document/reader/parts/data_section_split.h"
#include "parse/document/reader/parts/ordered_pipeline.h"
#include "parse/document/reader/parts/part_merge.h"
#include "parse/document/reader/parts/part_reading.h"
#include "parse/document/reader/workers/load_threads.h"

namespace korvane::impl {

namespace {

// Parts per thread, so that a part that reads slowly does not keep the
// others waiting; and the least a part holds, below which splitting costs
// more than it saves.
constexpr std::size_t parts_per_thread = 4;
constexpr std::uint64_t least_part_bytes = std::uint64_t{1} << 20;

// The most a part holds where the input is large: the input of the parts
// being read stays until the merge has passed them, and with every thread
// reading a part of a large model that was the largest share of the load's
// peak beyond the model itself.
constexpr std::uint64_t most_part_bytes = std::uint64_t{4} << 20;

// The fewest parts a data section is read in, however few the threads: the
// parts read and not merged yet are held in memory (their instances made
// ready for filing, their type list entries), and with two threads parts of
// an eighth of the input made that the largest share of the load's peak.
constexpr std::size_t least_parts = 16;

// How many parts may be read and not yet filed: enough to keep every
// thread busy while the merge holds them up, few enough that the instances
// read and not merged yet hold little memory.
std::size_t parts_read_ahead(std::size_t workers) { return workers + 4; }

// The parts of [begin, size), cut at `cuts`; the last reaches past the end.
part_merge::parts_list cut_parts(std::uint64_t begin, const std::vector<std::uint64_t>& cuts) {
    part_merge::parts_list parts;
    parts.reserve(cuts.size() + 1);
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        auto part = std::make_unique<part_reading>();
        part->start = i == 0 ? begin : cuts[i - 1];
        part->end = i < cuts.size() ? cuts[i] : std::numeric_limits<std::uint64_t>::max();
        parts.push_back(std::move(part));
    }
    return parts;
}

// Reads the parts on the pipeline and files them in file order. Each
// part's reader starts from what the caller's state was before the workers
// started (the merge changes it while they read). With a few workers,
// filing goes in two stages, GlobalIds beside names: filing is what keeps
// the others waiting.
void read_and_merge(part_state& caller, const instance_filing& filing,
                    part_merge::parts_list& parts, const worker_lease& lease) {
    part_reuse reuse(parts.size());
    const part_start start{caller.origin_of_parts(), *caller.reader, caller.document, &reuse};
    part_merge merge(caller, filing, parts, reuse, lease.workers() >= 3);
    ordered_pipeline pipeline;
    pipeline.items = parts.size();
    pipeline.ahead = parts_read_ahead(lease.workers());
    // A thread stays free for each stage: filing is what the others wait
    // for.
    pipeline.readers = lease.workers() + 1 - (merge.two_stages() ? 2 : 1);
    pipeline.read = [&](std::size_t i) { read_part(*parts[i], start, i == 0, filing); };
    pipeline.stages.push_back([&](std::size_t i) { return merge.file_by_name(i); });
    if (merge.two_stages()) {
        pipeline.stages.push_back([&](std::size_t i) { return merge.file_rest(i); });
    }
    pipeline.release = [&](std::size_t i) { parts[i].reset(); };
    pipeline.run(lease);
    merge.file_held_type_lists();
}

}  // namespace

bool read_data_section_in_parts(part_state& caller, const instance_filing& filing) {
    if (caller.status != file_open_status::opened || caller.schema == nullptr ||
        caller.reader == nullptr || !caller.input_complete) {
        return false;
    }
    const load_split_override forced = current_load_split_override();
    const std::size_t wanted = forced.workers > 0 ? forced.workers : load_thread_limit() - 1;
    if (wanted == 0) return false;
    const std::uint64_t begin = caller.reader->position();
    const std::uint64_t size = caller.reader->size();
    if (begin >= size) return false;
    const std::uint64_t bytes = size - begin;
    if (!forced.every_instance && bytes < 2 * least_part_bytes) return false;

    const worker_lease lease(wanted);
    if (lease.workers() == 0) return false;
    const std::size_t parts_wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
        std::max({(lease.workers() + 1) * parts_per_thread, least_parts, bytes / most_part_bytes}),
        bytes / least_part_bytes));
    const char* data = reinterpret_cast<const char*>(caller.reader->source().data());
    const std::vector<std::uint64_t> cuts =
        split_candidates(data, begin, size, parts_wanted, forced.every_instance);
    if (cuts.empty()) return false;
    part_merge::parts_list parts = cut_parts(begin, cuts);
    read_and_merge(caller, filing, parts, lease);
    return true;
}

}  // namespace korvane::impl
