#pragma once

// Reading the data section of an input held whole in memory (a file read at
// once, a memory block) in parts on several threads, with the outcome of
// reading it on one.
//
// The section is cut at candidate instance starts (data_section_split.h);
// each part is read by a streamer of its own over the same bytes, which
// keeps what it reads (instances, typed values, bypassed ids, references)
// and says (messages, kept in a logger of its own) until its first instance
// name at or after its part's end (part_reading.h). The parts are read on
// the ordered pipeline (ordered_pipeline.h) by the caller's thread and the
// workers, and merged in file order (part_merge.h) by whichever of them is
// free: each instance goes to the caller's filing function, each message to the caller's logger in
// the order one reader would have said it, the progress marks "\r#<id>" as one reader makes them.
// A part counts only where the reader before it really stopped, at that
// part's start, between instances and still inside the data section; a part
// that starts elsewhere (a cut inside a string literal, a comment or a
// skipped list) is dropped, and the reader before it goes on, in the
// merge, up to the next part start it can take. After an error
// that stops reading, the later parts are dropped with all they read and
// said. A failed type look-up is said once per scan of one reader: a part
// drops what the scan open at its start said already.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "korvane/parse/file_reader.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "plugin/internal_export.h"

namespace korvane {
class entity;
class instance_data;
}  // namespace korvane

namespace korvane::impl {

template <class Reader>
class streamer_state;

using whole_input_reader = file_reader<full_buffer_impl>;

// What the loader does with each entity instance read: `prepare`, on the
// thread that read it (it must be safe for distinct records on several
// threads at once), makes it ready for filing; `file`, on the caller's
// thread and in file order, files it. The type list entries (handles) are
// gathered per part and entity where the instances are read and handed to
// `file_type_list` a part at a time, in file order.
struct instance_filing {
    using prepared_instance = in_memory_file_storage::prepared_instance;
    std::function<prepared_instance(std::uint32_t name, const entity& type,
                                    std::shared_ptr<instance_data>&&)>
        prepare;
    std::function<void(prepared_instance&&)> file;
    // `file` in two halves that may run on two threads at once, each in
    // file order (may be empty: `file` then files each instance whole).
    // `file_identity` files the instance by name, or returns false,
    // changing nothing, when the name was filed before; `file` must then
    // file that instance, after `file_global_id` has filed the GlobalIds of
    // every instance before it. `file_global_id` files the GlobalId.
    std::function<bool(prepared_instance&)> file_identity;
    std::function<void(prepared_instance&)> file_global_id;
    std::function<void(const entity&, in_memory_file_storage::type_list_part&&)> file_type_list;
    // Told of an instance some places before it is filed (may be empty):
    // filing then finds in the caches what the inserts touch.
    std::function<void(const prepared_instance&)> look_ahead;
    // Told before `adding` instances read up to `reach` bytes into the input
    // of `size` are filed (may be empty): filing can take room ahead.
    std::function<void(std::size_t adding, std::uint64_t reach, std::uint64_t size)> make_room;
    // The same for the GlobalIds of `adding` instances, told on the thread
    // that files GlobalIds, before it files them (may be empty).
    std::function<void(std::size_t adding, std::uint64_t reach, std::uint64_t size)>
        make_global_id_room;
};

// Reads the data section `caller` (which has read the header and bound the
// schema) reads next, in parts, when the input is large enough and the
// process's budget lends workers (or a test forces a split). On return
// `caller` holds what reading the whole section itself would have left:
// status, notes, typed values, bypassed ids, references. False, having read
// nothing, when the section is to be read on one thread. What a part's
// reader throws leaves here once the parts before it are merged.
KORVANE_INTERNAL_API bool read_data_section_in_parts(streamer_state<whole_input_reader>& caller,
                                                     const instance_filing& filing);

}  // namespace korvane::impl
