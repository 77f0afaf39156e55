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
// source again. Threads: raise from any thread; one waiter at a time.
#pragma once

#include <condition_variable>
#include <mutex>

#include "engine/rt/cancel.h"
#include "engine/rt/status.h"

namespace tolvane::rt {

class WakeSignal {
 public:
  void raise() {
    std::lock_guard g(mu_);
    raised_ = true;
    cv_.notify_one();
  }

  // Waits until raised (Ok, and the flag is down again) or until `cancel` fires.
  Status wait(const Cancellation& cancel = {}) {
    CancelWait wake(cancel, mu_, cv_);
    std::unique_lock lk(mu_);
    for (;;) {
      if (raised_) {
        raised_ = false;
        return Status::Ok;
      }
      if (Status st = cancel.check(); st != Status::Ok) return st;
      wake.wait(lk);
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool raised_ = false;
};

}  // namespace tolvane::rt
