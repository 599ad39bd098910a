#pragma once

// The flow control of the walk on several threads: how far its workers run
// ahead of the tasks handed over and of the host, and how often the host's
// wait looks again. README.md states the backlog and the idle time.

#include <chrono>
#include <cstddef>

namespace korvane::geom::impl {

// Elements per worker that may wait for a host that keeps taking them:
// enough that the workers make them in long bursts, few enough that the
// walk's memory stays flat when the host is slower than they are.
inline constexpr std::size_t backlog_per_worker = 256;

// A held hand-over goes on once the waiting elements are down to the
// backlog divided by this: it is woken once per burst, not for every element
// taken, and the host takes much of a burst while the workers are not
// allocating (freeing what they made contends with them for the heap).
inline constexpr std::size_t backlog_resume_divisor = 8;

// How long a host may take no element before the workers stop waiting for
// it: far longer than a host that keeps up takes per element, short enough
// for a host that waits for the whole walk before taking any.
inline constexpr std::chrono::milliseconds host_idle_after{500};

// Tasks per worker that may be started past the next one to hand over: a
// few keep every worker busy behind a slow task, and the finished tasks
// waiting for it stay few.
inline constexpr std::size_t look_ahead_per_worker = 8;

// The longest the host's wait for an element sleeps before it looks again:
// each hand-over wakes it, so this only bounds a wait whose wake-up was
// missed.
inline constexpr std::chrono::milliseconds element_poll{10};

}  // namespace korvane::geom::impl
