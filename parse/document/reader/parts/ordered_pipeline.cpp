// The ordered pipeline's scheduler (see ordered_pipeline.h).

#include "parse/document/reader/parts/ordered_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "parse/document/reader/workers/load_threads.h"

namespace korvane::impl {

namespace {

using step = ordered_pipeline::step;

// One piece of work taken under the lock: what it is and for which item.
struct job {
    enum class kind { none, read, stage, tail, side } what = kind::none;
    std::size_t item = 0;
    std::size_t stage = 0;
    std::function<void()> side;
};

// The state of one run, guarded by its mutex; every step runs unlocked.
class pipeline_run {
  public:
    explicit pipeline_run(const ordered_pipeline& plan)
        : plan_(plan),
          end_(plan.items),
          read_done_(plan.items, 0),
          waiting_(plan.stages.size()),
          busy_(plan.stages.size(), 0) {
        if (plan_.stages.empty()) throw std::logic_error("ordered pipeline without stages");
    }

    // One thread's share: takes and does work until none is left.
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            job next = take_job();
            if (next.what == job::kind::none) {
                if (failure_ || running_ == 0) break;
                changed_.wait(lock);
                continue;
            }
            ++running_;
            lock.unlock();
            std::exception_ptr failure;
            step said;
            try {
                said = run_job(next);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            --running_;
            std::vector<std::size_t> released;
            if (failure) {
                stop(failure);
            } else {
                complete(next, said, released);
            }
            if (!released.empty()) release_unlocked(lock, released);
            changed_.notify_all();
        }
        changed_.notify_all();
    }

    void rethrow_failure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    step run_job(job& next) const {
        switch (next.what) {
            case job::kind::read:
                plan_.read(next.item);
                break;
            case job::kind::stage:
                return plan_.stages[next.stage](next.item);
            case job::kind::tail:
                plan_.tail(next.item);
                break;
            case job::kind::side:
                next.side();
                break;
            case job::kind::none:
                break;
        }
        return {};
    }

    // The work ready now, the later stages first; none when nothing is.
    job take_job() {
        if (failure_) return {};
        for (std::size_t s = plan_.stages.size(); s-- > 0;) {
            if (std::optional<std::size_t> item = ready_for(s)) {
                busy_[s] = 1;
                if (s == 0) {
                    ++next_first_;
                    ++in_stages_;
                } else {
                    waiting_[s].pop_front();
                }
                return {job::kind::stage, *item, s, {}};
            }
        }
        if (plan_.take_side_work) {
            if (std::function<void()> side = plan_.take_side_work()) {
                return {job::kind::side, 0, 0, std::move(side)};
            }
        }
        if (!tail_busy_ && !tail_waiting_.empty()) {
            tail_busy_ = true;
            const std::size_t item = tail_waiting_.back();
            tail_waiting_.pop_back();
            return {job::kind::tail, item, 0, {}};
        }
        if (next_read_ < end_ && held_ < std::max<std::size_t>(plan_.ahead, 1) &&
            reading_ < std::max<std::size_t>(plan_.readers, 1)) {
            ++held_;
            ++reading_;
            return {job::kind::read, next_read_++, 0, {}};
        }
        return {};
    }

    // The item stage `s` may take now.
    std::optional<std::size_t> ready_for(std::size_t s) const {
        if (busy_[s]) return std::nullopt;
        if (s == 0) {
            if (alone_ || next_first_ >= end_ || !read_done_[next_first_]) return std::nullopt;
            return next_first_;
        }
        if (waiting_[s].empty()) return std::nullopt;
        const std::size_t item = waiting_[s].front();
        // An item alone waits for every item before it to leave the stages.
        if (alone_ && *alone_ == item && in_stages_ > 1) return std::nullopt;
        return item;
    }

    void complete(const job& done, const step& said, std::vector<std::size_t>& released) {
        switch (done.what) {
            case job::kind::read:
                --reading_;
                read_done_[done.item] = 1;
                if (done.item >= end_) released.push_back(done.item);
                return;
            case job::kind::stage:
                busy_[done.stage] = 0;
                after_stage(done.item, done.stage, said, released);
                return;
            case job::kind::tail:
                tail_busy_ = false;
                released.push_back(done.item);
                return;
            case job::kind::side:
            case job::kind::none:
                return;
        }
    }

    void after_stage(std::size_t item, std::size_t s, const step& said,
                     std::vector<std::size_t>& released) {
        if (said.alone) {
            if (s != 0) {
                stop(std::make_exception_ptr(
                    std::logic_error("only the first stage of a pipeline may set an item alone")));
                return;
            }
            alone_ = item;
        }
        if (said.last) end_before(item + 1, released);
        const bool on = said.next == step::then::next_stage && s + 1 < plan_.stages.size();
        if (item < end_ && on) {
            waiting_[s + 1].push_back(item);
            return;
        }
        leave_stages(item);
        if (item < end_ && said.next != step::then::release && plan_.tail) {
            tail_waiting_.push_back(item);
        } else {
            released.push_back(item);
        }
    }

    void leave_stages(std::size_t item) {
        --in_stages_;
        if (alone_ && *alone_ == item) alone_.reset();
    }

    // No item from `end` on enters a stage: those read and waiting go.
    void end_before(std::size_t end, std::vector<std::size_t>& released) {
        if (end >= end_) return;
        // Items read from the old end on went as their reading ended.
        const std::size_t read_before = std::min(next_read_, end_);
        end_ = end;
        for (std::size_t i = std::max(next_first_, end); i < read_before; ++i) {
            if (read_done_[i]) released.push_back(i);
        }
        for (std::size_t s = 1; s < waiting_.size(); ++s) {
            std::deque<std::size_t>& queue = waiting_[s];
            while (!queue.empty() && queue.back() >= end) {
                released.push_back(queue.back());
                leave_stages(queue.back());
                queue.pop_back();
            }
        }
    }

    // Releases the items; they count as held until their owner has them
    // back.
    void release_unlocked(std::unique_lock<std::mutex>& lock,
                          const std::vector<std::size_t>& released) {
        if (!plan_.release) {
            held_ -= released.size();
            return;
        }
        ++running_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            for (const std::size_t item : released) plan_.release(item);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        --running_;
        held_ -= released.size();
        if (failure) stop(failure);
    }

    void stop(const std::exception_ptr& failure) {
        if (!failure_) failure_ = failure;
        end_ = 0;
    }

    const ordered_pipeline& plan_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Items from here on enter no stage.
    std::size_t end_;
    std::size_t next_read_ = 0;
    // Items read or being read and not released; those being read.
    std::size_t held_ = 0;
    std::size_t reading_ = 0;
    std::vector<char> read_done_;
    std::size_t next_first_ = 0;
    // The items waiting for each stage after the first, in index order.
    std::vector<std::deque<std::size_t>> waiting_;
    std::vector<char> busy_;
    std::vector<std::size_t> tail_waiting_;
    bool tail_busy_ = false;
    // Items that entered the first stage and have not left the last.
    std::size_t in_stages_ = 0;
    std::optional<std::size_t> alone_;
    std::size_t running_ = 0;
    std::exception_ptr failure_;
};

}  // namespace

void ordered_pipeline::run(const worker_lease& lease) const {
    if (items == 0) return;
    pipeline_run state(*this);
    const auto share = [this, &state] {
        if (thread_scope) {
            thread_scope([&state] { state.work(); });
        } else {
            state.work();
        }
    };
    const std::size_t helpers = std::min(lease.workers(), items - 1);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(share);
    } catch (...) {
        // A thread that cannot start leaves its share to the others.
    }
    std::exception_ptr failure;
    try {
        share();
    } catch (...) {
        // Only a thread scope throws here; the threads still end.
        failure = std::current_exception();
    }
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
    state.rethrow_failure();
}

}  // namespace korvane::impl
