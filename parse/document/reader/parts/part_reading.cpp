// Reading one part of a data section apart (see part_reading.h).

#include "parse/document/reader/parts/part_reading.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "parse/document/reader/parts/room_ahead.h"

namespace korvane::impl {

namespace {

// Fewer bytes than an instance of a usual model takes: what room for the
// instances of a part is made by.
constexpr std::uint64_t least_instance_bytes = 32;

// A list that holds nothing, with room for at least `count` instances: one
// a part filed before when it has that room. Room is rounded up to a power
// of two, so that parts of about the same size take each other's lists;
// room never written costs address space only.
prepared_list list_with_room(part_leftovers<prepared_list>& lists, std::size_t count) {
    prepared_list list = lists.take();
    list.clear();
    if (list.capacity() < count) {
        std::size_t room = 1;
        while (room < count) room *= 2;
        prepared_list().swap(list);
        list.reserve(room);
    }
    return list;
}

// The part's reader makes its records in arenas a part read before left,
// and leaves them for the next part, whatever reading did.
class borrowed_arenas {
  public:
    borrowed_arenas(in_memory_file_storage& storage, part_reuse& reuse)
        : storage_(storage), reuse_(reuse), held_(reuse.arenas.take()) {
        if (held_ == nullptr) held_ = std::make_unique<part_arenas>();
        swap();
    }
    borrowed_arenas(const borrowed_arenas&) = delete;
    borrowed_arenas& operator=(const borrowed_arenas&) = delete;
    ~borrowed_arenas() {
        swap();
        try {
            reuse_.arenas.give(std::move(held_), reuse_.wanted());
        } catch (...) {
            // Not kept: the arenas go here, and a later part starts its own.
        }
    }

  private:
    void swap() noexcept { storage_.swap_chunks(held_->records, held_->attributes); }

    in_memory_file_storage& storage_;
    part_reuse& reuse_;
    std::unique_ptr<part_arenas> held_;
};

}  // namespace

void read_on(part_reading& part, const instance_filing& filing) noexcept {
    try {
        // Where the part's type pieces project their room from: past it (a
        // part reads on to the next statement's end) nothing is projected.
        const std::uint64_t end = std::min(part.end, part.state->reader->size());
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
            // A piece about to grow takes the room the rest of the part is
            // likely to need, as the one-thread load's lists do with the
            // whole input.
            type_list_piece& piece = part.type_lists[type];
            const std::uint64_t at = part.state->reader->position();
            if (at < end) make_room(piece.handles, 1, at - part.start, end - part.start);
            piece.add(record_handle(record), static_cast<std::uint32_t>(name));
            part.instances.push_back(
                filing.prepare(static_cast<std::uint32_t>(name), *type, std::move(record)));
        }
    } catch (...) {
        // Thrown again when the merge reaches this point, and only if the
        // part counts.
        part.failure = std::current_exception();
    }
}

void read_part(part_reading& part, const part_start& from, bool first,
               const instance_filing& filing) noexcept {
    from.reuse->starting();
    try {
        part.log.output_format(korvane::logger::format::stored);
        part.log.verbosity(korvane::logger::severity::performance);
        auto reader = std::make_unique<whole_input_reader>(from.reader);
        whole_input_reader* in_use = reader.get();
        part.state =
            std::make_unique<part_state>(in_use, std::move(reader), from.document, part.log);
        part.state->types.note_failures(&part.failed_lookups);
        part.state->begin_part(from.origin, part.start, part.end, first);
        // Room for as many instances as the part may fairly hold, so that
        // the list is not grown by copying into ever new pages.
        const std::uint64_t end = std::min(part.end, from.reader.size());
        if (end > part.start) {
            part.instances =
                list_with_room(from.reuse->lists,
                               static_cast<std::size_t>((end - part.start) / least_instance_bytes));
        }
    } catch (...) {
        // Setting up the part's reader failed; thrown again if the merge
        // reaches the part.
        part.failure = std::current_exception();
        return;
    }
    std::optional<borrowed_arenas> arenas;
    try {
        arenas.emplace(part.state->storage, *from.reuse);
    } catch (...) {
        part.failure = std::current_exception();
        return;
    }
    read_on(part, filing);
}

}  // namespace korvane::impl
