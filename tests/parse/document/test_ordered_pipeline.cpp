// The ordered pipeline of the reader's parts: items read on several threads
// pass each stage in index order, the look-ahead and the readers' cap hold,
// an item alone or last is honoured, and what a step throws comes out of
// run().

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "parse/document/reader/parts/ordered_pipeline.h"
#include "parse/document/reader/workers/load_threads.h"

namespace {

using korvane::impl::load_split_override;
using korvane::impl::ordered_pipeline;
using korvane::impl::set_load_split_override;
using korvane::impl::worker_lease;
using pipeline_step = ordered_pipeline::step;

// Both the count forced in SetUp and the size of every lease in run(), so each case runs with
// exactly four workers; the scope test's bound of workers + 1 counts these plus the calling
// thread.
constexpr std::size_t workers = 4;

// Records what the steps of one run did, and in which order; every case
// runs with `workers` workers beside the caller.
class OrderedPipeline : public ::testing::Test {
  protected:
    // Only the workers field of a default override is set, so worker_lease(workers) gets exactly
    // that many workers whatever the thread limit in the environment says.
    void SetUp() override {
        load_split_override forced;
        forced.workers = workers;
        set_load_split_override(forced);
    }
    // Clears the override so later cases take their workers from the ordinary budget again.
    void TearDown() override { set_load_split_override({}); }

    // A plan of `items` items and `stages` stages that records every step;
    // `said(stage, item)` decides what a stage says of an item.
    ordered_pipeline plan(std::size_t items, std::size_t stages,
                          std::function<pipeline_step(std::size_t, std::size_t)> said = nullptr) {
        // Gives one empty list per stage on every call; read_ and released_ are not cleared here,
        // so a case that plans more than once clears them itself.
        seen_.assign(stages, {});
        ordered_pipeline p;
        p.items = items;
        // Counts the item as held until release lowers held_ again, and raises most_held_ by
        // compare-exchange: on failure `most` is reloaded, so the loop ends once most_held_ is at
        // least `now`, even if another thread stored a higher value first.
        p.read = [this](std::size_t item) {
            const std::size_t now = ++held_;
            std::size_t most = most_held_.load();
            while (now > most && !most_held_.compare_exchange_weak(most, now)) {
            }
            const std::size_t reading = ++reading_;
            std::size_t most_reading = most_reading_.load();
            while (reading > most_reading &&
                   !most_reading_.compare_exchange_weak(most_reading, reading)) {
            }
            // Later items read quicker, so that they are ready out of order.
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (item % 5)));
            // Lowered before taking the lock, so time spent waiting for mutex_ is not counted as
            // reading; with the sleep above, item 4 waits 200 microseconds and item 5 none, so 5
            // is often ready first.
            --reading_;
            const std::lock_guard<std::mutex> lock(mutex_);
            read_.push_back(item);
        };
        for (std::size_t s = 0; s < stages; ++s) {
            // Each stage records its entry, sleeps so that steps of different items could overlap
            // if the pipeline let them, records its exit, and returns what `said` decides, or a
            // default step when no `said` was given.
            p.stages.push_back([this, s, said](std::size_t item) {
                enter(s, item);
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                leave(s, item);
                return said ? said(s, item) : pipeline_step{};
            });
        }
        // The counterpart of the increment in read, so held_ is the number of items read and not
        // yet released.
        p.release = [this](std::size_t item) {
            --held_;
            const std::lock_guard<std::mutex> lock(mutex_);
            released_.push_back(item);
        };
        return p;
    }

    // The lease is a temporary that lives until run() returns, and the override makes it exactly
    // `workers` workers.
    void run(const ordered_pipeline& p) { p.run(worker_lease(workers)); }

    // up_to(3) is {0, 1, 2}; comparing a stage's list with it checks index order with no item
    // missing or repeated.
    static std::vector<std::size_t> up_to(std::size_t count) {
        std::vector<std::size_t> all(count);
        for (std::size_t i = 0; i < count; ++i) all[i] = i;
        return all;
    }
    static std::vector<std::size_t> sorted(std::vector<std::size_t> items) {
        std::sort(items.begin(), items.end());
        return items;
    }

    // What each stage saw, in the order it saw it.
    std::vector<std::vector<std::size_t>> seen_;
    std::vector<std::size_t> read_;
    std::vector<std::size_t> released_;
    std::atomic<std::size_t> held_{0};
    std::atomic<std::size_t> most_held_{0};
    std::atomic<std::size_t> reading_{0};
    std::atomic<std::size_t> most_reading_{0};
    // Every stage step's start and end, in the order they happened.
    struct event {
        bool enters;
        std::size_t stage;
        std::size_t item;
    };
    std::vector<event> events_;

    // The place in events_ of the first event that `holds`.
    template <class Holds>
    std::size_t first_event(Holds holds) const {
        // find_if gives end() when no event holds, so the result is then events_.size().
        return static_cast<std::size_t>(std::find_if(events_.begin(), events_.end(), holds) -
                                        events_.begin());
    }

  private:
    void enter(std::size_t s, std::size_t item) {
        const std::lock_guard<std::mutex> lock(mutex_);
        seen_[s].push_back(item);
        events_.push_back({true, s, item});
    }
    void leave(std::size_t s, std::size_t item) {
        const std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({false, s, item});
    }

    // Guards seen_, events_, read_ and released_; the counters are atomics outside it.
    std::mutex mutex_;
};

// Reads and releases may happen in any order, so only their sorted lists are compared; each
// stage's list must already be in index order.
TEST_F(OrderedPipeline, EveryStageTakesTheItemsInIndexOrderAndEachIsReleasedOnce) {
    const std::size_t items = 200;
    run(plan(items, 3));
    for (const std::vector<std::size_t>& stage : seen_) EXPECT_EQ(stage, up_to(items));
    EXPECT_EQ(sorted(read_), up_to(items));
    EXPECT_EQ(sorted(released_), up_to(items));
}

TEST_F(OrderedPipeline, NoMoreItemsAreHeldThanTheLookAheadAllows) {
    for (const std::size_t ahead : {1u, 3u, 7u}) {
        // Only the maximum is reset; held_ itself must be back at zero after each run, since every
        // read item is released.
        most_held_ = 0;
        ordered_pipeline p = plan(60, 2);
        p.ahead = ahead;
        run(p);
        EXPECT_LE(most_held_.load(), ahead) << "ahead " << ahead;
        EXPECT_EQ(seen_[1], up_to(60)) << "ahead " << ahead;
    }
}

// The readers cap is checked through reading_, which counts read calls in progress at once.
TEST_F(OrderedPipeline, NoMoreItemsAreReadAtOnceThanTheReadersAllow) {
    for (const std::size_t readers : {1u, 2u}) {
        most_reading_ = 0;
        ordered_pipeline p = plan(60, 2);
        p.readers = readers;
        run(p);
        EXPECT_LE(most_reading_.load(), readers) << "readers " << readers;
        EXPECT_EQ(sorted(read_), up_to(60)) << "readers " << readers;
        read_.clear();
    }
}

TEST_F(OrderedPipeline, TheTailTakesWhatLeavesTheStagesAndReleasedItemsSkipIt) {
    // Odd items leave the first stage for the tail, multiples of 4 are
    // released there, the rest pass both stages.
    ordered_pipeline p = plan(100, 2, [](std::size_t s, std::size_t item) {
        pipeline_step said;
        if (s == 0 && item % 2 == 1) said.next = pipeline_step::then::tail;
        if (s == 0 && item % 4 == 0) said.next = pipeline_step::then::release;
        return said;
    });
    std::mutex mutex;
    std::vector<std::size_t> tail;
    p.tail = [&](std::size_t item) {
        const std::lock_guard<std::mutex> lock(mutex);
        tail.push_back(item);
    };
    run(p);
    std::vector<std::size_t> second;
    std::vector<std::size_t> tailed;
    // Item 6 (6 % 4 == 2) is in both lists, item 8 in neither, item 5 only in the tail list.
    for (std::size_t i = 0; i < 100; ++i) {
        if (i % 4 == 2) second.push_back(i);
        if (i % 4 != 0) tailed.push_back(i);
    }
    EXPECT_EQ(seen_[1], second);
    EXPECT_EQ(sorted(tail), tailed);
    EXPECT_EQ(sorted(released_), up_to(100));
}

TEST_F(OrderedPipeline, AnItemAloneIsInTheStagesWithNoOtherItem) {
    static constexpr std::size_t alone = 37;
    run(plan(80, 3, [](std::size_t s, std::size_t item) {
        pipeline_step said;
        said.alone = s == 0 && item == alone;
        return said;
    }));
    for (const std::vector<std::size_t>& stage : seen_) EXPECT_EQ(stage, up_to(80));
    // Its second stage starts once every item before it has left the last
    // stage; no item after it enters a stage before it has left the last.
    const std::size_t second =
        first_event([&](const event& e) { return e.enters && e.stage == 1 && e.item == alone; });
    const std::size_t gone =
        first_event([&](const event& e) { return !e.enters && e.stage == 2 && e.item == alone; });
    ASSERT_LT(second, gone);
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const event& e = events_[i];
        if (e.item < alone) {
            EXPECT_LT(i, second) << "item " << e.item << " stage " << e.stage;
        }
        if (e.item > alone) {
            EXPECT_GT(i, gone) << "item " << e.item << " stage " << e.stage;
        }
    }
}

TEST_F(OrderedPipeline, NoItemAfterTheLastEntersAStageAndEveryItemReadIsReleased) {
    for (const std::size_t stage_saying : {0u, 1u}) {
        // With stage_saying 0, item 20 says last in stage 0; with 1, it says alone in stage 0 and
        // last in stage 1; either way both stages must see exactly items 0 to 20.
        ordered_pipeline p = plan(90, 2, [stage_saying](std::size_t s, std::size_t item) {
            pipeline_step said;
            said.alone = s == 0 && stage_saying == 1 && item == 20;
            said.last = s == stage_saying && item == 20;
            return said;
        });
        // Cleared because plan() leaves them alone; items read past 20 under look-ahead must still
        // be released, so both sorted lists must match.
        read_.clear();
        released_.clear();
        run(p);
        EXPECT_EQ(seen_[0], up_to(21)) << "last said by stage " << stage_saying;
        EXPECT_EQ(seen_[1], up_to(21)) << "last said by stage " << stage_saying;
        EXPECT_EQ(sorted(released_), sorted(read_)) << "last said by stage " << stage_saying;
    }
}

TEST_F(OrderedPipeline, WhatAStepThrowsComesOutOfRunAndLaterItemsEnterNoStage) {
    struct failing_step {
        const char* name;
        std::size_t stage;  // the stage that throws, or 2 for reading
    };
    for (const failing_step& failing : {failing_step{"read", 2}, failing_step{"first stage", 0},
                                        failing_step{"second stage", 1}}) {
        ordered_pipeline p = plan(50, 2);
        const auto throw_at_12 = [](std::size_t item) {
            if (item == 12) throw std::runtime_error("part 12 failed");
        };
        // A failing read throws before the inner read, so item 12 is never read and no stage can
        // see it; a failing stage runs first, so seen_ records 12 before the throw, giving 13
        // items.
        if (failing.stage == 2) {
            const auto read = p.read;
            p.read = [read, throw_at_12](std::size_t item) {
                throw_at_12(item);
                read(item);
            };
        } else {
            const auto stage = p.stages[failing.stage];
            p.stages[failing.stage] = [stage, throw_at_12](std::size_t item) {
                const pipeline_step said = stage(item);
                throw_at_12(item);
                return said;
            };
        }
        try {
            run(p);
            ADD_FAILURE() << failing.name << ": nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "part 12 failed") << failing.name;
        }
        // The stage that threw took every item up to 12, those after it
        // none past 12 (earlier stages may have gone on meanwhile).
        for (std::size_t s = 0; s < seen_.size(); ++s) {
            const std::vector<std::size_t>& stage = seen_[s];
            // Even after a failure each stage's list is a gap-free prefix 0 to n-1.
            EXPECT_EQ(stage, up_to(stage.size())) << failing.name;
            if (s == failing.stage) {
                EXPECT_EQ(stage.size(), 13u) << failing.name;
            }
            // A stage after the failing one, or every stage when reading fails, never gets item
            // 12, so it holds at most items 0 to 11.
            if (s > failing.stage || failing.stage == 2) {
                EXPECT_LE(stage.size(), 12u) << failing.name << ", stage " << s;
            }
        }
    }
}

TEST_F(OrderedPipeline, SideWorkRunsBesideTheStagesEveryThreadInTheScope) {
    std::atomic<int> side_pieces{3};
    std::atomic<int> side_done{0};
    std::atomic<int> scopes{0};
    ordered_pipeline p = plan(40, 1);
    // Hands out three pieces of side work and then nullptr, so exactly three increments of
    // side_done are expected.
    p.take_side_work = [&]() -> std::function<void()> {
        if (side_pieces <= 0) return nullptr;
        --side_pieces;
        return [&] { ++side_done; };
    };
    // Set only while a thread is inside share(); the wrapped read marks `outside` if any item is
    // read on a thread that is not in thread_scope at that moment.
    thread_local int in_scope = 0;
    p.thread_scope = [&](const std::function<void()>& share) {
        ++scopes;
        in_scope = 1;
        share();
        in_scope = 0;
    };
    const auto read = p.read;
    std::atomic<bool> outside{false};
    p.read = [&, read](std::size_t item) {
        if (in_scope != 1) outside = true;
        read(item);
    };
    run(p);
    EXPECT_EQ(side_done.load(), 3);
    EXPECT_FALSE(outside.load());
    EXPECT_GE(scopes.load(), 1);
    // At least one thread enters the scope, and at most each of the four workers plus the caller.
    EXPECT_LE(scopes.load(), static_cast<int>(workers) + 1);
}

TEST_F(OrderedPipeline, NoItemsRunsNothing) {
    // With zero items, plan still assigns one empty list for the single stage, so seen_[0] exists
    // to be checked.
    ordered_pipeline p = plan(0, 1);
    run(p);
    EXPECT_TRUE(read_.empty());
    EXPECT_TRUE(seen_[0].empty());
}

}  // namespace
