#pragma once

// The threads a load may use beside its caller's: reading a whole file or
// memory block and indexing a file lazily split the data section and read
// the parts on worker threads that end before the load returns.
//
// One budget for the whole process: all loads running at once share at
// most load_thread_limit() - 1 workers (the caller of each load reads a
// part too). The limit is the hardware concurrency, lowered by the
// environment variable KORVANE_THREADS (a positive whole number; anything
// else is ignored). KORVANE_THREADS=1 makes every load read on its
// caller's thread alone.
//
// Tests force a split and a number of threads through load_split_override,
// so that a machine with one core still runs the parallel paths.

#include <cstddef>
#include <functional>

#include "plugin/internal_export.h"

namespace korvane::impl {

// min(hardware concurrency, KORVANE_THREADS), at least 1; read once.
KORVANE_INTERNAL_API std::size_t load_thread_limit();

// Worker threads taken from the process's budget; given back when the
// lease ends.
class KORVANE_INTERNAL_API worker_lease {
  public:
    // Up to `wanted` workers, as many as the budget has left (maybe none).
    explicit worker_lease(std::size_t wanted);
    ~worker_lease();
    worker_lease(const worker_lease&) = delete;
    worker_lease& operator=(const worker_lease&) = delete;

    std::size_t workers() const { return workers_; }

  private:
    std::size_t workers_ = 0;
    bool from_budget_ = false;
};

// Runs task(0) ... task(count - 1) on the caller's thread and the lease's
// workers, each index once, in no set order; returns when all have ended.
// The first exception a task throws is rethrown here once all have ended
// (the other tasks still run to their end).
KORVANE_INTERNAL_API void run_parts(std::size_t count, const worker_lease& lease,
                                    const std::function<void(std::size_t)>& task);

// What a test may force; the default forces nothing.
struct load_split_override {
    // Split the data section at every instance boundary the splitter finds
    // (instead of a few large parts).
    bool every_instance = false;
    // Workers to use whatever the budget says (0: the budget decides).
    std::size_t workers = 0;
};

// Sets what later loads are forced to do (process-wide; tests only).
KORVANE_INTERNAL_API void set_load_split_override(const load_split_override& forced);
KORVANE_INTERNAL_API load_split_override current_load_split_override();

}  // namespace korvane::impl
