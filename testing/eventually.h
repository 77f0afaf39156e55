// Test helper: block until a condition holds, polling. Used to let another thread reach a wait
// (a lock queue, a channel) before the test goes on. There is no time limit here on purpose: a
// condition that never holds is a hang, which the test runner's own timeout reports.
#pragma once

#include <chrono>
#include <thread>

namespace tolvane::test {

template <class Pred>
void eventually(Pred pred) {
  while (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Gives a thread that was just started a moment to block in its wait. Only for cases where the
// outcome is the same whether or not it got there; never a correctness condition.
inline void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

}  // namespace tolvane::test
