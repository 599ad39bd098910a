// The process-wide budget of load workers (see load_threads.h).

#include "parse/document/reader/workers/load_threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::impl {

namespace {

// The hardware thread count (1 when unknown) can only be lowered by KORVANE_THREADS. Example with
// 8: "4" gives 4, "16" stays 8; "0", "-2", "4x", an empty value or an out-of-range number are
// ignored.
std::size_t limit_from_environment() {
    const unsigned hardware = std::thread::hardware_concurrency();
    std::size_t limit = hardware == 0 ? 1 : hardware;
    // Read once, on the first load; the library never changes the
    // environment, so no other thread of ours writes it meanwhile.
    if (const char* text = std::getenv("KORVANE_THREADS")) {  // NOLINT(concurrency-mt-unsafe)
        char* end = nullptr;
        errno = 0;
        const unsigned long long asked = std::strtoull(text, &end, 10);
        const bool whole_number = end != text && *end == '\0' && text[0] != '-' && errno == 0;
        if (whole_number && asked >= 1) limit = std::min<unsigned long long>(limit, asked);
    }
    return limit;
}

std::mutex& budget_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Workers not leased now.
std::size_t& free_workers() {
    // One less than the limit, since the calling thread always works as well; a limit of 1 leaves
    // no worker to lease.
    static std::size_t free = load_thread_limit() - 1;
    return free;
}

std::mutex& override_mutex() {
    static std::mutex mutex;
    return mutex;
}

load_split_override& forced_split() {
    static load_split_override forced;
    return forced;
}

}  // namespace

std::size_t load_thread_limit() {
    static const std::size_t limit = limit_from_environment();
    return limit;
}

worker_lease::worker_lease(std::size_t wanted) {
    const std::size_t forced = current_load_split_override().workers;
    if (forced > 0) {
        // Tests run the parallel paths whatever the machine; the budget is
        // left alone.
        workers_ = std::min(wanted, forced);
        return;
    }
    std::lock_guard<std::mutex> lock(budget_mutex());
    // The lease may get fewer workers than wanted, or none, and the caller's thread then does all
    // the parts.
    workers_ = std::min(wanted, free_workers());
    free_workers() -= workers_;
    from_budget_ = true;
}

worker_lease::~worker_lease() {
    // Only workers taken from the budget go back; a forced lease took none.
    if (!from_budget_ || workers_ == 0) return;
    std::lock_guard<std::mutex> lock(budget_mutex());
    free_workers() += workers_;
}

void run_parts(std::size_t count, const worker_lease& lease,
               const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    auto work = [&] {
        // The shared counter hands out each index exactly once, so threads that start late or not
        // at all only shift the share of work.
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failure_mutex);
                // Only the first failure is kept; the remaining parts still run, and it is
                // rethrown once every thread has joined.
                if (!failure) failure = std::current_exception();
            }
        }
    };
    // The caller counts as one worker. Example: 5 parts with 8 leased workers start 4 helpers; a
    // single part starts none.
    const std::size_t helpers = count == 0 ? 0 : std::min(lease.workers(), count - 1);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    } catch (...) {
        // A thread that cannot start leaves its parts to the others.
    }
    work();
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

void set_load_split_override(const load_split_override& forced) {
    std::lock_guard<std::mutex> lock(override_mutex());
    forced_split() = forced;
}

load_split_override current_load_split_override() {
    std::lock_guard<std::mutex> lock(override_mutex());
    return forced_split();
}

}  // namespace korvane::impl
