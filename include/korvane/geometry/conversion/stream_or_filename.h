#pragma once

// The output of a serializer: text written either to a file or to a string
// in memory.

#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "korvane/geometry/export.h"

// An output text stream that is a file (constructed from a file name) or a
// string in memory (default constructed). Serializers write through
// `stream`, which points to whichever of the two exists.
//
// A file that cannot be opened is not an error here: the object is made, its
// stream is in the failed state and `is_ready` is false.
//
// Ownership: copies share the stream; the file is closed when the last copy
// goes. A moved-from object holds no stream (`stream` null, `is_ready`
// false, no file name, no memory text).
// Thread safety: one thread at a time, copies included.
class KORVANE_GEOMETRY_API stream_or_filename {
    // The member order is part of the plugin interface: the file stream, the
    // memory stream, the file name, the active stream.
    std::shared_ptr<std::ofstream> file_stream_;
    std::shared_ptr<std::ostringstream> memory_stream_;
    std::optional<std::string> filename_;

  public:
    // The active stream: the file or the memory stream.
    std::ostream* stream = nullptr;

    // The file form: opens `filename` (UTF-8, passed to the file system as
    // it is) for writing text, truncating an existing file.
    explicit stream_or_filename(const std::string& filename);
    // The memory form: an empty string stream.
    stream_or_filename();
    stream_or_filename(const stream_or_filename&) = default;
    stream_or_filename(stream_or_filename&& other) noexcept;
    ~stream_or_filename();

    // The text written so far. Only the memory form has any: in the file form
    // it throws std::logic_error "stream_or_filename has no memory stream".
    std::string get_value() const;
    // The file name as given in the file form; nothing in the memory form.
    std::optional<std::string> filename() const;
    // In the file form whether the file is open; always true in the memory
    // form.
    bool is_ready() const;
};
