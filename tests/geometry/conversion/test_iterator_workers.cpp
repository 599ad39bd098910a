// The worker threads of the iterator's scheduler on their own: the order in
// which finished tasks are found and taken, the last running task taking
// the place of a taken one, collecting in order, discarding, and a task
// that lets an exception through. Each task waits for the test to let it
// finish, so the order is the test's.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "geometry/conversion/iterator_workers.h"
#include "korvane/geometry/conversion/iterator.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

using geom::geometry_conversion_result;
using geom::impl::iterator_workers;

// Tasks that finish when the test says so, each returning its own record.
class held_tasks {
  public:
    explicit held_tasks(std::size_t count) : records_(count), gates_(count) {}

    iterator_workers::job task(std::size_t k) {
        std::shared_future<void> gate = gates_[k].get_future().share();
        geometry_conversion_result* record = &records_[k];
        return [gate, record] {
            gate.wait();
            return record;
        };
    }
    void finish(std::size_t k) { gates_[k].set_value(); }
    geometry_conversion_result* record(std::size_t k) { return &records_[k]; }

  private:
    std::vector<geometry_conversion_result> records_;
    std::vector<std::promise<void>> gates_;
};

TEST(IteratorWorkerThreads, TheLastRunningTaskTakesThePlaceOfATakenOne) {
    held_tasks tasks(4);
    iterator_workers workers(3);
    EXPECT_EQ(workers.capacity(), 3u);
    for (std::size_t k = 0; k < 3; ++k) workers.start(tasks.task(k));
    EXPECT_EQ(workers.size(), 3u);

    tasks.finish(1);
    EXPECT_EQ(workers.wait_for_finished(), 1u);
    EXPECT_EQ(workers.take(1), tasks.record(1));
    // Task 2 now runs at position 1; the free worker is at position 2.
    EXPECT_EQ(workers.size(), 2u);
    workers.start(tasks.task(3));

    tasks.finish(2);
    EXPECT_EQ(workers.wait_for_finished(), 1u);
    EXPECT_EQ(workers.take(1), tasks.record(2));
    // Task 3 moved to position 1.
    tasks.finish(3);
    tasks.finish(0);
    // The rest in position order, each where it stands.
    EXPECT_EQ(workers.result_of(0), tasks.record(0));
    EXPECT_EQ(workers.result_of(1), tasks.record(3));
}

TEST(IteratorWorkerThreads, ADiscardedTaskFreesItsWorker) {
    held_tasks tasks(2);
    iterator_workers workers(1);
    workers.start(tasks.task(0));
    tasks.finish(0);
    workers.discard_last();
    EXPECT_EQ(workers.size(), 0u);
    workers.start(tasks.task(1));
    tasks.finish(1);
    EXPECT_EQ(workers.take(0), tasks.record(1));
}

TEST(IteratorWorkerThreads, AnExceptionOfATaskIsThrownWhereItsResultIsTaken) {
    iterator_workers workers(2);
    workers.start([]() -> geometry_conversion_result* { throw std::runtime_error("task broke"); });
    workers.start([]() -> geometry_conversion_result* { throw 7; });
    EXPECT_EQ(error_of<std::runtime_error>([&] { workers.take(0); }), "task broke");
    // The second moved to position 0.
    EXPECT_THROW(workers.result_of(0), int);
}

TEST(IteratorWorkerThreads, DestructionLetsTheRunningTasksFinish) {
    held_tasks tasks(2);
    {
        iterator_workers workers(2);
        workers.start(tasks.task(0));
        workers.start(tasks.task(1));
        tasks.finish(0);
        tasks.finish(1);
    }
    SUCCEED() << "the threads are joined once their tasks ended";
}

}  // namespace
}  // namespace korvane::test
