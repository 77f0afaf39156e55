// Cooperative cancellation: a shared flag with an optional deadline, in a chain of parents.
//
// A `Cancellation` is a cheap handle to one level of a chain. `child()` makes a new level with its
// own flag and deadline that also observes every level above it: cancelling a level stops the
// waits on it and on all its descendants, never its parent. The execution context keeps one level
// per context; long loops test `check()` between items, and every blocking call of this layer
// (channel send and receive, lock waits, sleeps, ticks) takes one and is withdrawn when it fires.
//
// A default-constructed handle is inert: it is never done and `cancel()` on it does nothing. It is
// the default argument of every wait.
//
// Threads: any thread may test, cancel or set a deadline at any time; handles may be copied freely
// (each copy names the same level). Tests read atomics only and take no lock.
//
// `CancelWait` is the bridge for code that blocks on a condition variable: while it lives, a
// cancel or deadline change anywhere in the chain notifies that condition variable under its mutex,
// so the waiter re-checks its predicate. It must be constructed before the mutex is locked and
// destroyed after it is unlocked (declare it before the unique_lock).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/rt/status.h"

namespace tolvane::rt {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

class CancelWait;

class Cancellation {
 public:
  Cancellation() = default;  // inert
  static Cancellation create();

  // A new level below this one: own flag (not set) and own deadline (none); done whenever this
  // level or one above it is done. The child of an inert handle is a fresh root.
  Cancellation child() const;

  // Sets this level's flag. Idempotent.
  void cancel() const;
  // Gives this level a deadline; of an existing one and `at`, the earlier stays.
  void set_deadline(TimePoint at) const;

  // Walks from this level up: the first level whose deadline is not later than now gives
  // TimedOut, the first whose flag is set gives Cancelled (each level: deadline first, then flag).
  // Ok when the walk ends without either.
  Status check() const;
  bool is_done() const { return check() != Status::Ok; }
  bool is_timed_out() const { return check() == Status::TimedOut; }
  bool is_cancelled() const;  // a flag is set on this level or above

  // The earliest deadline of the chain, if any level has one.
  std::optional<TimePoint> deadline() const;
  bool is_inert() const { return state_ == nullptr; }

 private:
  struct State;
  explicit Cancellation(std::shared_ptr<State> s) : state_(std::move(s)) {}
  static std::optional<TimePoint> deadline_of(const State* s);
  std::shared_ptr<State> state_;
  friend class CancelWait;
};

class CancelWait {
 public:
  CancelWait(const Cancellation& c, std::mutex& m, std::condition_variable& cv);
  ~CancelWait();
  CancelWait(const CancelWait&) = delete;
  CancelWait& operator=(const CancelWait&) = delete;

  // Blocks on the condition variable until notified or until the chain's deadline (read afresh on
  // every call). Callers loop and re-check their predicate and the cancellation.
  void wait(std::unique_lock<std::mutex>& lock) const;

 private:
  friend class Cancellation;
  void notify() const;
  std::shared_ptr<Cancellation::State> leaf_;
  std::mutex* mutex_;
  std::condition_variable* cv_;
};

}  // namespace tolvane::rt
