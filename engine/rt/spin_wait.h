// spin_briefly: looks at a readiness test for a while (a few tens of microseconds unless the
// caller says otherwise) before a waiter goes to sleep on its condition variable.
//
//   if (!spin_briefly([&] { return hint.load(std::memory_order_acquire); })) { /* lock, then wait */ }
//   (void)spin_briefly(250us, [&] { return rx.maybe_ready(); });  // a longer look, then rx.recv()
//
// A request's answer, and the next request after it, usually come within microseconds; putting
// the waiting thread to sleep and waking it again costs tens of microseconds on each side of a
// hand-off (more on a virtual machine, whose idle processor must be woken first). The test is
// only a hint: the caller still checks under its lock and sleeps when it must.
//
// The looks are a few short pauses apart. When the process may run on more than one processor,
// the first kPauseOnlyLook of a look does nothing else: the thread waited for most likely runs on
// another processor, and giving this one away (a system call, over a microsecond on a virtual
// machine) would only see the answer later. After that, and always on a single processor, the
// thread yields its processor after every few looks, so a waiter sharing one processor with the
// thread it waits for does not hold that thread up. Any thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace tolvane::rt {

inline constexpr std::chrono::microseconds kSpinBeforeSleep{50};
inline constexpr std::chrono::microseconds kPauseOnlyLook{20};

namespace detail {
// kPauseOnlyLook when this process may run on more than one processor (its affinity, read once),
// else zero.
std::chrono::microseconds pause_only_look();

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
}  // namespace detail

// True as soon as `ready()` is; false once `look` has passed without it (a zero look still looks
// a few times).
template <class Ready>
bool spin_briefly(std::chrono::microseconds look, Ready&& ready) {
  if (ready()) return true;
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + look;
  const auto yield_from = start + std::min(look, detail::pause_only_look());
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      detail::spin_pause();
      if (ready()) return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    if (now >= yield_from) {
      std::this_thread::yield();
      if (ready()) return true;
    }
  }
}

// The same for kSpinBeforeSleep: the look of every channel and wake-up wait.
template <class Ready>
bool spin_briefly(Ready&& ready) {
  return spin_briefly(kSpinBeforeSleep, std::forward<Ready>(ready));
}

}  // namespace tolvane::rt
