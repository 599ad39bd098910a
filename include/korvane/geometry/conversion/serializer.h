#pragma once

// The base of every serializer plugin: document serializers, which write a
// whole document, and geometry serializers, which write elements.

#include <string>

#include "korvane/geometry/export.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

// A serializer reports to one logger, never null (the root logger unless
// another is given); the logger must outlive it.
//
// The order of the virtual operations is part of the plugin interface. The
// library itself calls none of them: hosts drive serializers through them.
//
// Thread safety: a serializer is used by one thread at a time.
class KORVANE_GEOMETRY_API serializer {
  public:
    explicit serializer(korvane::logger& log = korvane::logger::root());
    serializer(const serializer&) = default;
    serializer& operator=(const serializer&) = default;
    virtual ~serializer();

    // Whether the output is open and can be written.
    virtual bool ready() = 0;
    // Whether output is written as it comes rather than at `finalize`.
    virtual bool is_streaming() const;
    // Writes what precedes the content.
    virtual void write_header() = 0;
    // Completes the output; nothing is written after it.
    virtual void finalize() = 0;
    // The length unit of the output: its name and its length in metres.
    virtual void set_length_unit(const std::string& name, double metres) = 0;

    korvane::logger& logger() const { return *logger_; }

  private:
    korvane::logger* logger_;
};

}  // namespace korvane::geom
