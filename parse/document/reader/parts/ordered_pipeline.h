#pragma once

// parse/document/reader/parts: reading a data section, or any long run of
// work, in parts on several threads with the outcome of one thread: where a
// data section may be cut (data_section_split.h), the process's one budget
// of load workers (load_threads.h), the ordered pipeline that reads parts
// in parallel and files them in order (this header), and the full load's
// reading of a whole input in parts (data_section_parts.h). Lazy indexing
// (parse/document/reader/lazy) and reference resolution run on the same
// pipeline.
//
// The ordered pipeline: items 0 .. n-1 (parts of an input, ranges of
// records) are each first read, on any thread and in any order, then passed
// through one or more ordered stages: a stage takes one item at a time, in
// index order, once the stage before is through with it, so that what the
// stages do is done in the order one thread would do it. After the last
// stage an item may go to the tail, a step run on one item at a time in no
// set order, and is then released (handed back to its owner, for its memory
// or its room to serve again).
//
// The look-ahead is bounded: no item is read while `ahead` items are read
// or being read and not yet released, so that the parts waiting for the
// stages hold little memory; and at most `readers` items are read at once.
//
// Every thread (the caller's and the lease's workers) takes whatever work
// is ready, the later stages first (they free what the earlier hold), then
// side work the plan offers, the tail, and reading last. A thread waits
// while nothing is ready and returns once every item is released.
//
// A stage says what comes of the item it has done (step): it goes on, goes
// to the tail, or is released; it is `alone` (only the first stage may say
// so: later items enter no stage until it has left the last, and its next
// stage waits until every item before it has left the last stage); or it
// is the `last` item (the items after it enter no stage and are released
// once read).
//
// A step that throws stops the pipeline: nothing more starts, the steps
// running end, and run() throws the first exception. Items are then left
// as they are, not released. Each step is run by one thread at a time per
// item; the stages, the tail and the side work must each be safe beside
// every other kind of step on other items.

#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "plugin/internal_export.h"

namespace korvane::impl {

class worker_lease;

class KORVANE_INTERNAL_API ordered_pipeline {
  public:
    // What an ordered stage says of the item it has done.
    struct step {
        enum class then {
            next_stage,  // on to the next stage, or to the tail after the last
            tail,        // straight to the tail (or released without one)
            release      // done with
        };
        then next = then::next_stage;
        bool alone = false;
        bool last = false;
    };

    std::size_t items = 0;
    // The most items read or being read and not yet released.
    std::size_t ahead = std::numeric_limits<std::size_t>::max();
    // The most items being read at once: fewer than the threads keeps a
    // thread free for the stages when they are what the others wait for.
    std::size_t readers = std::numeric_limits<std::size_t>::max();
    std::function<void(std::size_t)> read;
    // At least one.
    std::vector<std::function<step(std::size_t)>> stages;
    // May be empty: items are released after the last stage.
    std::function<void(std::size_t)> tail;
    // May be empty. Told of every item released.
    std::function<void(std::size_t)> release;
    // May be empty. Asked, while the pipeline's state is locked (so it must
    // be quick and must not call back), for a piece of side work; the piece
    // returned (empty for none) runs unlocked. Asked again after every step.
    std::function<std::function<void()>()> take_side_work;
    // May be empty. Runs each thread's share of the work (the function it
    // is given) inside a scope of the plan's: a record arena, say.
    std::function<void(const std::function<void()>&)> thread_scope;

    // Runs the plan on the caller's thread and up to `lease.workers()`
    // more; returns once every item is released or the last one is through,
    // and throws what a step threw.
    void run(const worker_lease& lease) const;
};

}  // namespace korvane::impl
