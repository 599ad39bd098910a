#pragma once

// parse/document/reader: the ISO 10303-21 reader, one sub-folder per part
// of it, each opened by a paragraph in its main header:
//   sources/   byte sources (whole file, paged file, pushed pages) and the
//              inputs they open or fill (input_file.h)
//   lexer/     the lexer: token, string-literal and statement scans
//              (token_scan.h)
//   streamer/  the instance streamer, its header parser and the instance
//              scan visitor (instance_streamer_state.h)
//   values/    the attribute and aggregate builders that turn a parameter
//              list into an attribute array (attribute_builder.h)
//   parts/     splitting a data section, the load worker budget and the
//              ordered pipeline that reads parts in parallel and files them
//              in order (ordered_pipeline.h)
//   lazy/      lazy indexing and materialisation (lazy_index.h)
// Here: the loader, which is where the document hands an input over,
// reference resolution, the type lists and room a load gathers, and the
// storage's reading members (in_memory_loading.cpp). The reader fills an
// in-memory storage (parse/document/storage), so it may include the
// storage; the storage's reading members (reading one parameter list,
// resolving references, lazy indexing and materialising, the reader's list
// buffers) are defined here, in one unit. It includes nothing of the
// document itself, the writer or the database: what it needs of its
// document goes through streamer/document_access.h.

// Loading one ISO 10303-21 input into an in-memory storage.
//
// The loader has the instance streamer read the header section and find the
// schema, files every data-section instance in the storage's id map,
// GlobalId index and type lists, then turns every reference by instance
// name into a handle (reference_resolution.h). The outcome is the storage's
// load_status (file_open_status values): 1 empty input, 2 or 3 no schema,
// 0 read to the end, 4 reading stopped at an error. Progress goes to the
// logger's status stream: "Scanning file...", the streamer's "\r#<id>"
// every 1000 instances, "\rDone scanning file   ", "Done resolving
// references".
//
// Once the data section is read, the loader releases the bytes of a
// whole-file or pushed source (the reader then has no input left), so that
// the input and the finished model are never held at once.
//
// An input held whole (a file read at once, a memory block) may have its
// data section read in parts on worker threads that end before the load
// returns (parts/data_section_parts.h), with the outcome of reading it on the
// caller's thread alone: the same instances, order, messages and progress.
//
// A schema without "IfcRoot", a failing byte source and errors the streamer
// does not catch itself leave as exceptions. One load at a time per
// storage.

#include <set>
#include <string>

#include "korvane/parse/file_reader.h"
#include "plugin/internal_export.h"

namespace korvane {
class file;
class logger;
class schema_definition;
}  // namespace korvane

namespace korvane::impl {

class in_memory_file_storage;

// What a load reads for: the document whose records it makes, the logger
// its messages go to, and the entities whose instances (with those of their
// subtypes) it skips. The storage is filled; it is not asked for these.
struct load_request {
    korvane::file* document;
    korvane::logger& log;
    const std::set<std::string>& bypassed_types;
};

// Reads the input of `reader` from its position into `storage`. `schema` is
// set (null when none is found), `max_id` raised to the largest instance
// name read. A whole buffer the reader holds is the loader's own (a file
// read whole, a copy of a memory block): its pages go back to the system as
// reading passes them, and it is emptied once every instance is read.
template <class Reader>
void read_from_reader(in_memory_file_storage& storage, Reader& reader, const load_request& request,
                      const schema_definition*& schema, unsigned& max_id);

extern template KORVANE_INTERNAL_API void read_from_reader(in_memory_file_storage&,
                                                           file_reader<full_buffer_impl>&,
                                                           const load_request&,
                                                           const schema_definition*&, unsigned&);
extern template KORVANE_INTERNAL_API void read_from_reader(in_memory_file_storage&,
                                                           file_reader<paged_file_impl>&,
                                                           const load_request&,
                                                           const schema_definition*&, unsigned&);
extern template KORVANE_INTERNAL_API void read_from_reader(in_memory_file_storage&,
                                                           file_reader<pushed_sequential_impl>&,
                                                           const load_request&,
                                                           const schema_definition*&, unsigned&);

}  // namespace korvane::impl
