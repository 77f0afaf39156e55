// WakeSignal: one flag that any number of channels raise, so one thread can wait on all of them at
// once (Receiver::watch).
//
//   auto wake = std::make_shared<WakeSignal>();
//   routes.watch(wake);
//   notifications.watch(wake);
//   for (;;) { /* try_recv each */ if (nothing) wake->wait(); }
//
// A raise before the wait is never lost: the flag stays up until a wait takes it. A wait may end
// with nothing to take (two raises, one wait, then both taken), so the waiter always tries every
// source again. A wait looks at the flag for a few microseconds before it sleeps (spin_wait.h).
// A raise takes the lock only to wake a waiter that sleeps.
// Threads: raise from any thread; one waiter at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/rt/cancel.h"
#include "engine/rt/spin_wait.h"
#include "engine/rt/status.h"

namespace tolvane::rt {

class WakeSignal {
 public:
  // Takes no lock unless the waiter is asleep (or about to be): a raise while it looks costs a
  // store and a load.
  void raise() {
    raised_.store(true, std::memory_order_seq_cst);
    // The waiter says it sleeps before it looks at the flag, and a raise puts the flag up before
    // it looks at that; in one order of the four, either the waiter sees the flag or this sees it
    // asleep.
    if (!sleeping_.load(std::memory_order_seq_cst)) return;
    { std::lock_guard g(mu_); }  // the waiter has let go of the lock only inside its wait
    cv_.notify_one();
  }

  // Waits until raised (Ok, and the flag is down again) or until `cancel` fires.
  Status wait(const Cancellation& cancel = {}) {
    if (spin_briefly([this] { return raised_.load(std::memory_order_acquire); }) &&
        raised_.exchange(false, std::memory_order_acquire)) {
      return Status::Ok;
    }
    CancelWait wake(cancel, mu_, cv_);
    std::unique_lock lk(mu_);
    for (;;) {
      sleeping_.store(true, std::memory_order_seq_cst);
      if (raised_.exchange(false, std::memory_order_seq_cst)) break;
      if (Status st = cancel.check(); st != Status::Ok) {
        sleeping_.store(false, std::memory_order_relaxed);
        return st;
      }
      wake.wait(lk);
    }
    sleeping_.store(false, std::memory_order_relaxed);
    return Status::Ok;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::atomic<bool> raised_{false};
  std::atomic<bool> sleeping_{false};  // written by the waiter under mu_
};

}  // namespace tolvane::rt
