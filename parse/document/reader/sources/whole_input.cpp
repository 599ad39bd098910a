#include "parse/document/reader/sources/whole_input.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "parse/document/reader/sources/input_file.h"
#include "parse/document/reader/workers/load_threads.h"
#include "parse/model/mapped_allocator.h"

namespace korvane::impl {

namespace {

// Below this a range is not worth a thread.
constexpr std::size_t smallest_range = std::size_t{8} << 20;
// Beyond four, copies into fresh memory contend in the kernel's page
// allocator and the whole fill gets slower again.
constexpr std::size_t most_ranges = 4;
// A split forced by a test cuts small inputs too, at odd offsets, into at
// most this many ranges.
constexpr std::size_t forced_range = 61;
constexpr std::size_t most_forced_ranges = 64;

// Calls fill(offset, count) on ranges that cover [0, size) once each, on
// the caller's thread and the workers the budget can spare.
void fill_in_ranges(std::size_t size, bool on_workers,
                    const std::function<void(std::size_t, std::size_t)>& fill) {
    if (!on_workers) {
        fill(0, size);
        return;
    }
    const load_split_override forced = current_load_split_override();
    const bool split_forced = forced.every_instance || forced.workers != 0;
    const std::size_t wanted = split_forced ? std::min(size / forced_range, most_forced_ranges)
                                            : std::min(size / smallest_range, most_ranges);
    if (wanted <= 1) {
        fill(0, size);
        return;
    }
    const worker_lease lease(wanted - 1);
    const std::size_t ranges = split_forced ? wanted : std::min(wanted, lease.workers() + 1);
    if (ranges <= 1) {
        fill(0, size);
        return;
    }
    std::size_t step = (size + ranges - 1) / ranges;
    // Ranges are whole pages long, so that two threads share at most the
    // page at each boundary.
    const std::size_t page = system_page_size();
    if (!split_forced) step = (step + page - 1) / page * page;
    run_parts(ranges, lease, [&](std::size_t i) {
        const std::size_t from = i * step;
        if (from < size) fill(from, std::min(step, size - from));
    });
}

}  // namespace

byte_buffer read_whole_file(const std::string& path, bool on_workers) {
    input_file file(path);
    const std::uint64_t length = file.length();
    byte_buffer bytes;
    if (length > bytes.max_size()) throw std::runtime_error("Failed to read file into buffer");
    bytes.resize(static_cast<std::size_t>(length));
    std::atomic<bool> short_read{false};
    fill_in_ranges(bytes.size(), on_workers, [&](std::size_t from, std::size_t count) {
        if (file.read_at(from, bytes.data() + from, count) != count) short_read = true;
    });
    if (short_read) throw std::runtime_error("Failed to read file into buffer");
    return bytes;
}

byte_buffer copy_whole_block(const void* data, std::size_t size) {
    byte_buffer bytes(size);
    if (size == 0) return bytes;
    const auto* source = static_cast<const std::uint8_t*>(data);
    fill_in_ranges(size, true, [&](std::size_t from, std::size_t count) {
        std::memcpy(bytes.data() + from, source + from, count);
    });
    return bytes;
}

}  // namespace korvane::impl
