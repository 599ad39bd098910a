#pragma once

// The worker threads of the iterator's scheduler (iterator_threads.cpp):
// W threads kept for the whole walk, each converting one task at a time.
// Internal to the geometry library; exported for the tests only.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "korvane/geometry/export.h"

namespace korvane::geom {

struct geometry_conversion_result;

namespace impl {

// The running tasks in the scheduler's order: the task at position j runs
// on worker j, and positions below `size` are running (or finished and not
// yet taken). A finished task is found by checking the positions from the
// first, as often as a worker finishes, so the scheduler blocks while
// every worker is busy instead of spinning.
//
// Thread safety: every member is for the scheduler's thread; the workers
// share only what the one mutex guards.
class KORVANE_GEOMETRY_API iterator_workers {
  public:
    // One task: converts and returns the task it was given.
    using job = std::function<geometry_conversion_result*()>;

    // Starts `count` threads; std::system_error when one cannot be started
    // (those started are stopped again).
    explicit iterator_workers(std::size_t count);
    iterator_workers(const iterator_workers&) = delete;
    iterator_workers& operator=(const iterator_workers&) = delete;
    // Lets the running tasks finish, then stops and joins the threads.
    ~iterator_workers();

    std::size_t size() const { return running_; }
    std::size_t capacity() const { return workers_.size(); }

    // Runs `work` on worker `size()`, which becomes a running position.
    // Requires size() < capacity().
    void start(job work);
    // The first position whose task has finished, waiting for one.
    std::size_t wait_for_finished();
    // The result of the finished task at position j; the last running task
    // takes its place (and worker j the place of that task's worker), so
    // the freed worker is the one at position size() afterwards. An
    // exception the task let through is thrown here.
    geometry_conversion_result* take(std::size_t j);
    // The result of the task at position j once it has finished, leaving
    // the positions as they are: for collecting the last running tasks in
    // order. An exception the task let through is thrown here.
    geometry_conversion_result* result_of(std::size_t j);
    // Waits for the task at the last running position and drops it without
    // its result.
    void discard_last();

  private:
    struct worker;

    void run(worker& w);
    // Waits for the task of worker w and takes its outcome, under `lock`.
    geometry_conversion_result* outcome(worker& w, std::unique_lock<std::mutex>& lock,
                                        std::exception_ptr& failure);
    void stop();

    std::mutex mutex_;
    // Signalled whenever a task finishes.
    std::condition_variable finished_;
    bool stopping_ = false;
    std::size_t running_ = 0;
    std::vector<std::unique_ptr<worker>> workers_;
};

}  // namespace impl
}  // namespace korvane::geom
