// Cancellable sleeps.
//
// A sleep is nothing but a wait, so its Cancellation always applies: a flag that is set before or
// during the sleep ends it with Cancelled, without the sleep ever completing; a deadline of the
// chain that comes before the sleep's end shortens it and ends it with TimedOut (callers such as
// SLEEP treat that as the end of the wait and let the statement's timeout check speak). Ok means
// the full time passed.
//
// Threads: any thread; the sleeping thread is blocked, nothing else is.
#pragma once

#include <chrono>
#include <cstdint>

#include "engine/rt/cancel.h"
#include "engine/rt/status.h"

namespace tolvane::rt {

// The longest wait a deadline is pushed out to when now plus the requested time cannot be
// represented on the monotonic clock (30 years).
inline constexpr std::chrono::seconds kFarDeadline{946'080'000};

// now + d, saturating: a negative `d` gives now; a sum past the clock's range gives now + 30 years.
TimePoint deadline_after(std::chrono::nanoseconds d);
// The same for a duration of whole seconds and nanoseconds as the query language stores it.
TimePoint deadline_after(std::uint64_t secs, std::uint32_t nanos);

Status sleep_until(TimePoint at, const Cancellation& cancel = {});
Status sleep_for(std::chrono::nanoseconds d, const Cancellation& cancel = {});

}  // namespace tolvane::rt
