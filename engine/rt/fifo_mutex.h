// FifoMutex: the transaction lock. Mutual exclusion with strict first-come first-served hand-over.
//
// A release hands the lock directly to the oldest waiter, so a waiter is never overtaken by a
// later arrival. A wait can be withdrawn through its Cancellation; withdrawal removes the waiter
// from the queue and disturbs no one else. A waiter that was already handed the lock when its
// cancellation fired keeps it (the acquisition completed) and gives it on when its guard goes, so
// no hand-over is ever lost and no waiter is left waiting on a free lock.
//
// Ownership: the lock must outlive its guards and waiters; whoever shares the locked object keeps
// the lock alive. A Guard is move-only and gives the lock back when it is released or destroyed,
// including during exception unwinding. Guards may be released on any thread.
//
// Threads: any thread may lock; not recursive (locking again on the owning thread waits forever).
//
// A lock nobody else wants is taken and given back with one atomic exchange each, without the
// queue's mutex: the state word is Free only while no waiter is queued (a release with waiters
// hands the lock over and leaves it Contended), so a taker that finds it Free overtakes no one; a
// waiter marks it Contended under the queue's mutex before it queues, which sends the holder's
// release through the queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/rt/cancel.h"
#include "engine/rt/status.h"

namespace tolvane::rt {

class FifoMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        unlock();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    // Gives the lock back early; the guard then holds nothing.
    void unlock();
    bool owns_lock() const { return m_ != nullptr; }

   private:
    friend class FifoMutex;
    explicit Guard(FifoMutex* m) : m_(m) {}
    FifoMutex* m_;
  };

  FifoMutex() = default;
  FifoMutex(const FifoMutex&) = delete;
  FifoMutex& operator=(const FifoMutex&) = delete;
  ~FifoMutex();

  Guard lock();
  // Cancelled or TimedOut when the wait is withdrawn; the lock is then not held.
  std::expected<Guard, Status> lock(const Cancellation& cancel);
  std::optional<Guard> try_lock();

  bool is_locked() const;
  std::size_t waiters() const;  // queued acquisitions (diagnostics and tests)

 private:
  struct Waiter {
    std::condition_variable cv;
    bool granted = false;
    Waiter* prev = nullptr;
    Waiter* next = nullptr;
  };
  void enqueue(Waiter* w);
  void unlink(Waiter* w);
  void release();

  // Free; Held with no waiter queued; Contended: held, and a waiter may be queued.
  enum State : std::uint8_t { kFree, kHeld, kContended };

  mutable std::mutex mu_;
  std::atomic<std::uint8_t> state_{kFree};
  Waiter* head_ = nullptr;
  Waiter* tail_ = nullptr;
  std::size_t waiting_ = 0;
};

}  // namespace tolvane::rt
