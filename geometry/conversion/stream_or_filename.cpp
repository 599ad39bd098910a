#include "korvane/geometry/conversion/stream_or_filename.h"

#include <stdexcept>
#include <utility>

stream_or_filename::stream_or_filename(const std::string& filename)
    : file_stream_(std::make_shared<std::ofstream>(filename, std::ios::out | std::ios::trunc)),
      filename_(filename),
      stream(file_stream_.get()) {}

stream_or_filename::stream_or_filename()
    : memory_stream_(std::make_shared<std::ostringstream>()), stream(memory_stream_.get()) {}

// The defaulted move would leave the source pointing at a stream it no longer
// shares, to be used after the new owner closed it.
stream_or_filename::stream_or_filename(stream_or_filename&& other) noexcept
    : file_stream_(std::move(other.file_stream_)),
      memory_stream_(std::move(other.memory_stream_)),
      filename_(std::exchange(other.filename_, std::nullopt)),
      stream(std::exchange(other.stream, nullptr)) {}

stream_or_filename::~stream_or_filename() = default;

std::string stream_or_filename::get_value() const {
    if (!memory_stream_) throw std::logic_error("stream_or_filename has no memory stream");
    return memory_stream_->str();
}

std::optional<std::string> stream_or_filename::filename() const { return filename_; }

bool stream_or_filename::is_ready() const {
    if (file_stream_) return file_stream_->is_open();
    return memory_stream_ != nullptr;
}
