// RwLock: a fair read/write lock for shared engine state (index tree stores, node caches, the
// duplicate filter of an iteration).
//
// Many readers or one writer. Acquisitions are served in arrival order: a reader that arrives
// while a writer waits queues behind that writer, so writers are not starved. When the lock is
// given back, the waiters at the head of the queue are admitted as far as they fit (a run of
// readers together, or one writer).
//
// A wait can be withdrawn through its Cancellation. A withdrawn waiter leaves the queue and the
// queue is re-examined at once, so whoever it blocked (readers behind a withdrawn writer) goes on.
// A waiter that was already admitted when its cancellation fired keeps the lock and gives it back
// with its guard.
//
// Ownership: the lock outlives its guards; guards are move-only and give back their share when
// released or destroyed (also during unwinding), on any thread.
// Threads: any thread; not recursive, and a read guard cannot be upgraded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/rt/cancel.h"
#include "engine/rt/status.h"

namespace tolvane::rt {

class RwLock {
 public:
  template <bool Write>
  class BasicGuard {
   public:
    BasicGuard(BasicGuard&& o) noexcept : l_(std::exchange(o.l_, nullptr)) {}
    BasicGuard& operator=(BasicGuard&& o) noexcept {
      if (this != &o) {
        unlock();
        l_ = std::exchange(o.l_, nullptr);
      }
      return *this;
    }
    ~BasicGuard() { unlock(); }
    void unlock() {
      if (l_ != nullptr) std::exchange(l_, nullptr)->release(Write);
    }
    bool owns_lock() const { return l_ != nullptr; }

   private:
    friend class RwLock;
    explicit BasicGuard(RwLock* l) : l_(l) {}
    RwLock* l_;
  };
  using ReadGuard = BasicGuard<false>;
  using WriteGuard = BasicGuard<true>;

  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;
  ~RwLock();

  ReadGuard read();
  std::expected<ReadGuard, Status> read(const Cancellation& cancel);
  std::optional<ReadGuard> try_read();

  WriteGuard write();
  std::expected<WriteGuard, Status> write(const Cancellation& cancel);
  std::optional<WriteGuard> try_write();

  std::size_t readers() const;  // readers holding the lock now
  std::size_t waiters() const;  // queued acquisitions (diagnostics and tests)

 private:
  struct Waiter {
    explicit Waiter(bool w) : write(w) {}
    std::condition_variable cv;
    const bool write;
    bool granted = false;
    Waiter* prev = nullptr;
    Waiter* next = nullptr;
  };
  bool fits(bool write) const;
  void take(bool write);
  bool acquire(bool write, const Cancellation& cancel, Status& why);
  bool try_acquire(bool write);
  void admit();
  void unlink(Waiter* w);
  void release(bool write);

  mutable std::mutex mu_;
  std::size_t readers_ = 0;
  bool writer_ = false;
  Waiter* head_ = nullptr;
  Waiter* tail_ = nullptr;
  std::size_t waiting_ = 0;
};

}  // namespace tolvane::rt
