#include "geometry/conversion/iterator_workers.h"

#include <algorithm>
#include <utility>

namespace korvane::geom::impl {

iterator_workers::iterator_workers(std::size_t workers, std::size_t tasks, std::size_t look_ahead,
                                   const std::atomic<bool>& stop, job work, hand_over give)
    : tasks_(tasks),
      look_ahead_(std::max<std::size_t>(look_ahead, 1)),
      stop_(stop),
      work_(std::move(work)),
      give_(std::move(give)),
      finished_by_(tasks, 0) {
    const std::size_t count = std::min(workers, tasks);
    threads_.reserve(count);
    try {
        for (std::size_t j = 0; j < count; ++j) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++live_workers_;
            }
            try {
                threads_.emplace_back([this, j] { run(j); });
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex_);
                --live_workers_;
                throw;
            }
        }
    } catch (...) {
        end_all();
        throw;
    }
}

iterator_workers::~iterator_workers() { end_all(); }

void iterator_workers::end_all() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads_) {
        if (t.joinable()) t.join();
    }
}

std::optional<std::size_t> iterator_workers::take(std::unique_lock<std::mutex>& lock) {
    while (true) {
        if (ending_ || failure_ || stop_ || next_task_ >= tasks_) return std::nullopt;
        if (next_task_ < next_handed_over_ + look_ahead_) return next_task_++;
        ++workers_waiting_for_room_;
        room_.wait(lock);
        --workers_waiting_for_room_;
    }
}

void iterator_workers::hand_over_due(std::unique_lock<std::mutex>& lock) {
    if (handing_over_) return;
    handing_over_ = true;
    while (next_handed_over_ < next_task_ && finished_by_[next_handed_over_] != 0 &&
           !(failure_ && failed_task_ == next_handed_over_)) {
        const std::size_t task = next_handed_over_;
        const std::size_t worker = finished_by_[task] - 1u;
        lock.unlock();
        std::exception_ptr failure;
        try {
            give_(worker, task);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure) {
            // The hand-over broke: nothing after it is handed over or
            // started, and wait() throws it.
            if (!failure_ || failed_task_ > task) {
                failure_ = failure;
                failed_task_ = task;
            }
            break;
        }
        ++next_handed_over_;
        if (workers_waiting_for_room_ > 0) room_.notify_all();
    }
    handing_over_ = false;
}

void iterator_workers::run(std::size_t worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (const std::optional<std::size_t> task = take(lock)) {
        lock.unlock();
        std::exception_ptr failure;
        try {
            work_(worker, *task);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        finished_by_[*task] = static_cast<std::uint32_t>(worker + 1);
        // Tasks are taken in order, so an earlier failure has the lower
        // number; the first in task order is the one reported.
        if (failure && (!failure_ || failed_task_ > *task)) {
            failure_ = failure;
            failed_task_ = *task;
        }
        hand_over_due(lock);
    }
    // A worker that ends wakes those waiting for room: they end too (no
    // task can start once one worker has found none to take, except after a
    // wait for room, which ends the same way).
    if (--live_workers_ == 0) workers_ended_.notify_all();
    room_.notify_all();
}

void iterator_workers::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    workers_ended_.wait(lock, [this] { return live_workers_ == 0; });
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace korvane::geom::impl
