#include "geometry/conversion/iterator_workers.h"

#include <utility>

namespace korvane::geom::impl {

struct iterator_workers::worker {
    // Set by the scheduler, cleared by the worker when it takes it.
    job work;
    bool has_work = false;
    bool finished = false;
    geometry_conversion_result* result = nullptr;
    std::exception_ptr failure;
    std::condition_variable wake;
    std::thread thread;
};

iterator_workers::iterator_workers(std::size_t count) {
    workers_.reserve(count);
    try {
        for (std::size_t j = 0; j < count; ++j) {
            workers_.push_back(std::make_unique<worker>());
            worker& w = *workers_.back();
            w.thread = std::thread([this, &w] { run(w); });
        }
    } catch (...) {
        stop();
        throw;
    }
}

iterator_workers::~iterator_workers() { stop(); }

void iterator_workers::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    for (const auto& w : workers_) w->wake.notify_one();
    for (const auto& w : workers_) {
        if (w->thread.joinable()) w->thread.join();
    }
}

void iterator_workers::run(worker& w) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        w.wake.wait(lock, [&] { return w.has_work || stopping_; });
        // A task given before the stop is still run.
        if (!w.has_work) return;
        job work = std::move(w.work);
        w.has_work = false;
        lock.unlock();
        geometry_conversion_result* result = nullptr;
        std::exception_ptr failure;
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        w.result = result;
        w.failure = failure;
        w.finished = true;
        finished_.notify_one();
    }
}

void iterator_workers::start(job work) {
    worker& w = *workers_.at(running_);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        w.work = std::move(work);
        w.has_work = true;
        w.finished = false;
        ++running_;
    }
    w.wake.notify_one();
}

std::size_t iterator_workers::wait_for_finished() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        for (std::size_t j = 0; j < running_; ++j) {
            if (workers_[j]->finished) return j;
        }
        finished_.wait(lock);
    }
}

geometry_conversion_result* iterator_workers::outcome(worker& w, std::unique_lock<std::mutex>& lock,
                                                      std::exception_ptr& failure) {
    finished_.wait(lock, [&] { return w.finished; });
    w.finished = false;
    failure = std::move(w.failure);
    w.failure = nullptr;
    return w.result;
}

geometry_conversion_result* iterator_workers::take(std::size_t j) {
    std::exception_ptr failure;
    geometry_conversion_result* result = nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        result = outcome(*workers_.at(j), lock, failure);
        --running_;
        std::swap(workers_[j], workers_[running_]);
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}

geometry_conversion_result* iterator_workers::result_of(std::size_t j) {
    std::exception_ptr failure;
    geometry_conversion_result* result = nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        result = outcome(*workers_.at(j), lock, failure);
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}

void iterator_workers::discard_last() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::exception_ptr failure;
    outcome(*workers_.at(running_ - 1), lock, failure);
    --running_;
}

}  // namespace korvane::geom::impl
