// Writing a document as an ISO 10303-21 file (see operator<< in
// korvane/parse/file.h).
//
// The records are taken from the document's instance view once, with their
// ids, and ordered by id, so the order never depends on the storage's hash
// order (an in-memory id map mostly yields them in order already, and then
// nothing is sorted). Each entity instance is one line in the exchange
// form; instances of defined types appear only inline where they are
// referred to. The lines are formatted into one buffer that goes to the
// stream in blocks of block_size bytes that end where the stream's position
// is a multiple of block_size; the stream is flushed once, at the end.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/spf_header.h"
#include "parse/document/file_state.h"
#include "parse/document/writer/value_text.h"
#include "parse/model/variant_array_impl.h"

namespace korvane {

namespace {

// What the buffer collects before it is handed to the stream.
constexpr std::size_t block_size = std::size_t{1} << 16;

// Hands the text to a stream in blocks that end at multiples of block_size
// in the stream's position. A file stream passes a large block straight to
// the kernel, which copies whole pages of a write that starts and ends on
// page boundaries at a good deal less cost than those of one that does not
// (over a quarter less for a whole file).
class block_sender {
  public:
    block_sender(std::ostream& out, impl::text_buffer& text) : out_(out), text_(text) {
        // A stream that cannot tell its position is taken to be at 0.
        const std::streamoff position = out.tellp();
        const std::size_t offset =
            position > 0 ? static_cast<std::size_t>(position) % block_size : 0;
        next_end_ = block_size - offset;
    }

    // Hands over the longest front of the text that ends on a block
    // boundary, if there is one.
    void send_blocks() {
        if (text_.size() < next_end_) return;
        const std::size_t n = next_end_ + (text_.size() - next_end_) / block_size * block_size;
        out_.write(text_.data(), static_cast<std::streamsize>(n));
        text_.erase_front(n);
        next_end_ = block_size;
    }

    // Hands over all of the text: at the end, or when writing fails.
    void send_all() {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

  private:
    std::ostream& out_;
    impl::text_buffer& text_;
    // The size of the text whose end lies on the next block boundary.
    std::size_t next_end_ = block_size;
};

// The records to write, in id order: the owners of their records, as the
// storage lists them (instance_storage::entity_records_by_id). A record
// stays alive while the document is written: its storage owns it (or the
// list holds it), and writing adds or removes no entity instance
// (materialising a lazily indexed record only adds its inline values).
using record_owner = const std::shared_ptr<instance_data>*;

impl::entity_records records_by_id(const file& document) {
    impl::entity_records records;
    const impl::file_state& state = impl::file_internals::state(document);
    if (state.has_storage()) state.storage->entity_records_by_id(records);
    return records;
}

// Writing an instance reads its record, its attribute block, the heap
// objects of its strings and lists, and the id of every record it refers
// to; these lie anywhere in memory, and each read that misses the cache
// waits for memory. The writer asks for them ahead of the record being
// written, one level of that structure per stage, each stage some records
// after the one before: a stage reads only what an earlier stage asked for
// long enough ago to have come, so the look-ahead itself never waits for
// memory, and the waits overlap with the writing of the records between.
// A wrong guess costs nothing but the hint.
//
// How many records ahead each stage works: the record itself; its
// attribute block; what the slots point to (records referred to, string and
// list objects); the records lists refer to. What string and list objects
// hold (characters, elements) is not asked for: a load makes it in file
// order, as it makes the records, so it mostly lies in the order it is
// written in, where the processor's own prefetching finds it; asking for it
// cost more time than it saved, though the last stage then reads the
// elements of lists of references without their having been asked for.
constexpr std::size_t record_distance = 30;
constexpr std::size_t block_distance = 24;
constexpr std::size_t slots_distance = 17;
constexpr std::size_t listed_distance = 4;

// Asks for the cache line of `address`. The empty statement that takes the
// address keeps the compiler from dropping a look-ahead loop whose only
// effect is the hint (it counts a hint as no effect at all).
void hint(const void* address) {
    __builtin_prefetch(address);
#if defined(__GNUC__)
    asm volatile("" : : "r"(address));
#endif
}

const void* referred_address(const express::base& handle) {
    // The handle's pointer to its record, the first member of the standard
    // library's weak pointer; read for a hint only.
    const void* address = nullptr;
    static_assert(sizeof(std::weak_ptr<instance_data>) >= sizeof address, "");
    std::memcpy(&address, static_cast<const void*>(&handle.data_weak()), sizeof address);
    return address;
}

// The bytes of a record (its document, declaration, ids and attribute
// array, 32 bytes) that writing it reads.
void prefetch_record(const void* record) {
    if (record == nullptr) return;
    const char* address = static_cast<const char*>(record);
    hint(address);
    hint(address + 31);
}

// The bytes of a record referred to that writing the reference reads: just
// before the record, when it was made with its counts in one block, the
// count that tells whether it is still there, then the record's declaration
// and id (its last byte 23 bytes on). One line, or two where they cross a
// line: each line more waits for memory, and a reference is mostly a record
// far from the ones around it.
void prefetch_referred_record(const void* record) {
    if (record == nullptr) return;
    const char* address = static_cast<const char*>(record);
    hint(address - 8);
    hint(address + 23);
}

// At most this many lines of one block, and records of one list, are asked
// for at once: a long block or list would only push what is asked for out of
// the cache before it is written.
constexpr std::size_t most_lines = 4;
constexpr std::size_t most_listed_records = 16;

void prefetch_bytes(const void* first, std::size_t bytes) {
    const char* address = static_cast<const char*>(first);
    const std::size_t end = std::min(bytes, most_lines * 64);
    for (std::size_t offset = 0; offset < end; offset += 64) hint(address + offset);
}

// The heap object a slot owns (a string or a list), not read.
const void* slot_object(const attribute_array& values, std::size_t i) {
    const void* pointer = nullptr;
    const unsigned char* slot = values.block() + attribute_array::header_size(values.size()) +
                                attribute_array::slot_size * i;
    std::memcpy(&pointer, slot, sizeof pointer);
    return pointer;
}

// The attribute array of a record, or null.
const attribute_array* values_of(const instance_data* record) {
    if (record == nullptr) return nullptr;
    const attribute_array* values = record->attributes();
    if (values == nullptr || values->block() == nullptr) return nullptr;
    return values;
}

// Stage two: the first lines of the attribute block of a record (its size,
// in the block, is not read yet).
void prefetch_block(const attribute_array* values) {
    if (values == nullptr) return;
    const char* block = reinterpret_cast<const char*>(values->block());
    hint(block);
    hint(block + 64);
}

// What the stages after the second need of a record: its attribute array,
// and which of its first 64 slots hold lists of references, found by the
// third stage's walk over the tags, so that the last stage visits those
// slots alone.
struct slots_ahead {
    const attribute_array* values = nullptr;
    std::uint64_t listed = 0;
};

constexpr std::size_t marked_slots = 64;

// Calls `visit` with the index of each bit set in `slots`, lowest first.
template <typename Visit>
void for_each_slot(std::uint64_t slots, Visit&& visit) {
    while (slots != 0) {
        visit(static_cast<std::size_t>(__builtin_ctzll(slots)));
        slots &= slots - 1;
    }
}

// Stage three: the rest of a long block, then what the slots point to, the
// records referred to and the heap objects of strings and lists.
void prefetch_slot_targets(slots_ahead& record) {
    record.listed = 0;
    const attribute_array* values = record.values;
    if (values == nullptr) return;
    const std::size_t n = values->size();
    const std::size_t bytes = attribute_array::block_size(n);
    if (bytes > 128) prefetch_bytes(values->block() + 128, bytes - 128);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t bit = i < marked_slots ? std::uint64_t{1} << i : 0;
        switch (values->tag(i)) {
            case argument_entity_instance:
                prefetch_referred_record(referred_address(values->ref<express::base>(i)));
                break;
            case argument_aggregate_of_entity_instance:
                record.listed |= bit;
                hint(slot_object(*values, i));
                break;
            case argument_string:
            case argument_aggregate_of_double:
                hint(slot_object(*values, i));
                break;
            default:
                break;
        }
    }
}

// Stage four: the records lists refer to.
void prefetch_listed_records(const slots_ahead& record) {
    const attribute_array* values = record.values;
    if (values == nullptr) return;
    for_each_slot(record.listed, [&](std::size_t i) {
        if (values->tag(i) != argument_aggregate_of_entity_instance) return;
        const auto& list = values->ref<std::vector<express::base>>(i);
        const std::size_t listed = std::min(list.size(), most_listed_records);
        for (std::size_t k = 0; k < listed; ++k) {
            prefetch_referred_record(referred_address(list[k]));
        }
    });
}

// The look-ahead over the records to write: before the record at position
// `i` is written, before(i) runs each stage for the record its distance
// ahead. What stage two and three find of a record is kept for the later
// stages, by position modulo their count.
class look_ahead {
  public:
    explicit look_ahead(const std::vector<record_owner>& records) : records_(records) {
        for (std::size_t i = 0; i < block_distance; ++i) {
            ahead_[i % kept].values = values_of(record(i));
        }
        for (std::size_t i = 0; i < slots_distance; ++i) prefetch_slot_targets(ahead_[i % kept]);
    }

    void before(std::size_t i) {
        prefetch_record(record(i + record_distance));
        slots_ahead& blocked = ahead_[(i + block_distance) % kept];
        blocked.values = values_of(record(i + block_distance));
        prefetch_block(blocked.values);
        prefetch_slot_targets(ahead_[(i + slots_distance) % kept]);
        prefetch_listed_records(ahead_[(i + listed_distance) % kept]);
    }

  private:
    static constexpr std::size_t kept = 32;
    static_assert(kept > block_distance, "a record is kept until its last stage ran");

    const instance_data* record(std::size_t i) const {
        return i < records_.size() ? records_[i]->get() : nullptr;
    }

    const std::vector<record_owner>& records_;
    std::array<slots_ahead, kept> ahead_{};
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const file& document) {
    document.header().write(out);
    impl::use_classic_locale(out);
    korvane::logger& log = document.logger();

    impl::text_buffer text(block_size + block_size / 4);
    std::vector<double> non_finite;
    std::vector<impl::spf_value_writer::unresolved_reference_written> unresolved;
    impl::declaration_cache declarations;
    impl::spf_value_writer writer(text, true);
    writer.collect_non_finite(&non_finite);
    writer.collect_unresolved(&unresolved);
    writer.use_cache(&declarations);
    writer.write_whole_document();

    block_sender sender(out, text);
    try {
        const impl::entity_records records = records_by_id(document);
        look_ahead ahead(records.in_order);
        const std::size_t count = records.in_order.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::shared_ptr<instance_data>& owner = *records.in_order[i];
            ahead.before(i);
            if (owner == nullptr) {
                throw std::runtime_error("Trying to access deleted instance reference");
            }
            const instance_data& record = *owner;
            if (declarations.facts(record.declaration()).type == nullptr) continue;
            writer.instance(record);
            text += ";\n";
            if (!non_finite.empty() || !unresolved.empty()) {
                const express::base handle = impl::record_handle(owner);
                // A real that is not finite is written as "+inf", "-inf",
                // "+nan" or "-nan", which reads back as the same value but is
                // no standard number: the writer says so once per value.
                for (const double value : non_finite) {
                    log.warning("Non-finite real written as " + impl::format_real(value), handle);
                }
                // A load that stopped leaves references unresolved; what they
                // named is lost in the text, and said so once per reference.
                for (const auto& reference : unresolved) {
                    log.warning("Unresolved reference #" + std::to_string(reference.name) +
                                    " written as $ at attribute index " +
                                    std::to_string(reference.attribute_index),
                                handle);
                }
                non_finite.clear();
                unresolved.clear();
            }
            sender.send_blocks();
        }
    } catch (...) {
        // The text made before the failure still reaches the stream.
        sender.send_all();
        throw;
    }
    text += "ENDSEC;\nEND-ISO-10303-21;\n";
    sender.send_all();
    out.flush();
    return out;
}

}  // namespace korvane
