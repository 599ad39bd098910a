#pragma once

// The worker threads of the iterator's scheduler (iterator_threads.cpp):
// W threads kept for the whole walk that take the tasks in task order and
// hand them over in that same order.
// Internal to the geometry library; exported for the tests only.
//
// Workers take their next task themselves and hand finished tasks over in
// order themselves because a task of a light kernel takes about as long as
// waking a sleeping thread: a scheduler that gave each task to a worker and
// waited for one to finish would sleep and wake threads for every task, and
// more threads would make the walk slower than one. A worker goes on to the
// next task as soon as it is done, and the worker that finishes the task due
// next hands it over with every finished task that follows it, while the
// others keep converting. Handing over in task order keeps the elements in
// an order the one-thread walk also gives, at any thread count.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "plugin/internal_export.h"

namespace korvane::geom::impl {

class KORVANE_INTERNAL_API iterator_workers {
  public:
    // Converts task `task` on worker `worker` (0 <= worker < W). A worker
    // runs one task at a time, so what belongs to a worker needs no lock.
    using job = std::function<void(std::size_t worker, std::size_t task)>;
    // Hands a finished task over, with the worker that ran it: called in
    // task order, one call at a time, from whichever worker thread is done
    // when the task is due.
    using hand_over = std::function<void(std::size_t worker, std::size_t task)>;

    // Starts min(workers, tasks) threads over tasks 0 to tasks - 1. A worker
    // starts no task while `stop` is set, nor one `look_ahead` or more
    // places past the next task to hand over (so finished tasks waiting for
    // an earlier one stay few). std::system_error when a thread cannot be
    // started (those started are stopped again).
    iterator_workers(std::size_t workers, std::size_t tasks, std::size_t look_ahead,
                     const std::atomic<bool>& stop, job work, hand_over give);
    iterator_workers(const iterator_workers&) = delete;
    iterator_workers& operator=(const iterator_workers&) = delete;
    // Starts no further task, lets the running ones finish and joins.
    ~iterator_workers();

    std::size_t capacity() const { return threads_.size(); }

    // Waits until every task started has been handed over and no further
    // task will start (all tasks taken, or stopped). The first exception a
    // task or a hand-over let through is thrown here: the tasks before that
    // task are handed over, it and those after it are not, and no task
    // starts after it.
    void wait();

  private:
    void run(std::size_t worker);
    // The next task for a worker, waiting while it would be too far ahead;
    // empty when the worker is to end. Under `lock`.
    std::optional<std::size_t> take(std::unique_lock<std::mutex>& lock);
    // Hands over the finished tasks due, unless another worker does so
    // already (it will see them). Under `lock`, released around each call.
    void hand_over_due(std::unique_lock<std::mutex>& lock);
    void end_all();

    const std::size_t tasks_;
    const std::size_t look_ahead_;
    const std::atomic<bool>& stop_;
    const job work_;
    const hand_over give_;

    std::mutex mutex_;
    // wait() waits here for the last worker to end.
    std::condition_variable workers_ended_;
    // Workers too far ahead wait here for the tasks before to be handed over.
    std::condition_variable room_;
    // What the mutex guards.
    std::size_t next_task_ = 0;
    std::size_t next_handed_over_ = 0;
    std::size_t live_workers_ = 0;
    std::size_t workers_waiting_for_room_ = 0;
    bool handing_over_ = false;
    bool ending_ = false;
    // Per task: 0 while not finished, else 1 + the worker that ran it.
    std::vector<std::uint32_t> finished_by_;
    std::exception_ptr failure_;
    std::size_t failed_task_ = 0;

    std::vector<std::thread> threads_;
};

}  // namespace korvane::geom::impl
