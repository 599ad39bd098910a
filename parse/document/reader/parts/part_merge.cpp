// The merge of a data section read in parts (see part_merge.h).

#include "parse/document/reader/parts/part_merge.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "korvane/parse/logger.h"
#include "parse/document/reader/parts/kept_messages.h"
#include "parse/document/storage/in_memory_file_storage.h"

namespace korvane::impl {

namespace {

// How many instances ahead of filing the filing is told of one.
constexpr std::size_t look_ahead_distance = 8;

// Progress is shown for every this many instances read, as one reader does.
constexpr std::uint32_t progress_interval = 1000;

template <class T>
void append(std::vector<T>& to, std::vector<T>& from) {
    if (to.empty()) {
        to = std::move(from);
    } else {
        to.insert(to.end(), std::make_move_iterator(from.begin()),
                  std::make_move_iterator(from.end()));
    }
    std::vector<T>().swap(from);
}

// How far into the input the part has read: where the room taken for what
// it read is projected from.
std::uint64_t reach_of(const part_reading& part) {
    return part.state->part_end_stop.value_or(part.end);
}

using step = ordered_pipeline::step;

}  // namespace

part_merge::part_merge(part_state& caller, const instance_filing& filing, parts_list& parts,
                       part_reuse& reuse, bool two_stages)
    : caller_(caller),
      filing_(filing),
      parts_(parts),
      reuse_(reuse),
      two_stages_(two_stages),
      consumed_(caller.reader->source()),
      expected_(parts.front()->start),
      first_stage_results_(parts.size()) {
    starts_.reserve(parts.size());
    for (const std::unique_ptr<part_reading>& part : parts) starts_.push_back(part->start);
}

step part_merge::file_by_name(std::size_t index) {
    part_reading& part = *parts_[index];
    // A part that starts inside something else, or after the end, is not
    // read on from the one before.
    if (ended_ || part.start != expected_) {
        step dropped;
        dropped.next = step::then::release;
        return dropped;
    }
    // Every reader that read before this part is done, and none reads
    // there again.
    if (index > 0) consumed_.passed(part.start);
    if (!two_stages_) return file_all(part);
    take_room(part);
    first_stage_result& left = first_stage_results_[index];
    while (left.filed < part.instances.size() &&
           filing_.file_identity(part.instances[left.filed])) {
        ++left.filed;
    }
    step said;
    // From a name filed before on, the second stage files the part whole.
    said.alone = left.filed < part.instances.size();
    if (part.failure) {
        said.alone = true;
        said.last = true;
        return said;
    }
    left.finished = finish_if_read_through(part, said.last);
    if (!left.finished) said.alone = true;
    return said;
}

step part_merge::file_rest(std::size_t index) {
    part_reading& part = *parts_[index];
    const first_stage_result& left = first_stage_results_[index];
    file_whole(part, left.filed);
    if (part.failure) return fail(part);
    if (!left.finished) return read_on_and_file(part);
    say_all(part);
    return {};
}

void part_merge::file_held_type_lists() { held_type_lists_.file_with(filing_); }

// Files the part whole (one stage): what it read, then what it reads on.
step part_merge::file_all(part_reading& part) {
    take_room(part);
    file_whole(part, 0);
    if (part.failure) return fail(part);
    step said;
    if (!finish_if_read_through(part, said.last)) return read_on_and_file(part);
    say_all(part);
    return said;
}

// The part's reader goes on, here, up to the next part start it can take,
// its instances filed whole as it reads them.
step part_merge::read_on_and_file(part_reading& part) {
    for (;;) {
        part.state->part_end = next_start_after(*part.state->part_end_stop);
        part.state->part_end_stop.reset();
        read_on(part, filing_);
        take_room(part);
        file_whole(part, 0);
        if (part.failure) return fail(part);
        step said;
        if (finish_if_read_through(part, said.last)) {
            say_all(part);
            return said;
        }
    }
}

// After an error that stops reading, the later parts are dropped with all
// they read and said.
step part_merge::fail(part_reading& part) {
    say_all(part);
    file_type_lists(part);
    file_held_type_lists();
    std::rethrow_exception(part.failure);
}

bool part_merge::finish_if_read_through(part_reading& part, bool& last) {
    const std::optional<std::uint64_t> stop = part.state->part_end_stop;
    if (!stop) {
        // Reading ended inside this part: the rest of the input is no
        // data, or not read after an error.
        finish(part, true);
        last = true;
        ended_ = true;
        return true;
    }
    if (part_starting_at(*stop) < starts_.size() && !part.state->notes.data_section_closed) {
        finish(part, false);
        expected_ = *stop;
        return true;
    }
    return false;
}

std::size_t part_merge::part_starting_at(std::uint64_t at) const {
    const auto found = std::lower_bound(starts_.begin(), starts_.end(), at);
    if (found == starts_.end() || *found != at) return starts_.size();
    return static_cast<std::size_t>(found - starts_.begin());
}

std::uint64_t part_merge::next_start_after(std::uint64_t at) const {
    const auto found = std::upper_bound(starts_.begin(), starts_.end(), at);
    return found == starts_.end() ? std::numeric_limits<std::uint64_t>::max() : *found;
}

// Room for the part's instances in the tables filing by name fills, once
// nothing else files by name.
void part_merge::take_room(const part_reading& part) {
    if (part.instances.empty()) return;
    filing_.make_room(part.instances.size(), reach_of(part), caller_.reader->size());
}

// Room for the part's GlobalIds in the GlobalId index, on the thread that
// files them.
void part_merge::take_global_id_room(const part_reading& part) {
    using global_id = instance_filing::prepared_instance::global_id;
    const auto rooted = static_cast<std::size_t>(
        std::count_if(part.instances.begin(), part.instances.end(),
                      [](const instance_filing::prepared_instance& instance) {
                          return instance.key != global_id::none;
                      }));
    if (rooted == 0) return;
    filing_.make_global_id_room(rooted, reach_of(part), caller_.reader->size());
}

// Files the instances the part read so far, each after the messages said
// before it, and lets them go: the first `filed` were filed by name
// already, and get their GlobalIds.
void part_merge::file_whole(part_reading& part, std::size_t filed) {
    prepared_list& instances = part.instances;
    take_global_id_room(part);
    auto mark = part.messages_before.begin();
    for (std::size_t i = 0; i < instances.size(); ++i) {
        if (mark != part.messages_before.end() && mark->first == i) {
            say_until(part, mark->second);
            ++mark;
        }
        if (i + look_ahead_distance < instances.size()) {
            filing_.look_ahead(instances[i + look_ahead_distance]);
        }
        instance_filing::prepared_instance& instance = instances[i];
        // Handing an instance over ends a scan.
        if (!open_scan_failures_.empty()) open_scan_failures_.clear();
        if (++caller_.instances_read % progress_interval == 0) {
            caller_.logger->status("\r#" + std::to_string(instance.name), false);
        }
        if (i < filed) {
            filing_.file_global_id(instance);
        } else {
            filing_.file(std::move(instance));
        }
    }
    // Emptied where the next part takes it.
    reuse_.lists.give(std::move(instances), reuse_.wanted());
    instances = prepared_list();
    part.messages_before.clear();
}

// Says the part's messages up to (not including) `end`, leaving out a
// failed type look-up the scan open at the part's start said already.
void part_merge::say_until(part_reading& part, std::size_t end) {
    const std::vector<log_message>& messages = part.log.log_messages();
    std::size_t& said = part.messages_said;
    std::size_t& failure = part.failures_passed;
    for (; said < end; ++said) {
        const auto& failures = part.failed_lookups;
        if (failure < failures.size() && failures[failure].first == said) {
            const bool new_in_scan = open_scan_failures_.insert(failures[failure].second).second;
            ++failure;
            if (!new_in_scan) continue;
        }
        replay_kept_message(*caller_.logger, messages[said]);
    }
}

void part_merge::say_all(part_reading& part) { say_until(part, part.log.log_messages().size()); }

// The part is merged: the caller takes over what its reader keeps, and
// with the last part its outcome.
void part_merge::finish(part_reading& part, bool last) {
    file_type_lists(part);
    part_state& read = *part.state;
    caller_.storage.take_typed_values(read.storage.steal_instances());
    append(caller_.references, read.references);
    append(caller_.bypassed, read.bypassed);
    caller_.notes.unknown_type_instances += read.notes.unknown_type_instances;
    if (last) {
        const std::uint64_t unknown = caller_.notes.unknown_type_instances;
        caller_.notes = read.notes;
        caller_.notes.unknown_type_instances = unknown;
        caller_.status = read.status;
        caller_.missing_endsec_reported = read.missing_endsec_reported;
    }
}

// Gathers the part's type list entries, handed over once the data section
// is read (type_list_gathering.h).
void part_merge::file_type_lists(part_reading& part) {
    for (auto& [type, piece] : part.type_lists) held_type_lists_.add(*type, std::move(piece));
    part.type_lists.clear();
}

}  // namespace korvane::impl
