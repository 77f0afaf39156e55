/*
 * Works out how long a spinning waiter only pauses before it starts yielding its processor. The
 * processor count gives two fixed answers, one normal and one idle, and a per-thread count of live
 * IdleWait objects picks between them on each call.
 */
#include "engine/rt/spin_wait.h"

#include "engine/rt/idle_wait.h"

#include <sched.h>

namespace tolvane::rt::detail {

namespace {

// From this many processors on, an idle waiter keeps the pause-only look too (idle_wait.h).
constexpr unsigned kIdlePauseOnlyFrom = 4;

thread_local unsigned t_idle_waits = 0;

}  // namespace

// Counts the processors in this process's affinity mask. If that call fails,
// hardware_concurrency() may answer 0, which pause_only_look_for treats like 1.
unsigned processors() {
  static const unsigned count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                       : std::thread::hardware_concurrency();
  }();
  return count;
}

// With 2 processors a normal waiter gets kPauseOnlyLook and an idle one zero; with 4 both get
// kPauseOnlyLook.
std::chrono::microseconds pause_only_look_for(unsigned processors, bool idle) {
  if (processors <= 1 || (idle && processors < kIdlePauseOnlyFrom)) return std::chrono::microseconds{0};
  return kPauseOnlyLook;
}

std::chrono::microseconds pause_only_look() {
  static const std::chrono::microseconds look = pause_only_look_for(processors(), false);
  static const std::chrono::microseconds idle_look = pause_only_look_for(processors(), true);
  return t_idle_waits == 0 ? look : idle_look;
}

}  // namespace tolvane::rt::detail

namespace tolvane::rt {

// A count, not a flag, so nested objects work; each must be destroyed on the thread that made it.
IdleWait::IdleWait() { ++detail::t_idle_waits; }
IdleWait::~IdleWait() { --detail::t_idle_waits; }

}  // namespace tolvane::rt
