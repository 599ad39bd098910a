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
// free: each instance goes to the caller's filing (instance_filing.h), each message to the caller's
// logger in the order one reader would have said it, the progress marks "\r#<id>" as one reader
// makes them. A part counts only where the reader before it really stopped, at that part's start,
// between instances and still inside the data section; a part that starts elsewhere (a cut inside a
// string literal, a comment or a skipped list) is dropped, and the reader before it goes on, in the
// merge, up to the next part start it can take. After an error
// that stops reading, the later parts are dropped with all they read and
// said. A failed type look-up is said once per scan of one reader: a part
// drops what the scan open at its start said already.

#include "korvane/parse/file_reader.h"
#include "parse/document/reader/parts/instance_filing.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

template <class Reader>
class streamer_state;

using whole_input_reader = file_reader<full_buffer_impl>;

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
