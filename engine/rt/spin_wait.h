// spin_briefly: looks at a readiness test for a few tens of microseconds before a waiter goes to
// sleep on its condition variable.
//
//   if (!spin_briefly([&] { return hint.load(std::memory_order_acquire); })) { /* lock, then wait */ }
//
// A request's answer, and the next request after it, usually come within microseconds; putting
// the waiting thread to sleep and waking it again costs tens of microseconds on each side of a
// hand-off (more on a virtual machine, whose idle processor must be woken first). The test is
// only a hint: the caller still checks under its lock and sleeps when it must. Between looks the
// thread yields its processor, so a waiter sharing one processor with the thread it waits for does
// not hold that thread up. Any thread.
#pragma once

#include <chrono>
#include <thread>

namespace tolvane::rt {

inline constexpr std::chrono::microseconds kSpinBeforeSleep{50};

// True as soon as `ready()` is; false once kSpinBeforeSleep has passed without it.
template <class Ready>
bool spin_briefly(Ready&& ready) {
  if (ready()) return true;
  const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#elif defined(__aarch64__)
      asm volatile("yield");
#endif
      if (ready()) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
    if (ready()) return true;
  }
}

}  // namespace tolvane::rt
