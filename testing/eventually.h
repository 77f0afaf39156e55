// Test helper: block until a condition holds, polling. Used to let another thread reach a wait
// (a lock queue, a channel) before the test goes on. The limit is far beyond any wait that works
// (those take milliseconds, seconds on a busy machine): it only turns a condition that never holds
// into a failure that names the waiting line, where the test runner, which sets no time limit,
// would otherwise hang.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <thread>

namespace tolvane::test {

inline constexpr std::chrono::minutes kEventuallyLimit{2};

template <class Pred>
void eventually(Pred pred, std::source_location at = std::source_location::current()) {
  const auto give_up = std::chrono::steady_clock::now() + kEventuallyLimit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= give_up) {
      // The test cannot go on meaningfully (what it waited for is not there), nor end cleanly
      // (threads it started may be blocked): stop the program, saying where.
      std::fprintf(stderr, "%s:%u: the awaited condition did not hold within %lld minutes\n", at.file_name(),
                   static_cast<unsigned>(at.line()), static_cast<long long>(kEventuallyLimit.count()));
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Gives a thread that was just started a moment to block in its wait. Only for cases where the
// outcome is the same whether or not it got there; never a correctness condition.
inline void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

}  // namespace tolvane::test
