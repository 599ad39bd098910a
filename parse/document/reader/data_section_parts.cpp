// Reading a data section in parts on several threads (see
// data_section_parts.h).

#include "parse/document/reader/data_section_parts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/logger.h"
#include "parse/document/reader/consumed_input.h"
#include "parse/document/reader/data_section_split.h"
#include "parse/document/reader/instance_streamer_state.h"
#include "parse/document/reader/lazy_inverse_groups.h"
#include "parse/document/reader/load_threads.h"
#include "parse/document/reader/reference_resolution.h"
#include "parse/document/reader/type_list_gathering.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/mapped_allocator.h"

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

// Fewer bytes than an instance of a usual model takes: what room for the
// instances of a part is made by.
constexpr std::uint64_t least_instance_bytes = 32;

// How many instances ahead of filing the filing is told of one.
constexpr std::size_t look_ahead_distance = 8;

// How many parts past the one merged next the workers may read: enough to
// keep every thread busy while the merge holds them up, few enough that the
// instances read and not merged yet hold little memory.
std::size_t parts_read_ahead(std::size_t workers) { return workers + 2; }

// Progress is shown for every this many instances read, as one reader does.
constexpr std::uint32_t progress_interval = 1000;

using part_state = streamer_state<whole_input_reader>;

// The instances a part read, held until the merge files them: large lists,
// grown on the workers and let go soon after.
using prepared_list = std::vector<instance_filing::prepared_instance,
                                  mapped_allocator<instance_filing::prepared_instance>>;

// One part: its range, its reader and what it read and said.
struct part_reading {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // Keeps every message, for the merge to say again.
    korvane::logger log;
    instance_type_lookup::failure_notes failed_lookups;
    std::unique_ptr<part_state> state;
    // The entity instances read and not merged yet, made ready for filing,
    // and, for those before which messages were said, (position in
    // `instances`, number of messages said before it).
    prepared_list instances;
    std::vector<std::pair<std::size_t, std::size_t>> messages_before;
    // The type list entries of the instances read, per entity in file
    // order.
    std::unordered_map<const entity*, type_list_piece> type_lists;
    std::exception_ptr failure;
    // How far the merge has said the messages and passed the failed
    // look-ups.
    std::size_t messages_said = 0;
    std::size_t failures_passed = 0;
};

// Reads on from where the part's reader stands up to its end (or to where
// reading stops), keeping the instances made ready for filing.
void read_on(part_reading& part, const instance_filing& filing) {
    try {
        while (auto instance = part.state->read_instance()) {
            auto& [name, decl, record] = *instance;
            // The streamer yields entity instances only.
            const entity* type = decl != nullptr ? decl->as_entity() : nullptr;
            if (type == nullptr || record == nullptr) continue;
            const std::size_t said = part.log.log_messages().size();
            const bool new_messages = part.messages_before.empty()
                                          ? said > part.messages_said
                                          : said > part.messages_before.back().second;
            if (new_messages) part.messages_before.emplace_back(part.instances.size(), said);
            part.type_lists[type].add(record_handle(record), static_cast<std::uint32_t>(name));
            part.instances.push_back(
                filing.prepare(static_cast<std::uint32_t>(name), *type, std::move(record)));
        }
    } catch (...) {
        // Thrown again when the merge reaches this point, and only if the
        // part counts.
        part.failure = std::current_exception();
    }
}

// What every part's reader starts from, taken of the caller's state before
// the workers start (the merge changes that state while they read).
struct part_start {
    part_origin origin;
    whole_input_reader reader;
    korvane::file* document;
};

void read_part(part_reading& part, const part_start& from, bool first,
               const instance_filing& filing) {
    part.log.output_format(korvane::logger::format::stored);
    part.log.verbosity(korvane::logger::severity::performance);
    auto reader = std::make_unique<whole_input_reader>(from.reader);
    whole_input_reader* in_use = reader.get();
    part.state = std::make_unique<part_state>(in_use, std::move(reader), from.document, part.log);
    part.state->types.note_failures(&part.failed_lookups);
    part.state->begin_part(from.origin, part.start, part.end, first);
    // Room for as many instances as the part may fairly hold, so that the
    // list is not grown by copying into ever new pages: room never written
    // costs address space only.
    const std::uint64_t end = std::min(part.end, from.reader.size());
    if (end > part.start) {
        part.instances.reserve(static_cast<std::size_t>((end - part.start) / least_instance_bytes));
    }
    read_on(part, filing);
}

// Says a kept message again, as it was said.
void say_again(korvane::logger& log, const log_message& message) {
    const auto level = static_cast<korvane::logger::severity>(message.severity);
    if (message.code[0] == '\0') {
        log.message(level, message.message);
        return;
    }
    // A code is three letters and a number; the reader's numbers have three
    // digits, which a kept message holds whole.
    const char category[4] = {message.code[0], message.code[1], message.code[2], '\0'};
    unsigned number = 0;
    for (const char* digit = message.code + 3; *digit >= '0' && *digit <= '9'; ++digit) {
        number = number * 10 + static_cast<unsigned>(*digit - '0');
    }
    log.message(level, category, static_cast<unsigned short>(number), message.message);
}

// Work in numbered tasks for the caller to take over in order: workers do
// the tasks in order, one at a time, while the caller takes over those
// done; when the task the caller needs next is not done yet, the caller
// does one nobody took (or waits). A worker starts no task more than
// `ahead` places past the one the caller takes over next (what is done and
// not taken over is held in memory meanwhile). The workers end before the
// schedule does; tasks nobody took by then are left undone.
class ordered_work {
  public:
    // `work` does one task; it must not throw.
    ordered_work(std::size_t count, std::size_t workers, std::function<void(std::size_t)> work,
                 std::size_t ahead = std::numeric_limits<std::size_t>::max())
        : count_(count), ahead_(ahead), work_(std::move(work)), done_(count, false) {
        threads_.reserve(workers);
        try {
            for (std::size_t i = 0; i < workers; ++i) {
                threads_.emplace_back([this] {
                    while (do_next(true)) {
                    }
                });
            }
        } catch (...) {
            // A worker that cannot start leaves its tasks to the others.
        }
    }

    ~ordered_work() {
        next_.store(count_);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        taken_over_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    ordered_work(const ordered_work&) = delete;
    ordered_work& operator=(const ordered_work&) = delete;

    // Returns once task `index` is done; the caller does other tasks in
    // the meantime.
    void wait_until_done(std::size_t index) {
        if (ahead_ != std::numeric_limits<std::size_t>::max()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (index > wanted_) wanted_ = index;
            }
            taken_over_.notify_all();
        }
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (done_[index]) return;
            }
            if (!do_next(false)) break;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        task_done_.wait(lock, [&] { return static_cast<bool>(done_[index]); });
    }

  private:
    // Does the next task nobody took (a worker waits while it lies too far
    // ahead); false when none is left.
    bool do_next(bool worker) {
        const std::size_t index = next_.fetch_add(1);
        if (index >= count_) return false;
        if (worker && index >= ahead_) {
            std::unique_lock<std::mutex> lock(mutex_);
            taken_over_.wait(lock, [&] { return ending_ || index < wanted_ + ahead_; });
            if (ending_) return false;
        }
        work_(index);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_[index] = true;
        }
        task_done_.notify_all();
        return true;
    }

    const std::size_t count_;
    const std::size_t ahead_;
    const std::function<void(std::size_t)> work_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable task_done_;
    // The task the caller waits for or takes over next; notified when it
    // moves on.
    std::condition_variable taken_over_;
    std::size_t wanted_ = 0;
    bool ending_ = false;
    std::vector<char> done_;
    std::vector<std::thread> threads_;
};

// Runs the tasks given to it one after another, in the order given, on a
// thread of its own (on the caller's, at once, when that thread cannot
// start). After a task throws, the later ones are skipped.
class serial_stage {
  public:
    serial_stage() {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            // Tasks then run on the caller's thread.
        }
    }

    ~serial_stage() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        posted_.notify_all();
        thread_.join();
    }

    serial_stage(const serial_stage&) = delete;
    serial_stage& operator=(const serial_stage&) = delete;

    void post(std::function<void()> task) {
        if (!thread_.joinable()) {
            task();
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        posted_.notify_all();
    }

    // Returns once every task given has run; throws what one threw.
    void drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return tasks_.empty() && !busy_; });
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

  private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            posted_.wait(lock, [&] { return ending_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            busy_ = true;
            const bool skip = static_cast<bool>(failure_);
            lock.unlock();
            std::exception_ptr failure;
            try {
                if (!skip) task();
            } catch (...) {
                failure = std::current_exception();
            }
            // Whatever the task held goes before the stage counts as idle.
            task = nullptr;
            lock.lock();
            if (failure && !failure_) failure_ = failure;
            busy_ = false;
            if (tasks_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool ending_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

// Reads the parts, in ordered work: each part's reader starts from what the
// caller's state was before the workers started (the merge changes it while
// they read).
class part_schedule {
  public:
    part_schedule(std::vector<std::unique_ptr<part_reading>>& parts, const part_state& caller,
                  std::size_t workers, const instance_filing& filing)
        : start_{caller.origin_of_parts(), *caller.reader, caller.document},
          work_(
              parts.size(), workers,
              [this, &parts, &filing](std::size_t index) {
                  part_reading& part = *parts[index];
                  try {
                      read_part(part, start_, index == 0, filing);
                  } catch (...) {
                      // Setting up the part's reader failed; thrown again if the
                      // merge reaches the part.
                      part.failure = std::current_exception();
                  }
              },
              parts_read_ahead(workers)) {}

    void wait_until_read(std::size_t index) { work_.wait_until_done(index); }

  private:
    const part_start start_;
    ordered_work work_;
};

// Walks the parts in file order on the caller's thread. With a second
// stage, the two halves of filing run at once: the caller files each
// instance by name, and the stage, a part behind at most, files its
// GlobalId and says what was said before it and the progress marks, in
// file order. An instance whose name was filed before is filed whole by the
// stage (its message, and the GlobalId entry of the record it replaces,
// follow every GlobalId before it), and the caller waits for that before it
// files by name again.
class part_merge {
  public:
    part_merge(part_state& caller, const instance_filing& filing, part_schedule& schedule,
               bool two_stages)
        : caller_(caller),
          filing_(filing),
          schedule_(schedule),
          consumed_(caller.reader->source()) {
        if (two_stages && filing.file_identity && filing.file_global_id) stage_.emplace();
    }

    // Merges the parts from the first; returns once the data section is
    // read.
    void run(std::vector<std::unique_ptr<part_reading>>& parts) {
        std::size_t current = 0;
        for (;;) {
            schedule_.wait_until_read(current);
            part_reading& part = *parts[current];
            merge_read(part);
            if (part.failure) {
                in_order([this, &part] { say_until(part, part.log.log_messages().size()); });
                drain();
                file_type_lists(part);
                file_held_type_lists();
                std::rethrow_exception(part.failure);
            }
            const std::optional<std::uint64_t> stop = part.state->part_end_stop;
            if (!stop) {
                // Reading ended inside this part: the rest of the input is
                // no data, or not read after an error.
                finish(parts[current], true);
                drain();
                file_held_type_lists();
                return;
            }
            const std::size_t next = part_starting_at(parts, current, *stop);
            if (next < parts.size() && !part.state->notes.data_section_closed) {
                finish(parts[current], false);
                // The parts in between started inside something else.
                for (std::size_t i = current + 1; i < next; ++i) {
                    schedule_.wait_until_read(i);
                    parts[i].reset();
                }
                // Every reader that read before the part taken next is done,
                // and none reads there again.
                consumed_.passed(parts[next]->start);
                current = next;
                continue;
            }
            // No part starts where this one stopped: this part's reader
            // goes on, here, up to the next start it can take (once the
            // stage is through with what it said so far).
            drain();
            part.state->part_end = next_start_after(parts, current, *stop);
            part.state->part_end_stop.reset();
            read_on(part, filing_);
        }
    }

  private:
    // The instances of a part handed to the stage, and where messages were
    // said among them.
    struct handed_over {
        prepared_list instances;
        std::vector<std::pair<std::size_t, std::size_t>> messages_before;
    };

    // Runs `task` after everything handed to the stage, or at once.
    void in_order(std::function<void()> task) {
        if (stage_) {
            stage_->post(std::move(task));
        } else {
            task();
        }
    }

    void drain() {
        if (stage_) stage_->drain();
    }

    static std::size_t part_starting_at(const std::vector<std::unique_ptr<part_reading>>& parts,
                                        std::size_t current, std::uint64_t at) {
        const auto found = std::lower_bound(
            parts.begin() + static_cast<std::ptrdiff_t>(current) + 1, parts.end(), at,
            [](const std::unique_ptr<part_reading>& part, std::uint64_t offset) {
                return part->start < offset;
            });
        if (found == parts.end() || (*found)->start != at) return parts.size();
        return static_cast<std::size_t>(found - parts.begin());
    }

    static std::uint64_t next_start_after(const std::vector<std::unique_ptr<part_reading>>& parts,
                                          std::size_t current, std::uint64_t at) {
        for (std::size_t i = current + 1; i < parts.size(); ++i) {
            if (parts[i]->start > at) return parts[i]->start;
        }
        return std::numeric_limits<std::uint64_t>::max();
    }

    // Files the instances the part read so far, each after the messages
    // said before it, and lets them go.
    void merge_read(part_reading& part) {
        if (!stage_) {
            take_room(part);
            file_whole(part, part.instances, part.messages_before, 0);
        } else {
            // The stage may still file by name what a part before left it.
            if (std::exchange(stage_files_names_, false)) drain();
            take_room(part);
            auto held = std::make_shared<handed_over>();
            held->instances = std::move(part.instances);
            held->messages_before = std::move(part.messages_before);
            std::size_t filed = 0;
            while (filed < held->instances.size() &&
                   filing_.file_identity(held->instances[filed])) {
                ++filed;
            }
            stage_files_names_ = filed < held->instances.size();
            stage_->post([this, &part, held, filed] {
                file_whole(part, held->instances, held->messages_before, filed);
            });
        }
        prepared_list().swap(part.instances);
        part.messages_before.clear();
    }

    // Room for the part's instances in the tables filing by name fills,
    // once nothing else files by name.
    void take_room(const part_reading& part) {
        if (!filing_.make_room || part.instances.empty()) return;
        const std::uint64_t reach = part.state->part_end_stop.value_or(part.end);
        filing_.make_room(part.instances.size(), reach, caller_.reader->size());
    }

    // Files `instances`, each after the messages said before it: the first
    // `filed` were filed by name already, and get their GlobalIds.
    void file_whole(part_reading& part, prepared_list& instances,
                    const std::vector<std::pair<std::size_t, std::size_t>>& messages_before,
                    std::size_t filed) {
        auto mark = messages_before.begin();
        for (std::size_t i = 0; i < instances.size(); ++i) {
            if (mark != messages_before.end() && mark->first == i) {
                say_until(part, mark->second);
                ++mark;
            }
            if (filing_.look_ahead && i + look_ahead_distance < instances.size()) {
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
    }

    // Says the part's messages up to (not including) `end`, leaving out a
    // failed type look-up the scan open at the part's start said already.
    void say_until(part_reading& part, std::size_t end) {
        const std::vector<log_message>& messages = part.log.log_messages();
        std::size_t& said = part.messages_said;
        std::size_t& failure = part.failures_passed;
        for (; said < end; ++said) {
            const auto& failures = part.failed_lookups;
            if (failure < failures.size() && failures[failure].first == said) {
                const bool new_in_scan =
                    open_scan_failures_.insert(failures[failure].second).second;
                ++failure;
                if (!new_in_scan) continue;
            }
            say_again(*caller_.logger, messages[said]);
        }
    }

    // The part is merged: the caller takes over what its reader keeps, and
    // with the last part its outcome; the part goes once all it said is
    // said.
    void finish(std::unique_ptr<part_reading>& owned, bool last) {
        part_reading& part = *owned;
        file_type_lists(part);
        part_state& read = *part.state;
        std::vector<std::shared_ptr<instance_data>> typed_values = read.storage.steal_instances();
        for (auto& record : typed_values) caller_.storage.instances.push_back(std::move(record));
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
        std::shared_ptr<part_reading> held(std::move(owned));
        in_order([this, held] { say_until(*held, held->log.log_messages().size()); });
    }

    // Gathers the part's type list entries, handed over once the data
    // section is read (type_list_gathering.h).
    void file_type_lists(part_reading& part) {
        for (auto& [type, piece] : part.type_lists) held_type_lists_.add(*type, std::move(piece));
        part.type_lists.clear();
    }

    void file_held_type_lists() { held_type_lists_.file(filing_.file_type_list); }

    template <class T>
    static void append(std::vector<T>& to, std::vector<T>& from) {
        if (to.empty()) {
            to = std::move(from);
        } else {
            to.insert(to.end(), std::make_move_iterator(from.begin()),
                      std::make_move_iterator(from.end()));
        }
        std::vector<T>().swap(from);
    }

    part_state& caller_;
    const instance_filing& filing_;
    part_schedule& schedule_;
    consumed_input consumed_;
    // The type list entries of the parts merged, per type.
    type_list_gathering held_type_lists_;
    // The keyword texts whose failed look-up the scan still open has said.
    std::unordered_set<std::string> open_scan_failures_;
    // The stage has instances to file by name: the caller files none until
    // it is through.
    bool stage_files_names_ = false;
    // Last, so that it ends first: its tasks use the members above.
    std::optional<serial_stage> stage_;
};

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

    std::vector<std::unique_ptr<part_reading>> parts;
    parts.reserve(cuts.size() + 1);
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        auto part = std::make_unique<part_reading>();
        part->start = i == 0 ? begin : cuts[i - 1];
        part->end = i < cuts.size() ? cuts[i] : std::numeric_limits<std::uint64_t>::max();
        parts.push_back(std::move(part));
    }
    // With a few workers, one of them files GlobalIds beside the caller,
    // which then files only by name: filing is what keeps the others
    // waiting.
    const bool two_stages = lease.workers() >= 3;
    const std::size_t readers = two_stages ? lease.workers() - 1 : lease.workers();
    part_schedule schedule(parts, caller, std::min(readers, parts.size() - 1), filing);
    part_merge(caller, filing, schedule, two_stages).run(parts);
    return true;
}

namespace {

// More inverse records than a record of a usual model makes.
constexpr std::size_t inverses_per_record = 4;

// Below this many records resolving them on one thread is as quick.
constexpr std::size_t least_records_to_split = 50000;

// A place in the walk over the records resolution goes through: those of
// the id map in its order, then the typed values written inline.
class record_walk {
  public:
    explicit record_walk(const in_memory_file_storage& storage)
        : storage_(&storage), in_map_(storage.by_id.begin()) {}

    std::size_t position() const { return position_; }
    // Only entity instances of the id map file inverse records.
    bool in_id_map() const { return position_ < storage_->by_id.size(); }

    const std::shared_ptr<instance_data>& record() const {
        return in_id_map() ? in_map_.value()
                           : storage_->instances[position_ - storage_->by_id.size()];
    }

    void advance() {
        if (in_id_map()) ++in_map_;
        ++position_;
    }
    // Moves on to `position`, which is not behind the walk.
    void advance_to(std::size_t position) {
        while (position_ < position) advance();
    }

  private:
    const in_memory_file_storage* storage_;
    instance_id_map::const_iterator in_map_;
    std::size_t position_ = 0;
};

// One range of records resolved apart: what it said and the inverse
// records it made, and, when they are to be sorted, the runs they are
// put in by ranges of the referenced id.
struct resolution_range {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<record_walk> start;
    korvane::logger log;
    inverse_records_aside inverses;
    std::vector<inverse_group_run> runs;
    std::exception_ptr failure;
};

// Orders the range's inverse records by ranges of the referenced id, in
// place, on the thread that made them, so that the caller only copies them
// into their groups (each group is sorted whole later: the order within
// one does not matter).
void group_inverses(resolution_range& range) {
    inverse_records_aside& made = range.inverses;
    if (made.empty()) return;
    std::size_t lowest = inverse_group_count;
    std::size_t highest = 0;
    for (const inverse_record& record : made) {
        const std::size_t group = inverse_group_of(record.referenced_id);
        lowest = std::min(lowest, group);
        highest = std::max(highest, group);
    }
    const auto slot_of = [lowest](const inverse_record& record) {
        return inverse_group_of(record.referenced_id) - lowest;
    };
    std::vector<std::uint32_t> next(highest - lowest + 1, 0);
    for (const inverse_record& record : made) ++next[slot_of(record)];
    place_groups(next, lowest, range.runs);
    std::vector<std::uint32_t> ends(next.begin() + 1, next.end());
    ends.push_back(static_cast<std::uint32_t>(made.size()));
    // A record taken from a slot not yet in place is swapped into its own
    // group until the slot gets one that belongs there.
    for (std::size_t g = 0; g < next.size(); ++g) {
        while (next[g] < ends[g]) {
            inverse_record record = made[next[g]];
            for (std::size_t d = slot_of(record); d != g; d = slot_of(record)) {
                std::swap(record, made[next[d]++]);
            }
            made[next[g]++] = record;
        }
    }
}

}  // namespace

bool resolve_references_in_parts(in_memory_file_storage& storage, bool sort_inverses) {
    const load_split_override forced = current_load_split_override();
    const std::size_t wanted = forced.workers > 0 ? forced.workers : load_thread_limit() - 1;
    if (wanted == 0) return false;
    const std::size_t count = storage.by_id.size() + storage.instances.size();
    if (count == 0 || (!forced.every_instance && count < least_records_to_split)) return false;
    const worker_lease lease(wanted);
    if (lease.workers() == 0) return false;

    // The records are walked, not listed: a list of them would cost a
    // pointer per instance at about the peak of the load.
    const record_walk first(storage);
    const std::size_t range_count =
        forced.every_instance ? count : std::min(count, (lease.workers() + 1) * parts_per_thread);
    std::vector<std::unique_ptr<resolution_range>> ranges;
    ranges.reserve(range_count);
    record_walk boundary = first;
    for (std::size_t i = 0; i < range_count; ++i) {
        auto range = std::make_unique<resolution_range>();
        range->begin = count * i / range_count;
        range->end = count * (i + 1) / range_count;
        boundary.advance_to(range->begin);
        range->start = boundary;
        ranges.push_back(std::move(range));
    }
    const std::vector<std::uint32_t>& bypassed = storage.bypassed_ids;
    ordered_work work(range_count, std::min(lease.workers(), range_count - 1), [&](std::size_t i) {
        resolution_range& range = *ranges[i];
        try {
            range.log.output_format(korvane::logger::format::stored);
            range.log.verbosity(korvane::logger::severity::performance);
            // Only records of the range are looked at ahead: those of the
            // others are being changed meanwhile.
            // Room for the inverse records of a few references per record,
            // for the same reason as the instances of a part.
            range.inverses.reserve((range.end - range.begin) * inverses_per_record);
            record_walk at = *range.start;
            record_walk map_ahead = at;
            record_walk record_ahead = at;
            map_ahead.advance_to(std::min(range.begin + resolution_map_distance, range.end));
            record_ahead.advance_to(std::min(range.begin + resolution_record_distance, range.end));
            const auto ahead = [&](const record_walk& walk) -> const instance_data* {
                return walk.position() < range.end ? walk.record().get() : nullptr;
            };
            for (; at.position() < range.end; at.advance()) {
                prefetch_for_resolution(storage.by_id, ahead(map_ahead), ahead(record_ahead));
                resolve_instance_references_aside(storage, at.record(), bypassed, at.in_id_map(),
                                                  range.log, range.inverses);
                if (map_ahead.position() < range.end) map_ahead.advance();
                if (record_ahead.position() < range.end) record_ahead.advance();
            }
            if (sort_inverses) group_inverses(range);
        } catch (...) {
            range.failure = std::current_exception();
        }
    });
    // Each range is taken over, and let go, as soon as it is done: the
    // inverse records are never held twice over.
    inverse_record_groups groups;
    for (std::size_t i = 0; i < range_count; ++i) {
        work.wait_until_done(i);
        resolution_range& range = *ranges[i];
        for (const log_message& message : range.log.log_messages()) {
            say_again(storage.logger, message);
        }
        if (range.failure) std::rethrow_exception(range.failure);
        if (sort_inverses) {
            for (const inverse_group_run& run : range.runs) {
                groups.append(run.group, range.inverses.data() + run.begin,
                              range.inverses.data() + run.end);
            }
        } else {
            storage.inverses.append(range.inverses.data(),
                                    range.inverses.data() + range.inverses.size());
        }
        ranges[i].reset();
    }
    // Each group sorts on its own, on the workers: the index is finished.
    // Resolution filed only records a full read keeps: none is dropped.
    if (sort_inverses) {
        std::size_t dropped = 0;
        storage.inverses.assign_sorted(groups.take_sorted(lease, inverse_record_drop{}, dropped));
    }
    return true;
}

}  // namespace korvane::impl
