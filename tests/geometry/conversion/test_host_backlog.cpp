// How far the workers of a walk on several threads run ahead of the host,
// on its own: a hand-over is held once more elements wait than the limit
// and the host keeps taking them, and is let go once the host has brought
// them down to an eighth of the limit, when the host has taken nothing for
// a while, or at a stop; a host that takes an element again is waited for
// again.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <mutex>
#include <thread>

#include "geometry/conversion/host_backlog.h"

namespace korvane::test {
namespace {

using geom::impl::host_backlog;
using namespace std::chrono_literals;

// Long enough that a host taking elements steadily is never taken for idle.
constexpr auto never_idle = std::chrono::hours(1);

// Elements waiting for a host, under the mutex the backlog's users share.
struct waiting_elements {
    std::mutex mutex;
    std::size_t count = 0;
    std::atomic<bool> stop{false};

    // Waits until a hand-over is held.
    void until_held(const host_backlog& backlog) {
        while (true) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (backlog.holding()) return;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    std::size_t now_locked() {
        const std::lock_guard<std::mutex> lock(mutex);
        return count;
    }

    // Holds as a hand-over does, on this thread.
    void hold(host_backlog& backlog) {
        std::unique_lock<std::mutex> lock(mutex);
        backlog.hold(
            lock, [this] { return count; }, stop);
    }

    // Takes one element as the host does; false when none waits.
    bool take(host_backlog& backlog) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (count == 0) return false;
        --count;
        backlog.took(count);
        return true;
    }
};

// The host takes elements until `left` wait.
void take_until(waiting_elements& elements, host_backlog& backlog, std::size_t left) {
    while (elements.now_locked() > left) ASSERT_TRUE(elements.take(backlog));
}

TEST(HostBacklog, AHandOverWaitsOnceMoreThanTheLimitWaitUntilTheHostHasTakenAllButAnEighth) {
    // The limit is 16: at or below it nothing is held; above it the
    // hand-over waits until the host has brought the count down to 2.
    for (const std::size_t waiting : {0, 16, 17, 40}) {
        host_backlog backlog(16, never_idle);
        waiting_elements elements;
        elements.count = waiting;
        auto handing_over = std::async(std::launch::async, [&] { elements.hold(backlog); });
        if (waiting > 16) {
            elements.until_held(backlog);
            take_until(elements, backlog, 3);
            EXPECT_EQ(handing_over.wait_for(20ms), std::future_status::timeout) << waiting;
            take_until(elements, backlog, 2);
        }
        ASSERT_EQ(handing_over.wait_for(60s), std::future_status::ready) << waiting;
    }
}

TEST(HostBacklog, AHostThatTakesNothingIsNotWaitedForUntilItTakesAgain) {
    host_backlog backlog(16, 200ms);
    waiting_elements elements;
    elements.count = 100;
    // Nobody takes: the hand-over goes on once the host has been idle, and
    // so do the next ones.
    elements.hold(backlog);
    elements.hold(backlog);
    // The host takes again: the next hand-over waits for it to catch up.
    ASSERT_TRUE(elements.take(backlog));
    auto handing_over = std::async(std::launch::async, [&] { elements.hold(backlog); });
    elements.until_held(backlog);
    take_until(elements, backlog, 3);
    EXPECT_EQ(handing_over.wait_for(20ms), std::future_status::timeout);
    take_until(elements, backlog, 2);
    ASSERT_EQ(handing_over.wait_for(60s), std::future_status::ready);
}

TEST(HostBacklog, AStopLetsAHeldHandOverGo) {
    host_backlog backlog(2, never_idle);
    waiting_elements elements;
    elements.count = 50;
    auto handing_over = std::async(std::launch::async, [&] { elements.hold(backlog); });
    elements.until_held(backlog);
    {
        const std::lock_guard<std::mutex> lock(elements.mutex);
        elements.stop = true;
        backlog.wake();
    }
    handing_over.get();
    EXPECT_EQ(elements.count, 50u);
}

}  // namespace
}  // namespace korvane::test
