// Outcome of one wait or hand-over of the concurrency layer (channels, locks, sleeps, timers).
//
// The layer knows nothing of the engine's error type: every operation that can end without its
// result says why with one of these values, and the engine maps them onto its own errors where it
// calls them (a closed channel, a cancelled or timed-out query). Plain value; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane::rt {

enum class Status : std::uint8_t {
  Ok,         // the operation completed
  Closed,     // the channel's other side is gone (no sender left, or no receiver left)
  Empty,      // a non-blocking receive found nothing
  Full,       // a non-blocking send found no room
  Cancelled,  // the wait was withdrawn because its cancellation flag was set
  TimedOut,   // the wait was withdrawn because its deadline passed
  Dropped,    // older messages were dropped to make room; the next receive goes on with those kept
};

constexpr std::string_view status_name(Status s) {
  switch (s) {
    case Status::Ok: return "ok";
    case Status::Closed: return "closed";
    case Status::Empty: return "empty";
    case Status::Full: return "full";
    case Status::Cancelled: return "cancelled";
    case Status::TimedOut: return "timed out";
    case Status::Dropped: return "dropped";
  }
  return "unknown";
}

}  // namespace tolvane::rt
