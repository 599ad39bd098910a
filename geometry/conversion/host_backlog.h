#pragma once

// How far the workers of a walk on several threads may run ahead of the
// host. Internal to the geometry library; exported for the tests only.
//
// A host that takes elements more slowly than the workers make them would
// otherwise find every element of the walk waiting for it at once, and the
// walk's memory would grow with the model instead of staying flat. A
// hand-over is therefore held back once more than `limit` elements wait, as
// long as the host keeps taking them, until the host has brought them down
// to the share of `limit` that walk_flow.h sets (backlog_resume_divisor).
//
// A host may also wait for the progress to reach 100 before it takes any
// element. So once the host has taken nothing for `idle_after` while a
// hand-over was held, nothing is held back until it takes an element
// again: such a host waits that long once instead of for ever.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "plugin/internal_export.h"

namespace korvane::geom::impl {

class KORVANE_INTERNAL_API host_backlog {
  public:
    host_backlog(std::size_t limit, std::chrono::milliseconds idle_after);
    host_backlog(const host_backlog&) = delete;
    host_backlog& operator=(const host_backlog&) = delete;

    // The hand-over's side, with `lock` held on the mutex that guards what
    // `waiting` counts: returns at once while at most `limit` elements
    // wait; otherwise once at most `limit` / backlog_resume_divisor wait,
    // the host has been idle for `idle_after`, or `stop` is set.
    void hold(std::unique_lock<std::mutex>& lock, const std::function<std::size_t()>& waiting,
              const std::atomic<bool>& stop);
    // The host's side, under the same mutex, each time it takes an element;
    // `waiting` is the count left after it.
    void took(std::size_t waiting);
    // Wakes a held hand-over to look at its stop flag again.
    void wake();
    // Whether a hand-over is held now; under the same mutex.
    bool holding() const { return held_; }

  private:
    const std::size_t limit_;
    const std::size_t resume_at_;
    const std::chrono::milliseconds idle_after_;
    std::condition_variable host_took_;
    // What the caller's mutex guards.
    std::uint64_t taken_ = 0;
    bool held_ = false;
    bool host_idle_ = false;
};

}  // namespace korvane::geom::impl
