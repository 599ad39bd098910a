#pragma once

// The merge of a data section read in parts (see data_section_parts.h):
// the ordered stages of the full load's pipeline, which file the parts in
// file order into the caller's state and the caller's filing.
//
// A part counts only where the reader before it really stopped (the
// merge's expected start); any other part is dropped. One stage, or two
// when filing is split in halves: the first files each instance of a part
// by name and takes over what the part's reader keeps; the second, a part
// behind, files the GlobalIds and says what was said before each instance
// and the progress marks. A part with a name filed before, one whose reader
// has to go on past the next part's start (no part starts where it
// stopped), and one that failed are filed alone: the second stage then
// files the rest of it whole (goes on reading it, here) once every part
// before is through.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "parse/document/reader/parts/ordered_pipeline.h"
#include "parse/document/reader/parts/part_reading.h"
#include "parse/document/reader/parts/type_list_gathering.h"
#include "parse/document/reader/sources/consumed_input.h"

namespace korvane::impl {

class part_merge {
  public:
    using parts_list = std::vector<std::unique_ptr<part_reading>>;

    // A part's list of prepared instances goes back to `reuse` once filed.
    part_merge(part_state& caller, const instance_filing& filing, parts_list& parts,
               part_reuse& reuse, bool two_stages);

    bool two_stages() const noexcept { return two_stages_; }

    // The first stage, on the parts in file order.
    ordered_pipeline::step file_by_name(std::size_t index);
    // The second stage (two_stages only), on the parts in file order.
    ordered_pipeline::step file_rest(std::size_t index);

    // Hands the type list entries gathered over to the caller's filing:
    // once the data section is read, or before a failure leaves.
    void file_held_type_lists();

  private:
    // What the first stage left the second of a part.
    struct first_stage_result {
        // Instances the first stage filed by name.
        std::size_t filed = 0;
        // The part's reader is through (ended, or stopped at a part start);
        // else it goes on in the second stage.
        bool finished = false;
    };

    ordered_pipeline::step file_all(part_reading& part);
    ordered_pipeline::step read_on_and_file(part_reading& part);
    ordered_pipeline::step fail(part_reading& part);
    // Finishes the part when its reader is through: ended (`last`) or
    // stopped where a later part starts, which is expected next. False when
    // it must go on reading.
    bool finish_if_read_through(part_reading& part, bool& last);

    std::size_t part_starting_at(std::uint64_t at) const;
    std::uint64_t next_start_after(std::uint64_t at) const;

    void take_room(const part_reading& part);
    void take_global_id_room(const part_reading& part);
    void file_whole(part_reading& part, std::size_t filed);
    void say_until(part_reading& part, std::size_t end);
    void say_all(part_reading& part);
    void finish(part_reading& part, bool last);
    void file_type_lists(part_reading& part);

    part_state& caller_;
    const instance_filing& filing_;
    parts_list& parts_;
    part_reuse& reuse_;
    const bool two_stages_;
    consumed_input consumed_;
    // Each part's start, kept apart from the parts, which go once filed.
    std::vector<std::uint64_t> starts_;
    // Where the next part must start to be read on from the one before.
    std::uint64_t expected_;
    bool ended_ = false;
    std::vector<first_stage_result> first_stage_results_;
    // The type list entries of the parts merged, per type.
    type_list_gathering held_type_lists_;
    // The keyword texts whose failed look-up the scan still open has said.
    std::unordered_set<std::string> open_scan_failures_;
};

}  // namespace korvane::impl
