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
  void raise() {
    std::lock_guard g(mu_);
    raised_.store(true, std::memory_order_release);
    cv_.notify_one();
  }

  // Waits until raised (Ok, and the flag is down again) or until `cancel` fires.
  Status wait(const Cancellation& cancel = {}) {
    (void)spin_briefly([this] { return raised_.load(std::memory_order_acquire); });
    CancelWait wake(cancel, mu_, cv_);
    std::unique_lock lk(mu_);
    for (;;) {
      if (raised_.load(std::memory_order_relaxed)) {
        raised_.store(false, std::memory_order_relaxed);
        return Status::Ok;
      }
      if (Status st = cancel.check(); st != Status::Ok) return st;
      wake.wait(lk);
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::atomic<bool> raised_{false};  // written under mu_; read without it only as a hint
};

}  // namespace tolvane::rt
