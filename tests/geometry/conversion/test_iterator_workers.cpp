// The worker threads of the iterator's scheduler on their own: tasks are
// handed over in task order whatever order they finish in, each with the
// worker that ran it; no worker runs further ahead than allowed; a stop
// starts nothing more but still hands over what started; an exception of
// a task or of a hand-over stops the handing over there and is thrown by
// wait(). Tasks wait for the test to let them finish, so the order is the
// test's.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "geometry/conversion/iterator_workers.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

using geom::impl::iterator_workers;

// Tasks that finish when the test says so; records which tasks started
// and on which worker each ran.
class held_tasks {
  public:
    explicit held_tasks(std::size_t count) : gates_(count), gate_futures_(count), ran_on_(count) {
        for (std::size_t k = 0; k < count; ++k) gate_futures_[k] = gates_[k].get_future().share();
    }

    iterator_workers::job job() {
        return [this](std::size_t worker, std::size_t task) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                started_.insert(task);
                ran_on_[task] = worker;
            }
            gate_futures_[task].wait();
        };
    }
    // Records each task handed over, with its worker.
    iterator_workers::hand_over give() {
        return [this](std::size_t worker, std::size_t task) {
            const std::lock_guard<std::mutex> lock(mutex_);
            handed_over_.push_back(task);
            handed_over_by_.push_back(worker);
        };
    }
    std::vector<std::size_t> handed_over() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return handed_over_;
    }
    std::vector<std::size_t> handed_over_by() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return handed_over_by_;
    }
    void finish(std::size_t k) { gates_[k].set_value(); }
    void finish_all() {
        for (std::size_t k = 0; k < gates_.size(); ++k) {
            if (!finished(k)) finish(k);
        }
    }
    bool finished(std::size_t k) const {
        return gate_futures_[k].wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    std::set<std::size_t> started() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    std::size_t ran_on(std::size_t k) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return ran_on_[k];
    }
    // Waits until `count` tasks have started, or have been handed over.
    void await_started(std::size_t count) {
        while (started().size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void await_handed_over(std::size_t count) {
        while (handed_over().size() < count) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

  private:
    std::vector<std::promise<void>> gates_;
    std::vector<std::shared_future<void>> gate_futures_;
    std::mutex mutex_;
    std::set<std::size_t> started_;
    std::vector<std::size_t> ran_on_;
    std::vector<std::size_t> handed_over_;
    std::vector<std::size_t> handed_over_by_;
};

TEST(IteratorWorkerThreads, TasksAreHandedOverInTaskOrderWhateverOrderTheyFinishIn) {
    held_tasks tasks(5);
    const std::atomic<bool> stop{false};
    iterator_workers workers(3, 5, 16, stop, tasks.job(), tasks.give());
    EXPECT_EQ(workers.capacity(), 3u);
    tasks.await_started(3);
    // Later tasks finish first: nothing is handed over before task 0.
    tasks.finish(2);
    tasks.finish(1);
    tasks.await_started(5);
    tasks.finish(4);
    tasks.finish(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(tasks.handed_over().empty());
    tasks.finish(0);
    workers.wait();
    EXPECT_EQ(tasks.handed_over(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    const std::vector<std::size_t> by = tasks.handed_over_by();
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(by[k], tasks.ran_on(k)) << "task " << k;
        EXPECT_LT(by[k], 3u);
    }
}

TEST(IteratorWorkerThreads, FewerTasksThanWorkersStartOneWorkerPerTask) {
    for (const std::size_t count : {0u, 1u, 2u}) {
        held_tasks tasks(count);
        const std::atomic<bool> stop{false};
        iterator_workers workers(4, count, 16, stop, tasks.job(), tasks.give());
        EXPECT_EQ(workers.capacity(), count);
        tasks.finish_all();
        workers.wait();
        EXPECT_EQ(tasks.handed_over().size(), count);
    }
}

TEST(IteratorWorkerThreads, NoWorkerRunsFurtherAheadThanTheLookAhead) {
    held_tasks tasks(6);
    const std::atomic<bool> stop{false};
    iterator_workers workers(4, 6, 2, stop, tasks.job(), tasks.give());
    tasks.await_started(2);
    tasks.finish(1);
    // Task 1 is done but task 0 is not handed over: tasks 2 and later wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(tasks.started(), (std::set<std::size_t>{0, 1}));
    tasks.finish(0);
    tasks.await_handed_over(2);
    tasks.await_started(4);
    tasks.finish_all();
    workers.wait();
    EXPECT_EQ(tasks.handed_over(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(IteratorWorkerThreads, AStopStartsNothingMoreButHandsOverWhatStarted) {
    held_tasks tasks(10);
    std::atomic<bool> stop{false};
    iterator_workers workers(2, 10, 16, stop, tasks.job(), tasks.give());
    tasks.await_started(2);
    stop = true;
    tasks.finish(1);
    tasks.finish(0);
    workers.wait();
    EXPECT_EQ(tasks.handed_over(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(tasks.started(), (std::set<std::size_t>{0, 1}));
    tasks.finish_all();
}

// An exception of a task, or of the hand-over of a task: the tasks before it
// are handed over, nothing after it, and wait() throws it.
TEST(IteratorWorkerThreads, AFailureEndsTheHandingOverWhereItHappened) {
    struct failure_case {
        const char* name;
        bool in_hand_over;
    };
    for (const failure_case& c : {failure_case{"task", false}, failure_case{"hand-over", true}}) {
        const std::atomic<bool> stop{false};
        std::atomic<int> ran{0};
        std::vector<std::size_t> handed_over;
        iterator_workers workers(
            1, 4, 16, stop,
            [&](std::size_t, std::size_t task) {
                ++ran;
                if (!c.in_hand_over && task == 1) throw std::runtime_error("task broke");
            },
            [&](std::size_t, std::size_t task) {
                if (c.in_hand_over && task == 1) throw std::runtime_error("task broke");
                handed_over.push_back(task);
            });
        EXPECT_EQ(error_of<std::runtime_error>([&] { workers.wait(); }), "task broke") << c.name;
        EXPECT_EQ(handed_over, (std::vector<std::size_t>{0})) << c.name;
        // One worker: nothing starts after the failure.
        EXPECT_EQ(ran.load(), 2) << c.name;
    }
}

TEST(IteratorWorkerThreads, DestructionLetsTheRunningTasksFinish) {
    held_tasks tasks(4);
    std::thread releaser;
    {
        const std::atomic<bool> stop{false};
        iterator_workers workers(2, 4, 16, stop, tasks.job(), tasks.give());
        tasks.await_started(2);
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            tasks.finish(0);
            tasks.finish(1);
        });
    }
    releaser.join();
    // The two running tasks ended and no worker took another.
    EXPECT_EQ(tasks.started(), (std::set<std::size_t>{0, 1}));
    tasks.finish_all();
}

}  // namespace
}  // namespace korvane::test
