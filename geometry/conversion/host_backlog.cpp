/*
 * Implements the hold protocol of host_backlog.h with one condition variable. A hand-over waits on
 * it until the host's takings bring the backlog down, and the taken_ counter lets a timed-out wait
 * tell an idle host from a slow one.
 */
#include "geometry/conversion/host_backlog.h"

#include "geometry/conversion/walk_flow.h"

namespace korvane::geom::impl {

host_backlog::host_backlog(std::size_t limit, std::chrono::milliseconds idle_after)
    : limit_(limit), resume_at_(limit / backlog_resume_divisor), idle_after_(idle_after) {}

void host_backlog::hold(std::unique_lock<std::mutex>& lock,
                        const std::function<std::size_t()>& waiting,
                        const std::atomic<bool>& stop) {
    if (waiting() <= limit_) return;
    while (!stop && !host_idle_ && waiting() > resume_at_) {
        // A timeout marks the host idle only if taken_ did not move during it. A host that took
        // anything keeps the hold going.
        const std::uint64_t taken_before = taken_;
        held_ = true;
        const bool timed_out = host_took_.wait_for(lock, idle_after_) == std::cv_status::timeout;
        held_ = false;
        if (timed_out && taken_ == taken_before) host_idle_ = true;
    }
}

void host_backlog::took(std::size_t waiting) {
    ++taken_;
    host_idle_ = false;
    if (held_ && waiting <= resume_at_) host_took_.notify_all();
}

void host_backlog::wake() { host_took_.notify_all(); }

}  // namespace korvane::geom::impl
